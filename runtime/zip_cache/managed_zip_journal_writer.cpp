#include <filesystem>

#include "platform/files/exclusive_file.h"
#include "runtime/zip_cache/managed_zip_journal.h"
#include "runtime/zip_cache/managed_zip_storage.h"
#include "settings/pair/durable_storage.h"

namespace dtf::managed_zip {

namespace fs = std::filesystem;
using nlohmann::json;

std::string publish_record(const std::string& target, const RecordBuilder& builder, const CrashHook& hook,
                           const std::string& crash_name) {
  const std::string slot = reserve_private_slot(sibling_slot(target, ".candidate"));
  const std::string slot_id = managed_zip_storage::identity(slot, true);
  const std::string path = (fs::path(slot) / kRecordFile).string();
  // Until the file is released below, unwinding removes it, so a failed
  // write leaves only the empty slot, which recovery clears.
  ExclusiveFile file(path);
  std::string error;
  if (file.create(error) != ExclusiveCreateResult::created) fail("Cannot create ZIP journal candidate: " + error);
  const std::string file_id = managed_zip_storage::identity(file);
  const std::string bytes = serialize(builder(file_id, slot_id)) + "\n";
  if (bytes.size() > kMaxRecordBytes) fail("Managed ZIP journal candidate exceeds its record limit.");
  if (!hook) {
    if (!file.write_all(bytes.data(), bytes.size(), error)) fail("Cannot write ZIP journal candidate: " + error);
  } else {
    const std::size_t half = bytes.size() / 2;
    if (!file.write_all(bytes.data(), half, error)) fail("Cannot write ZIP journal candidate: " + error);
    if (!file.sync(error)) fail("Cannot flush partial ZIP journal candidate: " + error);
    hook(crash_name);
    if (!file.write_all(bytes.data() + half, bytes.size() - half, error)) {
      fail("Cannot complete ZIP journal candidate: " + error);
    }
    hook("before_complete_record_sync");
  }
  managed_zip_storage::sync_complete_record(file);
  crash_point(hook, "after_complete_record_sync");
  if (!file.close(error)) fail("Cannot close ZIP journal candidate: " + error);
  file.release_path();
  nesting_storage::sync_parent(path);
  managed_zip_storage::claim(slot, target, slot_id, true);
  return file_id;
}

void append(Record& record, const json& line) {
  if (!has_identity(record.root, true, record.root_id) || !has_identity(record.journal, false, record.ledger_id)) fail("Managed ZIP recovery ownership changed; no further work was performed.");
  const std::string bytes = serialize(line) + "\n";
  if (bytes.size() > kMaxLineBytes) fail("Managed ZIP recovery record exceeds its path limit.");
  const std::string redo_dir = (fs::path(record.root) / kRedoName).string();
  if (entry_exists(redo_dir)) fail("An earlier ZIP journal write still needs recovery.");
  std::string envelope;
  const std::string redo_id = publish_record(
      redo_dir,
      [&](const std::string& file_id, const std::string& slot_id) {
        envelope = slot_id;
        return json{{"schema", 1u},
                    {"purpose", "managed-zip-redo"},
                    {"id", file_id},
                    {"envelope_id", slot_id},
                    {"root_id", record.root_id},
                    {"ledger_id", record.ledger_id},
                    {"offset", record.length},
                    {"prefix_hash", record.chain},
                    {"line", bytes}};
      },
      record.hook, "mid_redo_candidate");
  crash_point(record.hook, "after_redo_publish");
  const std::string kind = line.value("kind", std::string());
  std::function<void()> mid_write;
  if (record.hook) {
    mid_write = [&record, kind] {
      record.hook(kind == "phase" ? "mid_phase_append" : "mid_record_append");
      if (kind == "versions") record.hook("mid_version_batch_append");
      if (kind == "items") record.hook("mid_file_batch_append");
    };
  }
  managed_zip_storage::append_owned_at(record.journal, record.ledger_id, record.length, bytes, mid_write);
  // From here the line is durably in the journal: the record follows it at
  // once, so that a failure to retire the redo record below never leaves
  // the in-memory journal behind the one on disk.
  record.length += bytes.size();
  record.chain = chained_hash(record.chain, bytes);
  if (kind == "phase" && line.value("value", std::string()) == "committed") record.committed = true;
  crash_point(record.hook, "after_record_append");
  retire_record(record.root, redo_dir, redo_id, envelope, record.hook, "after_redo_retire");
}

}  // namespace dtf::managed_zip
