#pragma once

#include <cstdint>
#include <string>

namespace dtf::platform {

// fsync, repeated while it is interrupted. Returns 0 or the errno.
int fsync_descriptor(int fd);

// Asks the system to start writing the given byte range of a file to its
// device now, without waiting for it, so a later fsync finds the data
// already (or mostly) on the medium. A hint only: it changes neither the
// file nor what fsync guarantees, and a system that cannot do it ignores it.
void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);

// The strongest flush of a file's data and metadata to the device that this
// platform offers. Linux's fsync already asks the device to empty its write
// cache, so this is `fsync_descriptor`; callers that need a full-device
// flush say so by calling this name.
int full_device_flush(int fd);

// Opens `folder` read-only as a folder and fsyncs it, so that the names
// created, renamed or removed in it reach the device. Returns 0 or the errno.
int fsync_folder(const std::string& folder);

// fsync_folder of the folder that holds `path` (the current folder when the
// path names none), so that an entry created or renamed there survives a
// crash. Returns 0 or the errno.
int fsync_parent_folder(const std::string& path);

}  // namespace dtf::platform
