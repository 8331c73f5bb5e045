#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace dtf {

// Raised when an interrupted pair commit cannot be finished before access.
// Callers pick their localised message by `kind`; what() is English.
class NestingSettingsPairAccessError : public std::runtime_error {
 public:
  static constexpr int recovery_failed = 0;
  static constexpr int recovery_metadata_unreadable = 1;

  NestingSettingsPairAccessError(int kind, const std::string& message) : std::runtime_error(message), kind(kind) {}

  int kind;
};

// The guard every reader and writer of "settings.json" or
// "hotfolder_settings.json" holds for its whole run. It locks the
// process-wide recursive pair mutex and, for a path that names one of the
// two documents, takes the folder's inter-process lock and finishes any
// commit a crash interrupted before anybody reads. Any other file name
// (such as a commit's staging file) only takes the mutex. Throws
// std::runtime_error (or NestingSettingsPairAccessError) with an English
// sentence when the folder cannot be used.
class NestingSettingsPairAccess {
 public:
  // `create`: make a missing folder (savers) instead of reporting it
  // (loaders).
  NestingSettingsPairAccess(const std::string& path, bool create);
  ~NestingSettingsPairAccess();
  NestingSettingsPairAccess(const NestingSettingsPairAccess&) = delete;
  NestingSettingsPairAccess& operator=(const NestingSettingsPairAccess&) = delete;

  // The folder did not exist and `create` was false: nothing was locked.
  bool directory_missing() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Both documents as they were before an edit; handed back to the commit,
// which refuses to replace files that changed meanwhile.
struct NestingSettingsPairSnapshot {
  std::string directory;
  // "settings.json", "hotfolder_settings.json"; empty: no such file.
  std::array<std::optional<std::string>, 2> documents;
};

NestingSettingsPairSnapshot snapshot_nesting_settings_pair(const std::string& path);

}  // namespace dtf
