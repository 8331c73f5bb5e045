#pragma once

#include <fcntl.h>

namespace dtf::platform {

// Gives `from` the name `to` only while no entry of that name exists, in one
// atomic step (renameat2 with RENAME_NOREPLACE; each name relative to an open
// folder or AT_FDCWD). Returns 0, or the errno: EEXIST when the name is taken,
// whatever kind of entry holds it. This is the one exclusive rename of the
// program; `move_no_replace` adds the fallbacks.
int rename_exclusive_at(int from_dir, const char* from, int to_dir, const char* to);
int rename_exclusive(const char* from, const char* to);

// Whether an errno of `rename_exclusive` means that the filesystem cannot
// rename exclusively at all, so the caller has to publish another way.
// Linux answers EINVAL for a flag the filesystem does not implement, ENOSYS
// where the call itself is missing (old kernels, some FUSE and network
// filesystems), and a few filesystems answer EOPNOTSUPP.
bool exclusive_rename_unsupported(int error);

// What is moved decides the way around a filesystem that cannot rename
// exclusively.
enum class NoReplaceEntry {
  // A hard link (atomic, and refused on a taken name just like the rename)
  // and the removal of the old name; where hard links are missing as well
  // (FAT, some network mounts), an exclusive copy with the file's data, ACL,
  // extended attributes, mode and times, checked and flushed before the old
  // name goes.
  file,
  // Folders cannot be linked or copied in one step: look whether the name is
  // free, then rename. Another process can take the name in between; callers
  // close that window within the process with a lock of their own.
  folder,
};

// The step a `move_no_replace` ended at: the one that gave the new name, or
// the one that failed.
enum class NoReplaceStep {
  rename,            // the exclusive rename
  link,              // file: the hard link
  inspect,           // file: the source is not a regular file, or cannot be examined, so it is not copied
  copy,              // file: the exclusive copy
  verify,            // file: the copy under the new name is not the whole file (and was taken back)
  open_copy,         // file: the copy could not be opened to flush it
  flush_copy,        // file: the copy could not be flushed
  close_copy,        // file: closing the flushed copy failed
  look_then_rename,  // folder: the look at the new name and the plain rename
};

struct NoReplaceMove {
  // 0 once the new name holds the entry; EEXIST when the name was taken (the
  // entry keeps its old name); otherwise the errno of `step`.
  int error = 0;
  NoReplaceStep step = NoReplaceStep::rename;
  // Why the exclusive rename could not be used, when a fallback ran.
  int rename_error = 0;
  // Why the hard link could not be made, when the copy ran.
  int link_error = 0;
  // The entry holds the new name, but its old name could not be removed.
  int leftover_error = 0;
};

// Moves `from` to `to` without ever replacing an entry of that name: the
// exclusive rename, and where the filesystem cannot do it
// (`exclusive_rename_unsupported`), the fallback of `entry`. Nothing that a
// failed fallback made is left under the new name.
NoReplaceMove move_no_replace_at(int from_dir, const char* from, int to_dir, const char* to, NoReplaceEntry entry);
NoReplaceMove move_no_replace(const char* from, const char* to, NoReplaceEntry entry);

}  // namespace dtf::platform
