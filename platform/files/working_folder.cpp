#include "platform/files/working_folder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/strict_text.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/exclusive_rename.h"

namespace dtf {

namespace detail {
void (*working_folder_checkpoint)(const char* step) = nullptr;
}  // namespace detail

namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkFolderName = "ZUVRA-work";
constexpr const char* kMarkerName = ".zuvra-work-v1";

const char* area_folder_name(WorkingFolderArea area) {
  switch (area) {
    case WorkingFolderArea::Output: return "output";
    case WorkingFolderArea::ReadyRipOutputs: return "ready_rip_outputs";
    case WorkingFolderArea::ManagedImports: return "managed_imports";
    case WorkingFolderArea::RipQueueSources: return "rip_queue_sources";
    case WorkingFolderArea::ProcessedPreviewCache: return "processed_preview_cache";
    case WorkingFolderArea::AiUpscaleCache: return "ai_upscale_cache";
    case WorkingFolderArea::TcpOutput: return "tcp_output";
    case WorkingFolderArea::RipSpool: return "rip_spool";
  }
  throw std::invalid_argument("Unknown ZUVRA working folder area.");
}

// The working folder of the session. The mutex also serialises whole
// preparations, so two threads never race on creating ZUVRA-work.
struct SessionState {
  std::mutex mutex;
  std::string folder;
};

SessionState& session_state() {
  static SessionState state;
  return state;
}

std::string system_text(int error) { return std::generic_category().message(error); }

void checkpoint(const char* step) {
  if (detail::working_folder_checkpoint != nullptr) detail::working_folder_checkpoint(step);
}

bool plain_directory(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(path, ec);
  return !ec && st.type() == fs::file_type::directory;
}

// The outcome of mkdir on a name that is already taken: fine when it is a
// directory (symbolic links followed), "File exists" otherwise.
bool accept_existing_directory(const fs::path& path, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  reason = system_text(EEXIST);
  return false;
}

// Creates one directory (no parents); an existing directory is fine.
bool make_single_directory(const fs::path& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST) return accept_existing_directory(path, reason);
  reason = system_text(errno);
  return false;
}

void remove_staged(const fs::path& staged) {
  ::rmdir((staged / kMarkerName).c_str());
  ::rmdir(staged.c_str());
}

std::string staging_name() {
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[96];
  std::snprintf(name, sizeof name, ".%s.tmp-%ld-%u-%llx", kWorkFolderName, static_cast<long>(::getpid()),
                counter.fetch_add(1), ticks);
  return name;
}

// Creates ZUVRA-work together with its marker. The pair is built under a
// staging name and renamed into place, so a crash at any step leaves either
// no ZUVRA-work or one with its marker, never an unmarked folder that would
// be refused from then on.
bool create_work_folder(const fs::path& work, std::string& reason) {
  struct stat st {};
  if (::lstat(work.c_str(), &st) == 0) return accept_existing_directory(work, reason);
  if (errno != ENOENT) {
    reason = system_text(errno);
    return false;
  }

  fs::path staged;
  for (int attempt = 0;; ++attempt) {
    staged = work.parent_path() / staging_name();
    if (::mkdir(staged.c_str(), 0777) == 0) break;
    if (errno != EEXIST || attempt == 16) {
      reason = system_text(errno);
      return false;
    }
  }
  checkpoint("staging_created");
  if (::mkdir((staged / kMarkerName).c_str(), 0777) != 0) {
    reason = system_text(errno);
    ::rmdir(staged.c_str());
    return false;
  }
  checkpoint("marker_created");
  // The flushes are best effort: the layout is valid whether or not they land.
  platform::fsync_folder(staged.string());

  // Where the filesystem cannot rename exclusively, the look before the
  // rename is not atomic; within this process the session mutex closes that
  // window.
  const int error =
      platform::move_no_replace(staged.c_str(), work.c_str(), platform::NoReplaceEntry::folder).error;
  if (error == 0) {
    platform::fsync_parent_folder(work.string());
    checkpoint("renamed");
    return true;
  }
  remove_staged(staged);
  if (error == EEXIST) return accept_existing_directory(work, reason);  // another process was first
  reason = system_text(error);
  return false;
}

bool is_enoent(const std::error_code& ec) { return !ec || ec == std::errc::no_such_file_or_directory; }

}  // namespace

bool valid_working_folder_path(const std::string& folder) {
  if (folder.empty()) return true;
  try {
    if (!is_valid_utf8(folder)) return false;
    for (const char c : folder) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F) return false;
    }
    return fs::path(folder).has_root_directory();
  } catch (...) {
    return false;
  }
}

void configure_working_folder_for_session(std::string folder) {
  if (!valid_working_folder_path(folder)) throw std::invalid_argument("Invalid ZUVRA working folder path.");
  SessionState& state = session_state();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.folder = std::move(folder);
}

std::string session_working_folder() {
  SessionState& state = session_state();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.folder;
}

fs::path working_folder_area_path(const std::string& folder, WorkingFolderArea area) {
  if (folder.empty() || !valid_working_folder_path(folder)) return {};
  return (fs::path(folder) / kWorkFolderName / area_folder_name(area)).lexically_normal();
}

bool verified_working_folder_area(const fs::path& area_path, WorkingFolderArea area) {
  if (area_path.empty() || !area_path.is_absolute()) return false;
  const char* name = area_folder_name(area);
  const fs::path work = area_path.parent_path();
  if (area_path.filename() != name || work.filename() != kWorkFolderName) return false;
  if (area_path != area_path.lexically_normal()) return false;
  return plain_directory(work) && plain_directory(work / kMarkerName) && plain_directory(area_path);
}

bool working_folder_contains_directory(const fs::path& area_path, WorkingFolderArea area, const fs::path& candidate,
                                       bool allow_missing_leaf) {
  if (!verified_working_folder_area(area_path, area)) return false;
  if (candidate != candidate.lexically_normal()) return false;
  if (candidate == area_path) return true;
  const fs::path relative = candidate.lexically_relative(area_path);
  if (relative.empty() || relative.is_absolute()) return false;

  fs::path current = area_path;
  for (const fs::path& element : relative) {
    if (element.empty() || element == "." || element == "..") return false;
    current /= element;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(current, ec);
    if (!ec && st.type() == fs::file_type::directory) continue;
    if (allow_missing_leaf && current == candidate) return st.type() == fs::file_type::not_found && is_enoent(ec);
    return false;
  }
  return true;
}

bool working_folder_allows_file(const fs::path& file, bool allow_missing) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(file, ec);
  if (fs::exists(st)) return !ec && st.type() == fs::file_type::regular;
  // A missing path below a regular file reports ENOTDIR and is refused.
  return allow_missing && is_enoent(ec);
}

std::string prepare_working_folder_area(const std::string& folder, WorkingFolderArea area, std::string* error) {
  if (error != nullptr) error->clear();
  const fs::path area_path = working_folder_area_path(folder, area);

  const auto fail = [&](const std::string& reason) {
    if (error != nullptr) {
      *error = "ZUVRA cannot use working folder '" + folder + "'. " + reason +
               " Reconnect the drive or select another folder in Settings.";
    }
    return std::string();
  };
  if (area_path.empty()) return fail("An absolute folder path is required.");

  const fs::path work = area_path.parent_path();
  const fs::path chosen = work.parent_path();
  SessionState& state = session_state();
  std::lock_guard<std::mutex> lock(state.mutex);

  std::error_code ec;
  const fs::file_status chosen_status = fs::status(chosen, ec);
  if (ec) return fail(ec.message());
  if (chosen_status.type() != fs::file_type::directory) return fail("The selected folder does not exist.");

  std::string reason;
  if (!create_work_folder(work, reason)) return fail(reason);
  if (!plain_directory(work)) return fail("The ZUVRA-work directory is not a plain directory.");
  if (!plain_directory(work / kMarkerName)) return fail("The existing ZUVRA-work directory was not created by ZUVRA.");
  if (!make_single_directory(area_path, reason)) return fail(reason);
  if (!verified_working_folder_area(area_path, area)) return fail("The working subfolder is not a plain directory.");
  return area_path.string();
}

}  // namespace dtf
