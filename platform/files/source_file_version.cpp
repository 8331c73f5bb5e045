#include "platform/files/source_file_version.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "core/foundation/sha256.h"
#include "platform/fs/exclusive_rename.h"

namespace dtf {

namespace {

constexpr std::size_t kHashChunkBytes = 65536;

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string system_text(int error) { return std::strerror(error); }

void set(std::string* out, const std::string& text) {
  if (out != nullptr) *out = text;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// Owns one descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The file identity of one status record.
bool inspect_stat(const struct stat& st, SourceFileVersion& version, std::string* error) {
  if (!S_ISREG(st.st_mode)) {
    set(error, "Source is not the captured regular file; it was retained.");
    return false;
  }
  version.size_bytes = static_cast<std::uint64_t>(st.st_size);
  version.last_write_unix_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  version.token =
      "posix-v1:" + hex(static_cast<std::uint32_t>(st.st_dev)) + ":" + hex(static_cast<std::uint64_t>(st.st_ino)) +
      ":" + hex(static_cast<std::uint64_t>(st.st_size)) + ":" + hex(static_cast<std::uint64_t>(st.st_mtim.tv_sec)) +
      ":" + hex(static_cast<std::uint64_t>(st.st_mtim.tv_nsec)) + ":" +
      hex(static_cast<std::uint64_t>(st.st_ctim.tv_sec)) + ":" + hex(static_cast<std::uint64_t>(st.st_ctim.tv_nsec));
  return true;
}

// Hashes the open file from its start and appends ":sha256:" and the digest.
bool append_digest(int fd, SourceFileVersion& version, std::string* error, const std::atomic<bool>* cancel) {
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    set(error, "Cannot read source contents; file retained.");
    return false;
  }
  Sha256 digest;
  std::vector<unsigned char> buffer(kHashChunkBytes);
  std::uint64_t total = 0;
  for (;;) {
    if (cancelled(cancel)) {
      set(error, "Source deletion cancelled; file retained.");
      return false;
    }
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      set(error, "Source content read failed; file retained.");
      return false;
    }
    if (got == 0) break;
    digest.update(buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  if (total != version.size_bytes) {
    set(error, "Source size/digest could not be verified; file retained.");
    return false;
  }
  version.token += ":sha256:" + digest.finish_hex();
  return true;
}

bool token_starts_with_identity(const std::string& token, const std::string& identity) {
  const std::string prefix = identity + ":sha256:";
  return token.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool capture_source_file_version(const std::string& path, SourceFileVersion& version, std::string* error) {
  return capture_source_file_version(path, version, error, nullptr);
}

bool capture_source_file_version(const std::string& path, SourceFileVersion& version, std::string* error,
                                 const std::atomic<bool>* cancel) {
  version = SourceFileVersion{};
  set(error, "");
  if (path.empty()) {
    set(error, "Source path is empty.");
    return false;
  }
  try {
    // O_NONBLOCK: a FIFO must not make the capture wait for a writer; the
    // type check refuses it right after.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat before {};
    if (fd.get() < 0 || ::fstat(fd.get(), &before) != 0) {
      set(error, "Cannot capture source ownership: " + system_text(errno));
      return false;
    }
    if (!inspect_stat(before, version, error) || !append_digest(fd.get(), version, error, cancel)) return false;
    struct stat after {};
    SourceFileVersion now;
    if (::fstat(fd.get(), &after) != 0 || !inspect_stat(after, now, nullptr) ||
        !token_starts_with_identity(version.token, now.token)) {
      set(error, "Source changed while capturing ownership; import deferred.");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    set(error, std::string("Cannot capture source ownership: ") + e.what());
    return false;
  }
}

namespace {

struct DirectoryTreeEntry {
  std::string path;
  std::string relative_path;
  bool is_directory = false;
};

std::string folder_identity(const struct stat& st) {
  return "posix-dir-v1:" + hex(static_cast<std::uint32_t>(st.st_dev)) + ":" +
         hex(static_cast<std::uint64_t>(st.st_ino)) + ":" + hex(static_cast<std::uint64_t>(st.st_mtim.tv_sec)) + ":" +
         hex(static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
}

// The identity of one entry, opened without following a final link (and,
// for a folder, only as a directory), so the type is proven by the open
// itself. A file gets its identity without a digest.
bool capture_native_entry_version(const std::string& path, bool expect_folder, SourceFileVersion& version,
                                  std::string* error) {
  version = SourceFileVersion{};
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (expect_folder ? O_DIRECTORY : 0);
  Fd fd(::open(path.c_str(), flags));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    set(error, "Cannot inspect directory source ownership: " + system_text(errno));
    return false;
  }
  if (expect_folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    set(error, "Directory source entry type changed while ownership was captured; import deferred.");
    return false;
  }
  if (expect_folder) {
    version.token = folder_identity(st);
    version.last_write_unix_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return true;
  }
  return inspect_stat(st, version, error);
}

// Every entry below the root in byte order of its relative path; links and
// special entries refuse the folder before anything is read through them.
bool enumerate_directory_tree(const std::string& root, std::vector<DirectoryTreeEntry>& entries, std::string* error) {
  namespace fs = std::filesystem;
  entries.clear();
  SourceFileVersion root_version;
  if (!capture_native_entry_version(root, true, root_version, error)) return false;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) {
    set(error, "Cannot enumerate directory source: " + ec.message());
    return false;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) {
      set(error, "Cannot inspect directory source entry: " + ec.message());
      return false;
    }
    if (fs::is_symlink(status)) {
      set(error, "Directory source contains a link; it was retained: " + entry.string());
      return false;
    }
    const std::string relative = entry.lexically_relative(root).generic_string();
    if (relative.empty() || relative == "." || relative == ".." || relative.rfind("../", 0) == 0) {
      set(error, "Directory source contains an invalid relative path; it was retained.");
      return false;
    }
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
      set(error, "Directory source contains an unsupported special entry; it was retained: " + entry.string());
      return false;
    }
    const bool is_directory = fs::is_directory(status);
    SourceFileVersion identity;
    if (!capture_native_entry_version(entry.string(), is_directory, identity, error)) return false;
    entries.push_back(DirectoryTreeEntry{entry.string(), relative, is_directory});
  }
  if (ec) {
    set(error, "Cannot enumerate directory source: " + ec.message());
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const DirectoryTreeEntry& a, const DirectoryTreeEntry& b) {
    return a.relative_path < b.relative_path;
  });
  return true;
}

// One item of the tree digest: its length as 8 little-endian bytes, then
// its bytes, so that no two different item sequences hash alike.
void feed_item(Sha256& digest, const std::string& item) {
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(item.size()) >> (8 * i));
  digest.update(length, sizeof length);
  if (!item.empty()) digest.update(item.data(), item.size());
}

bool capture_directory_version(const std::string& path, SourceFileVersion& version, std::string* error,
                               const std::atomic<bool>* cancel) {
  namespace fs = std::filesystem;
  constexpr const char* kCancelled = "Source directory ownership capture cancelled; directory retained.";
  constexpr const char* kChanged = "Directory source changed while ownership was captured; import deferred.";
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  const std::string root = (ec ? fs::path(path) : absolute).lexically_normal().string();

  SourceFileVersion root_identity;
  if (!capture_native_entry_version(root, true, root_identity, error)) return false;
  std::vector<DirectoryTreeEntry> first;
  if (!enumerate_directory_tree(root, first, error)) return false;

  Sha256 digest;
  feed_item(digest, "zuvra-directory-source-v1");
  feed_item(digest, root_identity.token);
  std::vector<std::string> tokens;
  tokens.reserve(first.size());
  std::uint64_t total = 0;
  std::int64_t latest = root_identity.last_write_unix_seconds;
  for (const DirectoryTreeEntry& entry : first) {
    if (cancelled(cancel)) {
      set(error, kCancelled);
      return false;
    }
    SourceFileVersion entry_version;
    const bool captured = entry.is_directory ? capture_native_entry_version(entry.path, true, entry_version, error)
                                             : capture_source_file_version(entry.path, entry_version, error, cancel);
    if (!captured) return false;
    latest = std::max(latest, entry_version.last_write_unix_seconds);
    if (!entry.is_directory) {
      if (entry_version.size_bytes > std::numeric_limits<std::uint64_t>::max() - total) {
        set(error, "Directory source size overflow; directory retained.");
        return false;
      }
      total += entry_version.size_bytes;
    }
    feed_item(digest, entry.relative_path);
    feed_item(digest, entry.is_directory ? "directory" : "file");
    feed_item(digest, entry_version.token);
    tokens.push_back(entry_version.token);
  }

  // Pass two: the same tree, the same objects. Files are not hashed again;
  // their identities (which include size and both timestamps) must still
  // match the identity the hash was taken under.
  std::vector<DirectoryTreeEntry> second;
  if (!enumerate_directory_tree(root, second, error)) return false;
  SourceFileVersion root_again;
  if (!capture_native_entry_version(root, true, root_again, nullptr) || root_again.token != root_identity.token ||
      second.size() != first.size()) {
    set(error, kChanged);
    return false;
  }
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (second[i].relative_path != first[i].relative_path || second[i].is_directory != first[i].is_directory) {
      set(error, kChanged);
      return false;
    }
    SourceFileVersion now;
    if (!capture_native_entry_version(second[i].path, second[i].is_directory, now, error)) return false;
    const bool same = second[i].is_directory ? now.token == tokens[i] : token_starts_with_identity(tokens[i], now.token);
    if (!same) {
      set(error, kChanged);
      return false;
    }
  }
  version.token = "directory-v1:" + root_identity.token + ":tree-sha256:" + digest.finish_hex();
  version.size_bytes = total;
  version.last_write_unix_seconds = latest;
  return true;
}

}  // namespace

bool capture_source_directory_version(const std::string& path, SourceFileVersion& version, std::string* error,
                                      const std::atomic<bool>* cancel) {
  version = SourceFileVersion{};
  set(error, "");
  if (path.empty()) {
    set(error, "Source directory path is empty.");
    return false;
  }
  if (cancelled(cancel)) {
    set(error, "Source directory ownership capture cancelled; directory retained.");
    return false;
  }
  try {
    SourceFileVersion captured;
    if (!capture_directory_version(path, captured, error, cancel)) return false;
    version = std::move(captured);
    return true;
  } catch (const std::exception& e) {
    set(error, std::string("Cannot capture directory source ownership: ") + e.what());
  } catch (...) {
    set(error, "Cannot capture directory source ownership: unknown error.");
  }
  return false;
}

bool remove_source_file_version(const std::string& path, const std::string& expected_token, std::string* reason,
                                const std::function<void()>& before_claim, const std::function<void()>& after_claim,
                                const std::atomic<bool>* cancel) {
  namespace fs = std::filesystem;
  set(reason, "");
  if (path.empty()) {
    set(reason, "Source path is empty; no file was deleted.");
    return false;
  }
  if (cancelled(cancel)) {
    set(reason, "Source deletion cancelled; file retained.");
    return false;
  }
  bool claimed = false;
  Fd parent;
  Fd claim_dir;
  Fd file;
  std::string name;
  fs::path claim_path;
  struct stat opened {};

  // Puts the claimed file back under its name, never over another file.
  const auto restore = [&](const std::string& why) {
    if (platform::move_no_replace_at(claim_dir.get(), "source", parent.get(), name.c_str(),
                                     platform::NoReplaceEntry::file)
            .error == 0) {
      ::rmdir(claim_path.c_str());
      set(reason, why + " The current file was restored without overwriting another file.");
    } else {
      set(reason, why + " No file was deleted. Captured file preserved at: " + (claim_path / "source").string());
    }
    return false;
  };

  try {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    name = absolute.filename().string();
    const fs::path parent_path = absolute.parent_path();

    parent.reset(::open(parent_path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    if (parent.get() < 0) {
      if (errno == ENOENT) return true;
      set(reason, "Source parent could not be opened; file retained. " + system_text(errno));
      return false;
    }
    file.reset(::openat(parent.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0) {
      if (errno == ENOENT) return true;
      set(reason, "Source could not be opened; file retained. " + system_text(errno));
      return false;
    }
    if (::fstat(file.get(), &opened) != 0) {
      set(reason, "Source identity could not be read; file retained. " + system_text(errno));
      return false;
    }
    SourceFileVersion current;
    if (!inspect_stat(opened, current, reason)) return false;
    if (expected_token.empty()) {
      set(reason,
          "This saved job has no native source ownership record. File retained; remove it manually if no "
          "longer needed.");
      return false;
    }
    if (!token_starts_with_identity(expected_token, current.token)) {
      set(reason,
          "Source changed since import. The current file was retained; this job cannot delete another "
          "version.");
      return false;
    }

    std::string claim_template = (parent_path / ".zuvra-source-finalize-XXXXXX").string();
    if (::mkdtemp(claim_template.data()) == nullptr) {
      set(reason, "Cannot claim source safely; file retained. " + system_text(errno));
      return false;
    }
    claim_path = claim_template;
    claim_dir.reset(::open(claim_path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW));
    if (claim_dir.get() < 0) {
      const int error = errno;
      ::rmdir(claim_path.c_str());
      set(reason, "Cannot open source claim directory; file retained. " + system_text(error));
      return false;
    }
    if (before_claim) before_claim();
    if (::renameat(parent.get(), name.c_str(), claim_dir.get(), "source") != 0) {
      const int error = errno;
      ::rmdir(claim_path.c_str());
      if (error == ENOENT) return true;
      set(reason, "Cannot claim source safely; file retained. " + system_text(error));
      return false;
    }
    claimed = true;
    if (after_claim) after_claim();

    struct stat moved {};
    if (::fstatat(claim_dir.get(), "source", &moved, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(moved.st_mode) ||
        moved.st_dev != opened.st_dev || moved.st_ino != opened.st_ino || moved.st_size != opened.st_size ||
        moved.st_mtim.tv_sec != opened.st_mtim.tv_sec || moved.st_mtim.tv_nsec != opened.st_mtim.tv_nsec) {
      return restore("Source changed during finalization.");
    }
    if (!append_digest(file.get(), current, nullptr, cancel) || current.token != expected_token) {
      return restore("Source content changed or could not be verified during finalization.");
    }
    if (cancelled(cancel)) return restore("Source deletion cancelled.");
    if (::unlinkat(claim_dir.get(), "source", 0) != 0) {
      return restore("Source deletion failed: " + system_text(errno));
    }
    ::rmdir(claim_path.c_str());
    return true;
  } catch (const std::exception& e) {
    if (claimed) return restore(std::string("Source finalization stopped: ") + e.what());
    set(reason, std::string("Source finalization failed; verify the source before retrying. ") + e.what());
    return false;
  } catch (...) {
    if (claimed) return restore("Source finalization stopped unexpectedly.");
    set(reason, "Source finalization failed; verify the source before retrying. ");
    return false;
  }
}

namespace {

// A private claim folder inside the open parent: a random name, mode 0700,
// created relative to the parent's descriptor, so that nobody else can
// predict it, enter it or have it resolved through a swapped parent path.
bool make_directory_claim(int parent, std::string& claim_name, std::string* reason) {
  static constexpr char kHex[] = "0123456789abcdef";
  int last_error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[16];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      last_error = errno;
      continue;
    }
    std::string name = ".zuvra-source-finalize-dir-";
    for (const unsigned char byte : random) {
      name += kHex[byte >> 4];
      name += kHex[byte & 0xF];
    }
    if (::mkdirat(parent, name.c_str(), 0700) == 0) {
      claim_name = std::move(name);
      return true;
    }
    last_error = errno;
    if (last_error != EEXIST) break;
  }
  set(reason, "Cannot create a private directory claim; source retained. " + system_text(last_error));
  return false;
}

// A path that reaches `name` through the open folder itself, never through
// the (replaceable) path the folder was opened by.
std::string pinned_path(int folder, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

}  // namespace

bool remove_source_directory_version(const std::string& path, const std::string& expected_token, std::string* reason,
                                     const std::function<void()>& before_claim,
                                     const std::function<void()>& after_claim, const std::atomic<bool>* cancel) {
  namespace fs = std::filesystem;
  set(reason, "");
  if (path.empty()) {
    set(reason, "Source directory path is empty; no directory was deleted.");
    return false;
  }
  if (cancelled(cancel)) {
    set(reason, "Source directory deletion cancelled; directory retained.");
    return false;
  }
  bool claimed = false;
  Fd parent;
  Fd claim;
  std::string name;
  std::string claim_name;
  fs::path reported;

  const auto remove_claim = [&] { ::unlinkat(parent.get(), claim_name.c_str(), AT_REMOVEDIR); };
  // Puts the claimed folder back under its name, never over another entry.
  const auto restore = [&](const std::string& why) {
    if (platform::move_no_replace_at(claim.get(), "source", parent.get(), name.c_str(),
                                     platform::NoReplaceEntry::folder)
            .error == 0) {
      remove_claim();
      set(reason, why + " The current directory was restored without overwriting another source.");
    } else {
      set(reason, why + " No replacement was deleted. Captured directory preserved at: " + reported.string());
    }
    return false;
  };

  try {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    if (absolute.empty() || absolute == absolute.root_path() || absolute.filename().empty()) {
      set(reason, "Unsafe source directory target was rejected; no directory was deleted.");
      return false;
    }
    name = absolute.filename().string();
    parent.reset(::open(absolute.parent_path().c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
    struct stat target {};
    if (parent.get() < 0 || ::fstatat(parent.get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;
      set(reason, "Source directory could not be inspected and was retained. " + system_text(errno));
      return false;
    }
    if (expected_token.empty()) {
      set(reason,
          "This saved job has no native directory ownership record. Directory retained; remove it manually if no "
          "longer needed.");
      return false;
    }
    SourceFileVersion current;
    std::string error;
    if (!capture_source_directory_version(pinned_path(parent.get(), name), current, &error, cancel)) {
      set(reason, error.empty() ? "Source directory ownership could not be verified; directory retained." : error);
      return false;
    }
    if (current.token != expected_token) {
      set(reason,
          "Source directory changed since import. The current directory was retained; this job cannot delete "
          "another version.");
      return false;
    }
    if (!make_directory_claim(parent.get(), claim_name, reason)) return false;
    reported = absolute.parent_path() / claim_name / "source";
    claim.reset(::openat(parent.get(), claim_name.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW));
    if (claim.get() < 0) {
      set(reason, "Cannot create a private directory claim; source retained.");
      return false;
    }
    if (before_claim) before_claim();
    if (cancelled(cancel)) {
      remove_claim();
      set(reason, "Source directory deletion cancelled; directory retained.");
      return false;
    }
    if (::renameat(parent.get(), name.c_str(), claim.get(), "source") != 0) {
      const int rename_error = errno;
      remove_claim();
      if (rename_error == ENOENT) return true;
      set(reason, "Cannot claim source directory safely; directory retained. " + system_text(rename_error));
      return false;
    }
    claimed = true;
    if (after_claim) after_claim();
    const std::string inside = pinned_path(claim.get(), "source");
    SourceFileVersion moved;
    error.clear();
    if (!capture_source_directory_version(inside, moved, &error, cancel) || moved.token != expected_token) {
      return restore("Source directory changed or could not be verified during finalization." +
                     (error.empty() ? std::string() : " " + error));
    }
    if (cancelled(cancel)) return restore("Source directory deletion cancelled.");
    std::error_code removal;
    fs::remove_all(inside, removal);
    std::error_code probe;
    if (!removal && !fs::exists(fs::symlink_status(inside, probe))) {
      remove_claim();
      return true;
    }
    set(reason, "Verified source directory was claimed, but cleanup did not finish. Remaining data is preserved at: " +
                    reported.string() + (removal ? " (" + removal.message() + ")" : std::string()));
    return false;
  } catch (const std::exception& e) {
    if (claimed) return restore(std::string("Source directory finalization stopped: ") + e.what());
    set(reason, std::string("Source directory finalization failed; verify the source before retrying. ") + e.what());
    return false;
  } catch (...) {
    if (claimed) return restore("Source directory finalization stopped unexpectedly.");
    set(reason, "Source directory finalization failed unexpectedly; verify the source before retrying.");
    return false;
  }
}

bool capture_open_source_read_generation(std::FILE* stream, std::string& generation, std::string* error) {
  generation.clear();
  set(error, "");
  if (stream == nullptr) {
    set(error, "Cannot identify a closed source.");
    return false;
  }
  struct stat st {};
  if (::fstat(::fileno(stream), &st) != 0) {
    set(error, system_text(errno));
    return false;
  }
  SourceFileVersion version;
  if (!inspect_stat(st, version, error)) return false;
  generation = std::move(version.token);
  return true;
}

}  // namespace dtf
