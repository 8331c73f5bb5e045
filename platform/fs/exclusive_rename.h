#pragma once

namespace dtf::platform {

// Gives `from` the name `to` only while no entry of that name exists, in one
// atomic step (renameat2 with RENAME_NOREPLACE). Returns 0, or the errno:
// EEXIST when the name is taken, whatever kind of entry holds it.
int rename_exclusive(const char* from, const char* to);

// Whether an errno of `rename_exclusive` means that the filesystem cannot
// rename exclusively at all, so the caller has to publish another way.
// Linux answers EINVAL for a flag the filesystem does not implement, ENOSYS
// where the call itself is missing (old kernels, some FUSE and network
// filesystems), and a few filesystems answer EOPNOTSUPP.
bool exclusive_rename_unsupported(int error);

}  // namespace dtf::platform
