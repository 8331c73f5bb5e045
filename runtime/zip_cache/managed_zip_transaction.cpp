#include "runtime/zip_cache/managed_zip_transaction.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "platform/files/exclusive_file.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"
#include "runtime/zip_cache/managed_zip_journal.h"
#include "runtime/zip_cache/managed_zip_storage.h"
#include "settings/pair/durable_storage.h"

namespace dtf {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace managed_zip;

namespace {

// Appends a line and applies it to the in-memory record. When the append
// fails after its line became durable (the redo record could not be
// retired), the line is applied all the same, so that the record never
// falls behind what the journal on disk says.
template <typename Apply>
void append_and_apply(Record& record, const json& line, Apply apply) {
  const std::uint64_t before = record.length;
  try {
    append(record, line);
  } catch (...) {
    if (record.length != before) apply();
    throw;
  }
  apply();
}

// Collects entries of a batch line ("items" or "versions") so that every
// line stays within the reader's batch limit.
class Batch {
 public:
  explicit Batch(const char* kind) : kind_(kind) {
    base_ = serialize(json{{"kind", kind_}, {"entries", json::array()}}).size() + 1;
    size_ = base_;
  }
  // False when the entry can never fit a batch line and goes alone.
  bool fits_alone(std::size_t entry_size) const { return base_ + entry_size <= kMaxBatchLineBytes; }
  bool would_overflow(std::size_t entry_size) const {
    return size_ + entry_size + (entries_.empty() ? 0 : 1) > kMaxBatchLineBytes;
  }
  void add(json entry, std::size_t entry_size) {
    size_ += entry_size + (entries_.empty() ? 0 : 1);
    entries_.push_back(std::move(entry));
  }
  bool empty() const { return entries_.empty(); }
  const json& entries() const { return entries_; }
  json line() const { return json{{"kind", kind_}, {"entries", entries_}}; }
  void reset() {
    entries_ = json::array();
    size_ = base_;
  }

 private:
  const char* kind_;
  std::size_t base_ = 0;
  std::size_t size_ = 0;
  json entries_ = json::array();
};

}  // namespace

struct ManagedZipTransaction::Impl {
  Record record;
  CrashHook hook;

  std::string relative_to_stage(const std::string& path) const {
    return relative(fs::path(path).lexically_normal().lexically_relative(record.stage).generic_string(), false);
  }

  void flush_files(Batch& batch) {
    if (batch.empty()) return;
    crash_point(hook, "before_file_batch");
    const json entries = batch.entries();
    append_and_apply(record, batch.line(), [&] {
      for (const json& entry : entries) {
        record.stage_nodes[entry.at("path").get<std::string>()] = Node{false, entry.at("id").get<std::string>(), ""};
      }
    });
    crash_point(hook, "after_file_batch");
    for (std::size_t i = 0; i < entries.size(); ++i) crash_point(hook, "after_file_ownership");
    batch.reset();
  }

  void flush_versions(Batch& batch, Nodes& nodes) {
    if (batch.empty()) return;
    crash_point(hook, "before_version_batch");
    const json entries = batch.entries();
    append_and_apply(record, batch.line(), [&] {
      for (const json& entry : entries) {
        nodes[entry.at("path").get<std::string>()].version = entry.at("version").get<std::string>();
      }
    });
    crash_point(hook, "after_version_batch");
    batch.reset();
  }

  void snapshot_nodes(const std::string& directory, const std::string& scope, Nodes& nodes) {
    Batch batch("versions");
    for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = relative(it->path().lexically_relative(directory).generic_string(), false);
      struct stat st {};
      const bool directory_entry = ::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      const std::string token = managed_zip_storage::identity(it->path().string(), directory_entry);
      const auto node = nodes.find(rel);
      if (node != nodes.end()) {
        if (node->second.id != token || node->second.directory != directory_entry) {
          fail("ZIP entry identity changed before preparation.");
        }
      } else if (scope == "stage") {
        fail("Unknown staged ZIP file was retained.");
      } else {
        const json item{{"kind", "item"}, {"scope", "old"}, {"path", rel}, {"directory", directory_entry}, {"id", token}};
        append_and_apply(record, item, [&] { nodes[rel] = Node{directory_entry, token, ""}; });
      }
      if (directory_entry) continue;
      const std::string file_version = version(it->path().string());
      json entry{{"scope", scope}, {"path", rel}, {"id", token}, {"version", file_version}};
      const std::size_t n = serialize(entry).size();
      if (batch.would_overflow(n)) flush_versions(batch, nodes);
      if (batch.fits_alone(n)) {
        batch.add(std::move(entry), n);
      } else {
        const json single{{"kind", "version"}, {"scope", scope}, {"path", rel}, {"version", file_version}};
        append_and_apply(record, single, [&] { nodes[rel].version = file_version; });
      }
    }
    flush_versions(batch, nodes);
  }
};

ManagedZipTransaction::ManagedZipTransaction(ManagedZipCacheAccess& access, const std::string& stage,
                                             const std::string& final_directory, CrashHook hook)
    : impl_(std::make_unique<Impl>()) {
  Record& r = impl_->record;
  impl_->hook = hook;
  r.root = access.root();
  r.journal = (fs::path(r.root) / kJournalName / kRecordFile).string();
  r.stage = fs::absolute(stage).lexically_normal().string();
  r.final = fs::absolute(final_directory).lexically_normal().string();
  const fs::path root(r.root);
  if (fs::path(r.stage).parent_path() != root || fs::path(r.final).parent_path() != root || r.stage == r.final ||
      entry_exists((root / kJournalName).string())) {
    fail("Managed ZIP transaction paths conflict.");
  }
  relative(fs::path(r.stage).filename().string(), true);
  relative(fs::path(r.final).filename().string(), true);
  r.root_id = managed_zip_storage::identity(r.root, true);
  r.stage_id = managed_zip_storage::identity(r.stage, true);
  r.hook = hook;
  if (entry_exists(r.final)) r.old_id = managed_zip_storage::identity(r.final, true);
  r.work = reserve_private_slot((root / kWorkName).string());
  r.work_id = managed_zip_storage::identity(r.work, true);
  crash_point(hook, "after_work_reserve");
  std::string header_line;
  r.ledger_id = publish_record(
      (root / kJournalName).string(),
      [&](const std::string& file_id, const std::string& slot_id) {
        r.envelope_id = slot_id;
        json header{{"kind", "header"},
                    {"schema", 1u},
                    {"purpose", "managed-zip-import"},
                    {"root_id", r.root_id},
                    {"ledger_id", file_id},
                    {"envelope_id", slot_id},
                    {"work", fs::path(r.work).filename().string()},
                    {"work_id", r.work_id},
                    {"stage", fs::path(r.stage).filename().string()},
                    {"stage_id", r.stage_id},
                    {"final", fs::path(r.final).filename().string()},
                    {"old_id", r.old_id}};
        header_line = serialize(header) + "\n";
        return header;
      },
      hook, "mid_header_candidate");
  r.length = header_line.size();
  r.chain = chained_hash("", header_line);
  crash_point(hook, "after_ownership");
}

ManagedZipTransaction::~ManagedZipTransaction() = default;

void ManagedZipTransaction::created(const std::string& path, bool directory, const ExclusiveFile* file) {
  Record& r = impl_->record;
  const std::string rel = impl_->relative_to_stage(path);
  const std::string token =
      file != nullptr ? managed_zip_storage::identity(*file) : managed_zip_storage::identity(path, directory);
  const json line{{"kind", "item"}, {"scope", "stage"}, {"path", rel}, {"directory", directory}, {"id", token}};
  append_and_apply(r, line, [&] { r.stage_nodes[rel] = Node{directory, token, ""}; });
  crash_point(impl_->hook, directory ? "after_directory_ownership" : "after_file_ownership");
}

void ManagedZipTransaction::created_files(const std::vector<const ExclusiveFile*>& files) {
  Record& r = impl_->record;
  Batch batch("items");
  std::set<std::string> seen;
  for (const ExclusiveFile* file : files) {
    if (file == nullptr) fail("Managed ZIP batch lost its open file.");
    const std::string rel = impl_->relative_to_stage(file->path_utf8());
    validate_directory(fs::path(file->path_utf8()).parent_path().string());
    const std::string token = managed_zip_storage::identity(*file);
    if (!has_identity(file->path_utf8(), false, token) || r.stage_nodes.count(rel) != 0 || !seen.insert(rel).second) {
      fail("Managed ZIP prepared file was replaced or duplicated; it was retained.");
    }
    json entry{{"kind", "item"}, {"scope", "stage"}, {"path", rel}, {"directory", false}, {"id", token}};
    const std::size_t n = serialize(entry).size();
    if (batch.would_overflow(n)) impl_->flush_files(batch);
    if (batch.fits_alone(n)) {
      batch.add(std::move(entry), n);
    } else {
      created(file->path_utf8(), false, file);
    }
  }
  impl_->flush_files(batch);
}

void ManagedZipTransaction::validate_directory(const std::string& directory) const {
  const Record& r = impl_->record;
  if (!has_identity(r.root, true, r.root_id) || !has_identity(r.stage, true, r.stage_id)) {
    fail("Managed ZIP extraction root was replaced; it was retained.");
  }
  const std::string normal = fs::absolute(directory).lexically_normal().string();
  if (normal == r.stage) return;
  const std::string rel = impl_->relative_to_stage(normal);
  std::string part;
  for (const fs::path& component : fs::path(rel)) {
    part = part.empty() ? component.string() : part + "/" + component.string();
    const auto node = r.stage_nodes.find(part);
    if (node == r.stage_nodes.end() || !node->second.directory ||
        !has_identity((fs::path(r.stage) / part).string(), true, node->second.id)) {
      fail("Managed ZIP extraction directory was replaced; it was retained.");
    }
  }
}

void ManagedZipTransaction::validate_output(const ExclusiveFile& file) const {
  const Record& r = impl_->record;
  validate_directory(fs::path(file.path_utf8()).parent_path().string());
  const std::string rel = impl_->relative_to_stage(file.path_utf8());
  const auto node = r.stage_nodes.find(rel);
  bool matches = node != r.stage_nodes.end() && !node->second.directory;
  if (matches) {
    try {
      matches = managed_zip_storage::identity(file) == node->second.id &&
                managed_zip_storage::identity(file.path_utf8(), false) == node->second.id;
    } catch (const std::runtime_error&) {
      matches = false;
    }
  }
  if (!matches) fail("Managed ZIP output no longer matches its owned open file; it was retained.");
}

void ManagedZipTransaction::write_ready(const std::string& content) {
  Record& r = impl_->record;
  const std::string marker = (fs::path(r.stage) / ".ready").string();
  if (entry_exists(marker)) {
    const auto node = r.stage_nodes.find(".ready");
    if (node == r.stage_nodes.end() || node->second.directory) fail("An unknown ZIP ready-marker entry was retained.");
    remove_file(marker, node->second.id, "");
  }
  ExclusiveFile file(marker);
  std::string error;
  if (file.create(error) != ExclusiveCreateResult::created) fail("Cannot create managed ZIP ready marker: " + error);
  // From here the journal owns the marker; the file object must never
  // remove it.
  file.release_path();
  created(marker, false, &file);
  if (!file.write_all(content.data(), content.size(), error) || !file.sync(error) || !file.close(error)) {
    fail("Cannot flush managed ZIP ready marker: " + error);
  }
  nesting_storage::sync_file(marker);
  crash_point(impl_->hook, "after_ready");
}

std::string ManagedZipTransaction::publish() {
  Record& r = impl_->record;
  const CrashHook& hook = impl_->hook;
  impl_->snapshot_nodes(r.stage, "stage", r.stage_nodes);
  if (entry_exists(r.final)) {
    if (r.old_id.empty() || !has_identity(r.final, true, r.old_id)) {
      fail("A different cache occupies the ZIP destination; it was retained.");
    }
    impl_->snapshot_nodes(r.final, "old", r.old_nodes);
  } else if (!r.old_id.empty()) {
    fail("The previous ZIP cache disappeared before publication.");
  }
  verify_tree(r.stage, r.stage_id, r.stage_nodes);
  append_and_apply(r, json{{"kind", "phase"}, {"value", "prepared"}}, [&] { r.prepared = true; });
  crash_point(hook, "before_publish");
  if (!r.old_id.empty()) {
    verify_tree(r.final, r.old_id, r.old_nodes);
    managed_zip_storage::claim(r.final, (fs::path(r.work) / "previous").string(), r.old_id, true);
    crash_point(hook, "after_old_claim");
  }
  managed_zip_storage::claim(r.stage, r.final, r.stage_id, true);
  crash_point(hook, "after_publish");
  verify_tree(r.final, r.stage_id, r.stage_nodes);
  try {
    append(r, json{{"kind", "phase"}, {"value", "committed"}});
  } catch (const std::exception& e) {
    if (!r.committed) throw;
    verify_tree(r.final, r.stage_id, r.stage_nodes);
    return e.what();
  }
  crash_point(hook, "after_commit");
  try {
    recover_record(r, hook);
  } catch (const std::exception& e) {
    verify_tree(r.final, r.stage_id, r.stage_nodes);
    return e.what();
  }
  return {};
}

void ManagedZipTransaction::abandon() {
  Record loaded = load_record(impl_->record.root, {}, {});
  recover_record(loaded, impl_->hook);
}

}  // namespace dtf
