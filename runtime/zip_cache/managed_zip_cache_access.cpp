#include "runtime/zip_cache/managed_zip_cache_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "core/foundation/logger.h"
#include "runtime/zip_cache/managed_zip_journal.h"
#include "runtime/zip_cache/managed_zip_storage.h"
#include "settings/pair/durable_storage.h"
#include "settings/pair/process_lock.h"

namespace dtf {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace managed_zip;

namespace {

std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<std::mutex>> local_locks;

std::string under(const std::string& root, const std::string& name) { return (fs::path(root) / name).string(); }

std::vector<std::string> recovery_names(const std::string& root) {
  std::vector<std::string> names;
  for (const char* base : {kJournalName, kRedoName}) {
    const std::string path = under(root, base);
    names.push_back(path);
    names.push_back(sibling_slot(path, ".candidate"));
    names.push_back(sibling_slot(path, ".retired"));
  }
  names.push_back(under(root, kStageName));
  names.push_back(under(root, kWorkName));
  return names;
}

// Only the entry "record" may live in a retired or candidate slot.
void require_only_record(const std::string& slot, const std::string& message) {
  for (const auto& entry : fs::directory_iterator(slot)) {
    if (entry.path().filename() != kRecordFile) fail(message);
  }
}

void retire_retired_redo(const std::string& root, const std::string& retired, const std::string& retired_id,
                         const std::string& record_id) {
  const std::string path = (fs::path(retired) / kRecordFile).string();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    fail("Retired ZIP redo record exceeds its limit; it was retained.");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Cannot read retired ZIP redo record.");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty() || bytes.back() != '\n') fail("Retired ZIP redo record is incomplete; it was retained.");
  const json redo = json::parse(bytes);
  fields(redo, {"schema", "purpose", "id", "envelope_id", "root_id", "ledger_id", "offset", "prefix_hash", "line"});
  const auto owned = [&] {
    return redo.at("schema").is_number_unsigned() && redo.at("schema").get<std::uint64_t>() == 1 &&
           redo.at("purpose").is_string() && redo.at("purpose") == "managed-zip-redo" &&
           redo.at("offset").is_number_unsigned() && redo.at("line").is_string() && text(redo, "id") == record_id &&
           redo.at("envelope_id") == retired_id &&
           redo.at("root_id") == managed_zip_storage::identity(root, true);
  };
  if (!owned()) fail("Retired ZIP redo ownership changed; it was retained.");
  text(redo, "ledger_id");
  text(redo, "prefix_hash");
  parse_redo_line(redo.at("line").get<std::string>(), "Retired ZIP redo line is incomplete; it was retained.",
                  "Retired ZIP redo operation is invalid; it was retained.");
}

// Proves and deletes the ".retired" slots a crash left after a finished
// journal or redo record was moved aside. The first problem is returned.
std::string clear_retired_slots(const std::string& root) {
  for (const char* base : {kJournalName, kRedoName}) {
    const std::string retired = sibling_slot(under(root, base), ".retired");
    try {
      if (!entry_exists(retired)) continue;
      const std::string retired_id = managed_zip_storage::identity(retired, true);
      require_only_record(retired, "Unknown retired ZIP journal entry was retained at '" + retired + "'.");
      const std::string record = (fs::path(retired) / kRecordFile).string();
      const std::string record_id = managed_zip_storage::identity(record, false);
      if (std::string(base) == kJournalName) {
        if (!load_record(root, {}, retired).cleaned) {
          fail("Retired ZIP journal does not prove completed cleanup; it was retained.");
        }
      } else {
        retire_retired_redo(root, retired, retired_id, record_id);
      }
      remove_file(record, record_id, "");
      managed_zip_storage::remove_empty_directory(retired, retired_id);
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  return {};
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool empty_or_absent(const std::string& path) {
  return !entry_exists(path) || (is_directory(path) && fs::is_empty(path));
}

// Removes a candidate slot that holds nothing but (possibly) its record
// file. Only for slots that were provably never published: whatever they
// describe never took effect, so removing them loses nothing.
void remove_unpublished_slot(const std::string& slot) {
  if (!is_directory(slot)) return;
  const std::string record = (fs::path(slot) / kRecordFile).string();
  for (const auto& entry : fs::directory_iterator(slot)) {
    if (entry.path() != fs::path(record)) return;
  }
  struct stat st {};
  if (::lstat(record.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || ::unlink(record.c_str()) != 0) return;
  }
  if (::rmdir(slot.c_str()) == 0) nesting_storage::sync_parent(slot);
}

// A crash can leave recovery data that no journal describes because the
// journal never came to be: a redo record still in its candidate slot (its
// append never began, the journal is untouched), or, before the journal
// header was published, an empty stage, an empty work directory and a
// half-written header candidate. None of them holds anything recorded, so
// they are cleared instead of blocking every later extraction of the root.
// Anything that is not empty stays for a person.
void clear_unpublished_leftovers(const std::string& root) {
  remove_unpublished_slot(sibling_slot(under(root, kRedoName), ".candidate"));
  if (entry_exists(under(root, kJournalName))) return;
  const std::string stage = under(root, kStageName);
  const std::string work = under(root, kWorkName);
  if (!empty_or_absent(stage) || !empty_or_absent(work)) return;
  const std::string candidate = sibling_slot(under(root, kJournalName), ".candidate");
  if (entry_exists(candidate)) {
    bool complete = true;
    try {
      load_record(root, {}, candidate);
    } catch (const std::exception&) {
      complete = false;
    }
    // A complete header is published and rolled back the ordinary way.
    if (complete) return;
    remove_unpublished_slot(candidate);
    if (entry_exists(candidate)) return;
  }
  for (const std::string& path : {stage, work}) {
    if (is_directory(path) && ::rmdir(path.c_str()) == 0) nesting_storage::sync_parent(path);
  }
}

void publish_header_candidate(const std::string& root) {
  const std::string journal_dir = under(root, kJournalName);
  const std::string candidate = sibling_slot(journal_dir, ".candidate");
  if (!entry_exists(candidate) || entry_exists(journal_dir)) return;
  Record header = load_record(root, {}, candidate);
  if (header.prepared || header.committed || header.cleaned || !header.stage_nodes.empty() ||
      !header.old_nodes.empty()) {
    fail("Unpublished ZIP header contains later operations; it was retained.");
  }
  for (const auto& entry : fs::directory_iterator(candidate)) {
    if (entry.path() != fs::path(header.journal)) fail("Unknown ZIP header candidate entry was retained.");
  }
  nesting_storage::sync_file(header.journal);
  managed_zip_storage::claim(candidate, journal_dir, header.envelope_id, true);
}

}  // namespace

struct ManagedZipCacheAccess::Impl {
  std::string root;
  std::shared_ptr<std::mutex> mutex;
  std::mutex* locked = nullptr;
  bool holds = false;
  std::unique_ptr<nesting_storage::ProcessLock> process_lock;
};

ManagedZipCacheAccess::ManagedZipCacheAccess(const std::string& root) : impl_(std::make_unique<Impl>()) {
  impl_->root = fs::weakly_canonical(root).string();
  const std::string key = managed_zip_storage::identity(impl_->root, true);
  {
    std::lock_guard<std::mutex> guard(registry_mutex);
    for (auto it = local_locks.begin(); it != local_locks.end();) {
      it = it->second.expired() ? local_locks.erase(it) : std::next(it);
    }
    std::weak_ptr<std::mutex>& slot = local_locks[key];
    impl_->mutex = slot.lock();
    if (!impl_->mutex) {
      impl_->mutex = std::make_shared<std::mutex>();
      slot = impl_->mutex;
    }
  }
  if (!impl_->mutex->try_lock()) fail("Another managed ZIP operation is still using this cache.");
  impl_->locked = impl_->mutex.get();
  impl_->holds = true;
  try {
    impl_->process_lock = std::make_unique<nesting_storage::ProcessLock>(impl_->root);
  } catch (const std::exception& e) {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN, "Managed ZIP cache lock failed at '",
                           impl_->root, "': ", e.what());
    impl_->locked->unlock();
    impl_->holds = false;
    fail("The ZIP cache is busy or unavailable. Finish the current import and retry; if it still cannot be "
         "accessed, send a diagnostic report.");
  }
}

ManagedZipCacheAccess::~ManagedZipCacheAccess() {
  impl_->process_lock.reset();
  if (impl_->holds) impl_->locked->unlock();
  impl_->mutex.reset();
}

const std::string& ManagedZipCacheAccess::root() const { return impl_->root; }

bool ManagedZipCacheAccess::recovery_pending() const {
  for (const std::string& name : recovery_names(impl_->root)) {
    if (entry_exists(name)) return true;
  }
  return false;
}

std::string ManagedZipCacheAccess::create_stage(const CrashHook& hook) {
  if (recovery_pending()) fail("An earlier ZIP recovery must finish before creating another extraction stage.");
  const std::string stage = reserve_private_slot(under(impl_->root, kStageName));
  crash_point(hook, "after_stage_reserve");
  return stage;
}

std::string ManagedZipCacheAccess::recover(const CrashHook& hook) {
  const std::string& root = impl_->root;
  if (!recovery_pending()) return {};
  const std::string retired_error = clear_retired_slots(root);
  clear_unpublished_leftovers(root);
  if (retired_error.empty()) publish_header_candidate(root);
  if (entry_exists(under(root, kJournalName))) {
    Record record = load_record(root, hook, {});
    if (record.committed) {
      verify_tree(record.final, record.stage_id, record.stage_nodes);
      if (!retired_error.empty()) return retired_error;
      if (!record.retire_warning.empty()) return record.retire_warning;
      try {
        recover_record(record, hook);
        return {};
      } catch (const std::exception& e) {
        verify_tree(record.final, record.stage_id, record.stage_nodes);
        return e.what();
      }
    }
    if (!retired_error.empty()) fail(retired_error);
    if (!record.retire_warning.empty()) {
      fail("Unpublished ZIP recovery cannot finish while its journal cleanup is pending. " + record.retire_warning);
    }
    recover_record(record, hook);
    return {};
  }
  if (!retired_error.empty()) fail(retired_error);
  if (recovery_pending()) {
    fail("Unpublished ZIP recovery data remains in '" + root +
         "'. It was retained; no additional temporary directory was created. Send a diagnostic report before "
         "removing recovery data.");
  }
  return {};
}

namespace managed_zip {

void recover_record(Record& record, const CrashHook& hook) {
  record.hook = hook;
  const std::string previous = (fs::path(record.work) / "previous").string();
  const std::string unpublished = (fs::path(record.work) / "unpublished").string();
  if (!record.cleaned) {
    if (!has_identity(record.work, true, record.work_id)) fail("Managed ZIP recovery container was replaced.");
    for (const auto& entry : fs::directory_iterator(record.work)) {
      if (entry.path() != fs::path(previous) && entry.path() != fs::path(unpublished)) {
        fail("Unknown recovery-container file was retained.");
      }
    }
    if (record.committed) {
      verify_tree(record.final, record.stage_id, record.stage_nodes);
    } else {
      if (entry_exists(record.final)) {
        std::string current;
        try {
          current = managed_zip_storage::identity(record.final, true);
        } catch (const std::runtime_error&) {
          current.clear();
        }
        if (current == record.stage_id) {
          if (!record.prepared) fail("Unprepared ZIP content appeared at the destination.");
          managed_zip_storage::claim(record.final, unpublished, record.stage_id, true);
        } else if (record.old_id.empty() || current != record.old_id) {
          fail("A different cache occupies the ZIP destination; it was retained.");
        }
      }
      if (!record.old_id.empty() && entry_exists(previous)) {
        verify_tree(previous, record.old_id, record.old_nodes);
        managed_zip_storage::claim(previous, record.final, record.old_id, true);
        crash_point(hook, "after_restore_previous");
      }
    }
    if (entry_exists(record.stage)) {
      if (entry_exists(unpublished)) fail("Two candidate directories require manual ZIP recovery review.");
      managed_zip_storage::claim(record.stage, unpublished, record.stage_id, true);
    }
    dispose_tree(unpublished, record.stage_id, record.stage_nodes, hook, !record.committed);
    if (entry_exists(previous)) {
      if (!record.committed || record.old_id.empty()) fail("Uncommitted previous ZIP cache was retained.");
      dispose_tree(previous, record.old_id, record.old_nodes, hook);
    }
    crash_point(hook, "before_cleanup_marker");
    append(record, json{{"kind", "phase"}, {"value", "cleaned"}});
    record.cleaned = true;
  }
  if (entry_exists(record.work)) managed_zip_storage::remove_empty_directory(record.work, record.work_id);
  crash_point(hook, "before_ledger_remove");
  retire_record(record.root, fs::path(record.journal).parent_path().string(), record.ledger_id, record.envelope_id,
                hook, "after_ledger_retire");
}

}  // namespace managed_zip

}  // namespace dtf
