#include "settings/pair/pair_commit.h"

#include <exception>
#include <system_error>

#include "core/foundation/logger.h"
#include "settings/pair/pair_recovery.h"
#include "settings/pair/settings_pair_internal.h"

namespace dtf {

namespace {

namespace ns = nesting_storage;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Status = NestingSettingsPairCommitStatus;

constexpr const char* kSavedMessage = "Nesting settings saved.";

struct DocumentSteps {
  const char* suffix;
  const char* before_stage;
  const char* before;
  const char* after_claim;
  const char* after;
};

constexpr DocumentSteps kSteps[] = {
    {"_first", "before_stage_first", "before_first", "after_claim_first", "after_first"},
    {"_second", "before_stage_second", "before_second", "after_claim_second", "after_second"},
};

void set_result(NestingSettingsPairCommitResult& result, int status) {
  result.status = status;
  result.saved =
      status == Status::saved || status == Status::saved_cleanup_pending || status == Status::saved_after_recovery;
  result.recovery_required = status == Status::recovery_unresolved;
  switch (status) {
    case Status::stale_snapshot:
      result.message =
          "Settings changed while the dialog was open. Your edits were not saved. Reopen Nesting settings and review "
          "the current values before retrying.";
      break;
    case Status::saved:
      result.message = kSavedMessage;
      break;
    case Status::saved_cleanup_pending:
      result.message = std::string(kSavedMessage) +
                       " Temporary recovery files could not be removed. The saved settings are active; send a "
                       "diagnostic report if this warning returns.";
      break;
    case Status::saved_after_recovery:
      result.message = "Nesting settings saved; completion was verified during recovery.";
      break;
    case Status::not_saved:
      result.message =
          "Nesting settings were not saved. The previous settings are still in use. Check write access to the "
          "configuration folder, then try again.";
      break;
    default:
      result.message =
          "Nesting settings could not be saved safely. Your current live settings were not changed, but the saved "
          "files need recovery. Do not reset or edit them; send a diagnostic report to support.";
      break;
  }
}

// Keeps the folder in the calling thread's active-commit set while it lives.
class ActiveCommit {
 public:
  void enter(const std::string& folder) {
    if (ns::active_commits().count(folder) != 0) ns::fail("Nested settings-pair commit is not supported.");
    ns::active_commits().insert(folder);
    folder_ = folder;
  }
  void leave() {
    if (!folder_.empty()) ns::active_commits().erase(folder_);
    folder_.clear();
  }
  ~ActiveCommit() { leave(); }

 private:
  std::string folder_;
};

// Everything a commit holds between its steps.
struct CommitRun {
  const NestingSettingsPairSnapshot& snapshot;
  const NestingSettingsPairWriters& writers;
  const ns::Checkpoint& checkpoint;
  fs::path folder;
  ActiveCommit active;
  std::shared_ptr<ns::ProcessLock> lock;
  fs::path staging;
  std::array<std::string, 2> next;
  json state;

  void pass(const char* step) const {
    if (checkpoint) checkpoint(step);
  }
  fs::path live(std::size_t i) const { return folder / ns::kPairDocumentNames[i]; }
  fs::path staged(const char* prefix, std::size_t i) const { return staging / (prefix + std::to_string(i)); }
};

// From the checks to the commit marker: lock and recover the folder, check
// that the snapshot is still what is on disk, stage both documents, write
// the journal, put each changed document in place, verify the pair and
// write the commit marker. False for a stale snapshot (nothing written).
bool run_until_commit_marker(CommitRun& run) {
  if (run.snapshot.directory.empty()) ns::fail("Settings directory is unavailable.");
  run.folder = fs::absolute(run.snapshot.directory).lexically_normal();
  std::error_code ec;
  if (!fs::is_directory(run.folder, ec)) ns::fail("Settings directory is unavailable.");
  run.active.enter(run.folder.string());
  run.lock = ns::lock_directory(run.folder);
  ns::recover(run.folder, {});

  if (ns::read_pair(run.folder) != run.snapshot.documents) return false;
  for (const auto& document : run.snapshot.documents) ns::validate_pair_document(document);

  run.staging = ns::private_directory(run.folder);
  const std::string staging_name = run.staging.filename().string();
  ns::durable_write(run.folder / ns::kAnchorName, ns::anchor_text(staging_name, "allocating"), false);
  run.pass("after_allocation");

  for (std::size_t i = 0; i < 2; ++i) {
    run.pass(kSteps[i].before_stage);
    const fs::path prepared = run.staged("new", i);
    if (!run.writers[i] || !run.writers[i](prepared.string())) {
      ns::fail("A settings document could not be prepared; neither active file was replaced.");
    }
    const std::optional<std::string> document = ns::read_document(prepared, ns::kDocumentCapBytes);
    ns::validate_pair_document(document);
    if (!document) ns::fail("A prepared settings document is missing.");
    ns::sync_file(prepared);
    ns::sync_parent(prepared);
    run.next[i] = *document;
  }

  const auto old_entry = [&](std::size_t i) {
    return run.snapshot.documents[i] ? json(*run.snapshot.documents[i]) : json(nullptr);
  };
  run.state = json{{"next", {run.next[0], run.next[1]}},
                   {"old", {old_entry(0), old_entry(1)}},
                   {"stage", "prepared"},
                   {"version", 1}};
  run.pass("before_journal");
  ns::durable_write(run.staging / ns::kJournalName, ns::journal_text(run.state), false);
  ns::durable_write(run.folder / ns::kAnchorName, ns::anchor_text(staging_name, "active"), true);
  run.pass("after_journal");

  for (std::size_t i = 0; i < 2; ++i) {
    const std::optional<std::string>& old_document = run.snapshot.documents[i];
    if (old_document && *old_document == run.next[i]) continue;
    run.pass(kSteps[i].before);
    if (old_document) {
      ns::claim(run.live(i), run.staged("old", i), *old_document);
    } else if (ns::entry_exists(run.live(i))) {
      ns::fail("A settings file was created by another writer; it was retained.");
    }
    run.pass(kSteps[i].after_claim);
    const char* suffix = kSteps[i].suffix;
    const ns::Checkpoint document_checkpoint = [&run, suffix](const char* step) {
      run.pass((std::string(step) + suffix).c_str());
    };
    const fs::path candidate =
        ns::prepare_candidate_metadata(old_document ? run.staged("old", i) : fs::path(), run.staged("new", i),
                                       run.live(i), run.staged("metadata", i), document_checkpoint);
    ns::durable_move(candidate, run.live(i), false);
    run.pass(kSteps[i].after);
  }

  const auto published = ns::read_pair(run.folder);
  for (std::size_t i = 0; i < 2; ++i) {
    if (published[i] != run.next[i]) ns::fail("Saved settings pair verification failed.");
  }
  run.pass("before_commit_marker");
  run.state["stage"] = "committed";
  ns::durable_write(run.staging / ns::kJournalName, ns::journal_text(run.state), true);
  run.pass("after_commit_marker");
  return true;
}

}  // namespace

NestingSettingsPairCommitResult commit_nesting_settings_pair(const NestingSettingsPairSnapshot& snapshot,
                                                             const NestingSettingsPairWriters& writers,
                                                             const std::function<void(const char*)>& checkpoint) {
  NestingSettingsPairCommitResult result;
  std::lock_guard<std::recursive_mutex> pair_lock(ns::pair_mutex());
  CommitRun run{snapshot, writers, checkpoint, {}, {}, {}, {}, {}, {}};
  try {
    if (!run_until_commit_marker(run)) {
      set_result(result, Status::stale_snapshot);
      Logger::instance().log(LogLevel::WARN, "Nesting settings pair changed before dialog commit in '",
                             run.folder.string(), "'; no targets replaced.");
      return result;
    }
  } catch (const std::exception& e) {
    run.active.leave();
    Logger::instance().log(LogLevel::ERROR, "Nesting settings pair save failed in '", run.folder.string(),
                           "': ", e.what());
    if (!run.lock) {
      set_result(result, Status::not_saved);
      return result;
    }
    try {
      const std::optional<ns::Journal> j = ns::journal(run.folder);
      const bool committed = j && j->anchor_stage == "active" && j->state["stage"] == "committed";
      ns::recover(run.folder, checkpoint);
      set_result(result, committed ? Status::saved_after_recovery : Status::not_saved);
    } catch (const std::exception& recovery_error) {
      Logger::instance().log(LogLevel::ERROR, "Nesting settings pair recovery remains unresolved in '",
                             run.folder.string(), "': ", recovery_error.what());
      set_result(result, Status::recovery_unresolved);
    }
    return result;
  }

  set_result(result, Status::saved);
  try {
    run.pass("before_cleanup");
    ns::cleanup(run.folder, ns::Journal{run.staging, run.state, "active"});
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::WARN, "Nesting settings committed in '", run.folder.string(),
                           "', but recovery cleanup is pending: ", e.what());
    set_result(result, Status::saved_cleanup_pending);
  }
  return result;
}

}  // namespace dtf
