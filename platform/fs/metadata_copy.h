#pragma once

namespace dtf::platform {

// Copies the access-control list and every extended attribute of one open
// file onto another (no data, no permission bits). POSIX ACLs are the
// system.posix_acl_* attributes, so they travel with the rest. A filesystem
// without extended attributes, or a namespace this process may not read or
// write (trusted.*, security.* without privilege), is skipped: ENOTSUP and
// EPERM are not failures. Returns 0 or the errno of the first real failure.
int copy_acl_and_xattrs(int from_fd, int to_fd);

// Copies the regular file `from` to the new name `to` with its data, ACL,
// extended attributes, permission bits (mode & 07777) and access and
// modification times. `to` is created exclusively and neither path is
// followed when it is a symbolic link. On failure a `to` that this call
// created is removed again, so no partial copy is left under the name.
// Returns 0 or the errno (EEXIST when `to` exists; EINVAL when `from` is
// not a regular file).
int copy_file_exclusive(const char* from, const char* to);
// The same with each name relative to an open folder (or AT_FDCWD).
int copy_file_exclusive_at(int from_dir, const char* from, int to_dir, const char* to);

}  // namespace dtf::platform
