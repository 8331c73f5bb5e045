#include "settings/pair/pair_recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/source_file_version.h"

namespace dtf::nesting_storage {

namespace {

using json = nlohmann::json;

void pass(const Checkpoint& checkpoint, const char* step) {
  if (checkpoint) checkpoint(step);
}

std::optional<std::string> read_live(const fs::path& folder, std::size_t index) {
  return read_document(folder / kPairDocumentNames[index], kDocumentCapBytes);
}

// Removes `path` (present) when its bytes equal one of the two candidates
// (an empty optional matches nothing); throws `message` otherwise.
void remove_if_one_of(const fs::path& path, const std::optional<std::string>& first,
                      const std::optional<std::string>& second, const char* message) {
  const std::optional<std::string> bytes = read_document(path, kDocumentCapBytes);
  if (!bytes) return;
  if (*bytes != first && *bytes != second) fail(message);
  remove_owned_payload(path, *bytes);
}

// The temporary files of an atomic write ("<name>.tmp.<suffix>") that a
// crash cut short inside `folder`. They were never published under any
// name the journal knows, and each carries the private staging folder's
// random name or lies inside that folder, so nothing else can own them;
// left in place they would keep the staging folder from being removed and
// fail the next settings access.
void remove_interrupted_writes(const fs::path& folder, const std::string& name) {
  const std::string prefix = name + ".tmp.";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code type_ec;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), type_ec))) continue;
    if (::unlink(it->path().c_str()) == 0) sync_parent(it->path());
  }
}

void remove_staging_folder(const fs::path& staging, const std::string& message) {
  if (::rmdir(staging.c_str()) != 0) fail(message);
  sync_parent(staging);
}

// The allocating stage touched no live file: drop what was staged.
void discard_allocation(const fs::path& folder, const Journal& j) {
  remove_interrupted_writes(j.staging, "new0");
  remove_interrupted_writes(j.staging, "new1");
  for (const char* name : {"new0", "new1", kJournalName, "state.json.next"}) {
    const fs::path path = j.staging / name;
    if (const std::optional<std::string> bytes = read_document(path, kJournalCapBytes)) {
      remove_owned_payload(path, *bytes);
    }
  }
  remove_owned_payload(folder / kAnchorName, anchor_text(j.staging.filename().string(), "allocating"));
  remove_staging_folder(
      j.staging, "Unpublished settings staging contains unexpected files; they were retained at " + j.staging.string());
}

// A ".next" anchor is the trace of a crash during an anchor write: either
// the first one (stage "allocating", no anchor yet) or the rewrite to
// "active" (the old anchor still in place, so the commit is still
// allocating).
void settle_pending_anchor(const fs::path& folder) {
  const fs::path pending_path = folder / (std::string(kAnchorName) + ".next");
  const std::optional<std::string> pending_bytes = read_document(pending_path, kAnchorCapBytes);
  if (!pending_bytes) return;
  const json pending = json::parse(*pending_bytes);
  if (!is_anchor_object(pending)) {
    fail("Unpublished settings recovery metadata is incomplete. Preserved path: " + pending_path.string());
  }
  const fs::path anchor_path = folder / kAnchorName;
  const std::optional<std::string> anchor_bytes = read_document(anchor_path, kAnchorCapBytes);
  if (!anchor_bytes) {
    if (pending["stage"] != "allocating") {
      fail("Unpublished active recovery metadata has no original anchor; it was retained.");
    }
    durable_move(pending_path, anchor_path, false);
    journal(folder);
    return;
  }
  const json anchor = json::parse(*anchor_bytes);
  if (!anchor.is_object() || !anchor.contains("directory") || anchor["directory"] != pending["directory"]) {
    fail("Pending settings metadata conflicts with the current recovery; both were retained.");
  }
  journal(folder);
  remove_owned_payload(pending_path, *pending_bytes);
}

void roll_back(const fs::path& folder, const Journal& j, const Checkpoint& checkpoint) {
  static constexpr const char* kBefore[] = {"before_rollback_first", "before_rollback_second"};
  static constexpr const char* kAfter[] = {"after_rollback_first", "after_rollback_second"};
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    const std::optional<std::string> old_doc = journal_document(j.state, "old", i);
    const std::optional<std::string> next_doc = journal_document(j.state, "next", i);
    const std::optional<std::string> live = read_live(folder, i);
    if (live == old_doc) continue;
    if (live && live != next_doc) {
      fail(
          "Settings recovery conflicts with another writer. All files were retained; mixed settings were not "
          "loaded.");
    }
    pass(checkpoint, kBefore[i]);
    const fs::path live_path = folder / kPairDocumentNames[i];
    if (live) claim(live_path, j.staging / ("discard" + std::to_string(i)), *live);
    if (old_doc) {
      const fs::path preserved = j.staging / ("old" + std::to_string(i));
      if (read_document(preserved, kDocumentCapBytes) != old_doc) {
        fail("Preserved original settings are unavailable or changed; automatic recovery stopped.");
      }
      durable_move(preserved, live_path, false);
    }
    pass(checkpoint, kAfter[i]);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (read_live(folder, i) != journal_document(j.state, "old", i)) fail("Settings rollback verification failed.");
  }
}

}  // namespace

void remove_owned_payload(const fs::path& path, std::string_view expected) {
  if (!entry_exists(path)) return;
  regular(path);
  SourceFileVersion version;
  std::string error;
  if (!capture_source_file_version(path.string(), version, &error)) {
    fail("Cannot identify recovery cleanup target: " + error);
  }
  const std::optional<std::string> bytes = read_document(path, kJournalCapBytes);
  if (!bytes || *bytes != expected) fail("Recovery cleanup found a changed file; it was retained.");
  if (!remove_source_file_version(path.string(), version.token, &error, {}, {}, nullptr)) {
    fail("Recovery file cleanup did not complete: " + error);
  }
  sync_parent(path);
}

void cleanup(const fs::path& folder, const Journal& j) {
  const std::string staging_name = j.staging.filename().string();
  for (std::size_t i = 0; i < 2; ++i) {
    const std::optional<std::string> old_doc = journal_document(j.state, "old", i);
    const std::optional<std::string> next_doc = journal_document(j.state, "next", i);
    const CandidatePaths candidate =
        candidate_paths(folder / kPairDocumentNames[i], j.staging / ("metadata" + std::to_string(i)));
    constexpr const char* kChanged = "Publication staging content changed; the file was retained for inspection.";
    remove_if_one_of(candidate.candidate, old_doc, next_doc, kChanged);
    remove_if_one_of(candidate.data, old_doc, next_doc, kChanged);
    remove_interrupted_writes(folder, candidate.data.filename().string());
    // A clone cut short by a crash holds a prefix of the old document.
    if (const std::optional<std::string> clone = read_document(candidate.clone, kDocumentCapBytes)) {
      if (!old_doc || old_doc->compare(0, clone->size(), *clone) != 0) fail(kChanged);
      remove_owned_payload(candidate.clone, *clone);
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    for (const char* prefix : {"old", "new", "discard"}) {
      const fs::path path = j.staging / (prefix + std::to_string(i));
      if (!entry_exists(path)) continue;
      const std::optional<std::string> expected =
          journal_document(j.state, std::string_view(prefix) == "old" ? "old" : "next", i);
      if (!expected) fail("Unexpected recovery file was retained.");
      remove_owned_payload(path, *expected);
    }
  }
  const fs::path journal_staging = j.staging / "state.json.next";
  if (const std::optional<std::string> bytes = read_document(journal_staging, kJournalCapBytes)) {
    remove_owned_payload(journal_staging, *bytes);
  }
  // The anchor goes first: a clean-up cut short after this point leaves a
  // staging folder without anchor, which no later recovery touches.
  remove_owned_payload(folder / kAnchorName, anchor_text(staging_name, j.anchor_stage));
  remove_owned_payload(j.staging / kJournalName, journal_text(j.state));
  remove_staging_folder(j.staging, "Recovery directory contains unexpected files and was retained.");
}

void recover(const fs::path& folder, const Checkpoint& checkpoint) {
  settle_pending_anchor(folder);
  const std::optional<Journal> j = journal(folder);
  if (!j) return;
  if (j->anchor_stage == "allocating") {
    discard_allocation(folder, *j);
    return;
  }
  if (j->state["stage"] == "committed") {
    for (std::size_t i = 0; i < 2; ++i) {
      if (read_live(folder, i) != journal_document(j->state, "next", i)) {
        fail(
            "Committed settings pair conflicts with current files. Recovery is required; mixed settings were not "
            "loaded.");
      }
    }
  } else {
    roll_back(folder, *j, checkpoint);
  }
  pass(checkpoint, "before_cleanup");
  cleanup(folder, *j);
}

}  // namespace dtf::nesting_storage
