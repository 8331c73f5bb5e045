#include "settings/pair/settings_pair_access.h"

#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "settings/pair/pair_recovery.h"
#include "settings/pair/settings_pair_internal.h"

namespace dtf {

namespace nesting_storage {

namespace {

std::recursive_mutex g_pair_mutex;

}  // namespace

std::recursive_mutex& pair_mutex() { return g_pair_mutex; }

std::set<std::string>& active_commits() {
  thread_local std::set<std::string> folders;
  return folders;
}

std::shared_ptr<ProcessLock> lock_directory(const fs::path& folder) {
  // Keyed by the path text; entries are never removed, a dead one is
  // refilled.
  thread_local std::map<std::string, std::weak_ptr<ProcessLock>> registry;
  std::weak_ptr<ProcessLock>& entry = registry[folder.string()];
  if (std::shared_ptr<ProcessLock> live = entry.lock()) return live;
  auto lock = std::make_shared<ProcessLock>(folder);
  entry = lock;
  return lock;
}

fs::path pair_directory(const std::string& path) {
  if (path.empty()) return {};
  const fs::path given(path);
  const std::string name = given.filename().string();
  if (name != kPairDocumentNames[0] && name != kPairDocumentNames[1]) return {};
  const fs::path folder = fs::absolute(given).lexically_normal().parent_path();
  // The folder's own name stays unresolved, so a link in its place is seen
  // and refused rather than silently followed.
  return fs::weakly_canonical(folder.parent_path()) / folder.filename();
}

std::array<std::optional<std::string>, 2> read_pair(const fs::path& folder) {
  return {read_document(folder / kPairDocumentNames[0], kDocumentCapBytes),
          read_document(folder / kPairDocumentNames[1], kDocumentCapBytes)};
}

}  // namespace nesting_storage

namespace ns = nesting_storage;

struct NestingSettingsPairAccess::State {
  std::unique_lock<std::recursive_mutex> mutex_lock{ns::pair_mutex()};
  std::shared_ptr<ns::ProcessLock> process_lock;
  bool directory_missing = false;
};

NestingSettingsPairAccess::NestingSettingsPairAccess(const std::string& path, bool create) {
  const ns::fs::path folder = ns::pair_directory(path);
  state_ = std::make_unique<State>();
  if (folder.empty()) return;
  if (!ns::entry_exists(folder)) {
    if (!create) {
      state_->directory_missing = true;
      return;
    }
    ns::fs::create_directories(folder);
  }
  std::error_code ec;
  if (!ns::fs::is_directory(ns::fs::symlink_status(folder, ec))) {
    ns::fail("Settings directory is not a regular directory.");
  }
  if (ns::active_commits().count(folder.string()) != 0) {
    ns::fail("Settings cannot be read or changed reentrantly during a pair commit.");
  }
  state_->process_lock = ns::lock_directory(folder);
  try {
    ns::recover(folder, {});
  } catch (const nlohmann::json::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "Nesting settings recovery metadata error at '", path, "': ", e.what());
    throw NestingSettingsPairAccessError(
        NestingSettingsPairAccessError::recovery_metadata_unreadable,
        "Settings recovery information could not be read. Send a diagnostic report to support before changing or "
        "resetting the settings files.");
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "Nesting pair recovery failed in '", folder.string(), "': ", e.what());
    throw NestingSettingsPairAccessError(
        NestingSettingsPairAccessError::recovery_failed,
        "Automatic settings recovery could not finish. Send a diagnostic report to support before changing or "
        "resetting the settings files.");
  }
}

NestingSettingsPairAccess::~NestingSettingsPairAccess() = default;

bool NestingSettingsPairAccess::directory_missing() const { return state_->directory_missing; }

NestingSettingsPairSnapshot snapshot_nesting_settings_pair(const std::string& path) {
  const ns::fs::path folder = ns::pair_directory(path);
  if (folder.empty()) ns::fail("Nesting settings transaction target is not one of the two allowed settings files.");
  NestingSettingsPairAccess access(path, false);
  if (access.directory_missing())
    ns::fail("Settings directory is unavailable; reopen settings after restoring access.");
  NestingSettingsPairSnapshot snapshot;
  snapshot.directory = folder.string();
  snapshot.documents = ns::read_pair(folder);
  for (const auto& document : snapshot.documents) ns::validate_pair_document(document);
  return snapshot;
}

}  // namespace dtf
