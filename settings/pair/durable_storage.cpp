#include "settings/pair/durable_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/files/bounded_read.h"
#include "platform/files/exclusive_file.h"
#include "platform/files/file_ops.h"
#include "platform/files/no_replace_publish.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/exclusive_rename.h"
#include "platform/fs/file_syscalls.h"
#include "platform/fs/metadata_copy.h"

namespace dtf::nesting_storage {

namespace {

constexpr const char* kRegularFilesOnly =
    "Settings recovery requires regular files; links and directories were retained.";
constexpr std::string_view kPrivateDirectoryPrefix = ".zuvra-nesting-";
constexpr int kPrivateDirectoryAttempts = 32;

std::string errno_text(int error) { return "errno " + std::to_string(error); }

fs::path parent_folder(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Opens, flushes and closes; throws `open_message` or `sync_message`
// followed by the errno of the step that failed.
void flush_entry(const fs::path& path, int flags, const char* open_message, const char* sync_message) {
  const auto& sys = platform::file_syscalls();
  const int fd = sys.open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) fail(open_message + native_error());
  const int error = platform::full_device_flush(fd);
  sys.close(fd);
  if (error != 0) fail(sync_message + errno_text(error));
}

FileOpsOptions staging_options() {
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = false;
  return options;
}

}  // namespace

std::string native_error() { return errno_text(errno); }

void fail(const std::string& message) { throw std::runtime_error(message); }

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) fail("Cannot inspect settings recovery entry: " + ec.message());
  return true;
}

void regular(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) fail(kRegularFilesOnly);
}

std::optional<std::string> read_document(const fs::path& path, std::uint64_t cap) {
  if (!entry_exists(path)) return std::nullopt;
  regular(path);
  std::string text;
  const BoundedReadResult read = read_text_file_bounded_utf8_checked(path.string(), cap, text);
  if (read.status != BoundedReadStatus::ok) fail("Cannot read settings recovery file: " + read.message);
  return text;
}

void sync_parent(const fs::path& path) {
  flush_entry(parent_folder(path), O_RDONLY | O_DIRECTORY,
              "Cannot open settings directory for durable sync: ", "Settings directory sync failed: ");
}

void sync_file(const fs::path& path) {
  flush_entry(path, O_RDWR, "Cannot open settings file for durable sync: ", "Settings file sync failed: ");
}

void durable_move(const fs::path& from, const fs::path& to, bool replace) {
  if (replace) {
    if (platform::file_syscalls().rename(from.c_str(), to.c_str()) != 0) {
      fail("Settings file replace failed: " + native_error());
    }
  } else if (const int error = platform::rename_exclusive(from.c_str(), to.c_str()); error != 0) {
    fail("Settings file publish conflicted: " + errno_text(error));
  }
  sync_parent(from);
  sync_parent(to);
}

void durable_write(const fs::path& path, std::string_view text, bool replace) {
  const fs::path staging = fs::path(path.string() + ".next");
  ExclusiveFile file(staging.string());
  std::string error;
  if (file.create(error) != ExclusiveCreateResult::created) fail("Cannot stage durable settings journal: " + error);
  if (!file.write_all(text.data(), text.size(), error) || !file.sync(error) || !file.close(error)) {
    fail("Cannot flush settings journal: " + error);
  }
  sync_file(staging);
  durable_move(staging, path, replace);
  // Only now is the name the target's; until here the destructor removes
  // the staging file, so a failed write leaves no ".next" behind.
  file.release_path();
}

bool create_private_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) {
    if (errno == EEXIST) return false;
    fail("Cannot create private settings recovery directory: " + native_error());
  }
  sync_parent(path);
  return true;
}

fs::path private_directory(const fs::path& parent) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random("/dev/urandom");
  for (int attempt = 0; attempt < kPrivateDirectoryAttempts; ++attempt) {
    std::string name(kPrivateDirectoryPrefix);
    for (int i = 0; i < 32; ++i) name += kHex[random() & 0xFu];
    fs::path path = parent / name;
    if (create_private_directory(path)) return path;
  }
  fail("Cannot reserve private settings recovery directory.");
}

void claim(const fs::path& source, const fs::path& destination, std::string_view expected) {
  regular(source);
  durable_move(source, destination, false);
  bool identical = false;
  try {
    const std::optional<std::string> moved = read_document(destination, kDocumentCapBytes);
    identical = moved.has_value() && *moved == expected;
  } catch (const std::exception&) {
    // Unreadable counts as changed: the file goes back if it can.
  }
  if (identical) {
    sync_file(destination);
    return;
  }
  if (!entry_exists(source)) durable_move(destination, source, false);
  fail("Settings changed during preservation. No replacement was discarded; check the recovery directory.");
}

CandidatePaths candidate_paths(const fs::path& target, const fs::path& staging_name) {
  CandidatePaths paths;
  paths.candidate =
      parent_folder(target) / (staging_name.parent_path().filename().string() + "." + staging_name.filename().string());
  paths.data = fs::path(paths.candidate.string() + "-data");
  paths.clone = fs::path(paths.candidate.string() + "-clone");
  return paths;
}

fs::path prepare_candidate_metadata(const fs::path& previous, const fs::path& prepared, const fs::path& target,
                                    const fs::path& staging_name, const Checkpoint& checkpoint) {
  const auto pass = [&](const char* step) {
    if (checkpoint) checkpoint(step);
  };
  const CandidatePaths paths = candidate_paths(target, staging_name);
  const std::optional<std::string> text = read_document(prepared, kDocumentCapBytes);
  if (!text) fail("Prepared settings content is missing.");

  const FileOpsResult staged =
      fileops_write_text_file_atomic_if_absent_utf8(paths.data.string(), *text, staging_options());
  if (!staged.ok) fail("Cannot prepare ordinary settings publication: " + staged.message);
  sync_file(paths.data);
  sync_parent(paths.data);
  pass("after_metadata_content");

  if (previous.empty()) return paths.data;

  regular(previous);
  // The clone is made under its own name and renamed onto the candidate
  // only when complete: a crash in the middle of the copy must never leave
  // a partial file under the candidate name, which clean-up would refuse
  // as holding neither the old nor the new document.
  if (const int error = platform::copy_file_exclusive(previous.c_str(), paths.clone.c_str()); error != 0) {
    fail("Cannot preserve original settings ACL/xattr/mode: " + errno_text(error));
  }
  sync_file(paths.clone);
  durable_move(paths.clone, paths.candidate, false);
  pass("after_metadata_clone");

  const FileOpsResult merged =
      fileops_replace_file_atomic_utf8(paths.data.string(), paths.candidate.string(), staging_options());
  if (!merged.ok) fail("Cannot preserve ordinary settings metadata during staging: " + merged.message);
  sync_file(paths.candidate);
  sync_parent(paths.candidate);
  pass("after_metadata_merge");
  return paths.candidate;
}

}  // namespace dtf::nesting_storage
