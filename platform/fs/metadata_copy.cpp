#include "platform/fs/metadata_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/fs/file_syscalls.h"

namespace dtf::platform {

namespace {

bool tolerated(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM; }

// The attribute names of `fd` ("a\0b\0"), or an errno. The list can grow
// between the size query and the fetch (ERANGE): ask again.
int list_xattrs(int fd, std::vector<char>* names) {
  const auto& sys = file_syscalls();
  for (;;) {
    const ssize_t size = sys.flistxattr(fd, nullptr, 0);
    if (size < 0) return errno;
    names->resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = sys.flistxattr(fd, names->data(), names->size());
    if (got >= 0) {
      names->resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

int get_xattr(int fd, const char* name, std::vector<char>* value) {
  const auto& sys = file_syscalls();
  for (;;) {
    const ssize_t size = sys.fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return errno;
    value->resize(static_cast<std::size_t>(size));
    if (size == 0) return 0;
    const ssize_t got = sys.fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

}  // namespace

int copy_acl_and_xattrs(int from_fd, int to_fd) {
  const auto& sys = file_syscalls();
  std::vector<char> names;
  if (const int error = list_xattrs(from_fd, &names); error != 0) return tolerated(error) ? 0 : error;
  if (names.empty()) return 0;

  // A default ACL exists only on folders; it means nothing on a file and
  // Linux refuses to set it there.
  struct stat to_st {};
  if (sys.fstat(to_fd, &to_st) != 0) return errno;
  const bool to_is_folder = S_ISDIR(to_st.st_mode);

  std::vector<char> value;
  std::size_t pos = 0;
  while (pos < names.size()) {
    const char* name = names.data() + pos;
    const std::size_t len = strnlen(name, names.size() - pos);
    pos += len + 1;
    if (len == 0) continue;
    if (!to_is_folder && std::string_view(name, len) == "system.posix_acl_default") continue;
    if (const int error = get_xattr(from_fd, name, &value); error != 0) {
      // Removed since it was listed, or unreadable to us: nothing to copy.
      if (error == ENODATA || tolerated(error)) continue;
      return error;
    }
    if (sys.fsetxattr(to_fd, name, value.data(), value.size(), 0) != 0) {
      const int error = errno;
      if (tolerated(error)) continue;
      return error;
    }
  }
  return 0;
}

int copy_file_exclusive(const char* from, const char* to) {
  return copy_file_exclusive_at(AT_FDCWD, from, AT_FDCWD, to);
}

int copy_file_exclusive_at(int from_dir, const char* from, int to_dir, const char* to) {
  const auto& sys = file_syscalls();
  const int src = sys.openat(from_dir, from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (src < 0) return errno;
  int dst = -1;
  bool created = false;
  const auto finish = [&](int error) {
    if (dst >= 0) sys.close(dst);
    sys.close(src);
    if (error != 0 && created) sys.unlinkat(to_dir, to, 0);
    return error;
  };

  struct stat st {};
  if (sys.fstat(src, &st) != 0) return finish(errno);
  if (!S_ISREG(st.st_mode)) return finish(EINVAL);

  dst = sys.openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (dst < 0) return finish(errno);
  created = true;

  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t got = sys.read(src, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return finish(errno);
    }
    if (got == 0) break;
    if (const int error = write_fully(dst, buffer.data(), static_cast<std::size_t>(got)); error != 0) {
      return finish(error == kWriteMadeNoProgress ? EIO : error);
    }
  }

  if (const int error = copy_acl_and_xattrs(src, dst); error != 0) return finish(error);
  // Filesystems that make this fallback necessary (FAT, some network
  // mounts) often cannot hold permission bits or times at all; the data is
  // what the copy must keep.
  if (sys.fchmod(dst, st.st_mode & 07777) != 0 && !tolerated(errno)) return finish(errno);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (sys.futimens(dst, times) != 0 && !tolerated(errno)) return finish(errno);

  const int closing = dst;
  dst = -1;
  if (sys.close(closing) != 0) return finish(errno);
  return finish(0);
}

}  // namespace dtf::platform
