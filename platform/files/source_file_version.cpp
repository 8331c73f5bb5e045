#include "platform/files/source_file_version.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    if (!inspect_stat(before, version, error) || !append_digest(fd.get(), version, error, nullptr)) return false;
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
