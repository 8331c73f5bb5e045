#include "platform/fs/exclusive_rename.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/fs/durable_flush.h"
#include "platform/fs/file_syscalls.h"
#include "platform/fs/metadata_copy.h"

namespace dtf::platform {

namespace {

// A folder that is not empty under the new name is a taken name too.
int taken_as_eexist(int error) { return error == ENOTEMPTY ? EEXIST : error; }

NoReplaceMove ended(NoReplaceMove move, NoReplaceStep step, int error) {
  move.step = step;
  move.error = error;
  return move;
}

// The old name goes once the new one holds the entry; failing to remove it
// loses nothing, so it is only reported.
NoReplaceMove with_old_name_removed(NoReplaceMove move, int from_dir, const char* from) {
  if (file_syscalls().unlinkat(from_dir, from, 0) != 0) move.leftover_error = errno;
  return move;
}

NoReplaceMove look_then_rename(NoReplaceMove move, int from_dir, const char* from, int to_dir, const char* to) {
  const auto& sys = file_syscalls();
  struct stat st {};
  if (sys.fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return ended(move, NoReplaceStep::look_then_rename, EEXIST);
  if (errno != ENOENT) return ended(move, NoReplaceStep::look_then_rename, errno);
  if (sys.renameat(from_dir, from, to_dir, to) != 0) {
    return ended(move, NoReplaceStep::look_then_rename, taken_as_eexist(errno));
  }
  return ended(move, NoReplaceStep::look_then_rename, 0);
}

// The copy is complete (a regular file of the source's size) and on the
// device before the source loses its name; a short copy is taken back, so
// it can never pass for the whole file.
NoReplaceMove copy_then_flush(NoReplaceMove move, int from_dir, const char* from, int to_dir, const char* to) {
  const auto& sys = file_syscalls();
  struct stat source {};
  if (sys.fstatat(from_dir, from, &source, AT_SYMLINK_NOFOLLOW) != 0) return ended(move, NoReplaceStep::inspect, errno);
  if (!S_ISREG(source.st_mode)) return ended(move, NoReplaceStep::inspect, EINVAL);

  if (const int error = copy_file_exclusive_at(from_dir, from, to_dir, to); error != 0) {
    return ended(move, NoReplaceStep::copy, error);
  }

  struct stat copy {};
  if (sys.fstatat(to_dir, to, &copy, AT_SYMLINK_NOFOLLOW) != 0) return ended(move, NoReplaceStep::verify, errno);
  if (!S_ISREG(copy.st_mode) || copy.st_size != source.st_size) {
    if (S_ISREG(copy.st_mode)) sys.unlinkat(to_dir, to, 0);
    return ended(move, NoReplaceStep::verify, EIO);
  }

  const int fd = sys.openat(to_dir, to, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return ended(move, NoReplaceStep::open_copy, errno);
  if (const int error = fsync_descriptor(fd); error != 0) {
    sys.close(fd);
    return ended(move, NoReplaceStep::flush_copy, error);
  }
  if (sys.close(fd) != 0) return ended(move, NoReplaceStep::close_copy, errno);
  return with_old_name_removed(ended(move, NoReplaceStep::copy, 0), from_dir, from);
}

}  // namespace

int rename_exclusive_at(int from_dir, const char* from, int to_dir, const char* to) {
  if (file_syscalls().rename_noreplace(from_dir, from, to_dir, to) == 0) return 0;
  return errno;
}

int rename_exclusive(const char* from, const char* to) { return rename_exclusive_at(AT_FDCWD, from, AT_FDCWD, to); }

bool exclusive_rename_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

NoReplaceMove move_no_replace_at(int from_dir, const char* from, int to_dir, const char* to, NoReplaceEntry entry) {
  NoReplaceMove move;
  const int rename_error = rename_exclusive_at(from_dir, from, to_dir, to);
  if (!exclusive_rename_unsupported(rename_error)) return ended(move, NoReplaceStep::rename, taken_as_eexist(rename_error));
  move.rename_error = rename_error;
  if (entry == NoReplaceEntry::folder) return look_then_rename(move, from_dir, from, to_dir, to);

  if (file_syscalls().link(from_dir, from, to_dir, to) == 0) {
    return with_old_name_removed(ended(move, NoReplaceStep::link, 0), from_dir, from);
  }
  move.link_error = errno;
  if (move.link_error == EEXIST) return ended(move, NoReplaceStep::link, EEXIST);
  return copy_then_flush(move, from_dir, from, to_dir, to);
}

NoReplaceMove move_no_replace(const char* from, const char* to, NoReplaceEntry entry) {
  return move_no_replace_at(AT_FDCWD, from, AT_FDCWD, to, entry);
}

}  // namespace dtf::platform
