#pragma once

// Replacing the workspace session catalogue without ever overwriting or
// deleting it: the new text is staged as a candidate in a private recovery
// folder beside the document, the current document is moved into that
// folder as the preserved original (never replacing anything), and the
// candidate is published only where nothing occupies the path. A marker
// beside the document records how far the replacement got, so that an
// interrupted replacement is continued by the next save and reported at
// start-up.

#include <string>

namespace dtf {

struct SessionRecoveryState {
  bool pending = false;
  std::string candidate_path;
  std::string original_path;
  std::string error;  // why the journal could not be trusted
};

struct SessionRecoveryResult {
  bool committed = false;
  std::string preserved_original_path;
  std::string message;
};

// Never throws; every failure lands in `error`.
SessionRecoveryState inspect_session_recovery(const std::string& session_path);
// `crash_point` may be null; it is called with "verified_published",
// "prepared", "preserved" and "published".
SessionRecoveryResult preserve_and_commit_session(const std::string& session_path, const std::string& candidate_text,
                                                  void (*crash_point)(const char*) = nullptr);

}  // namespace dtf
