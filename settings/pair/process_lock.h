#pragma once

#include <filesystem>

namespace dtf::nesting_storage {

// The per-user inter-process lock of one settings folder: an exclusive
// flock on "<device>.<inode>.lock" inside the private folder
// "zuvra-nesting-locks-<euid>" of the per-user temporary folder. Keyed by
// device and inode, so every spelling of the folder shares one lock. Held
// from construction to destruction; the lock file is never removed.
//
// flock belongs to the open file description, so a second ProcessLock of
// the same folder conflicts even inside one process: nested users on one
// thread share one object (see the pair access), and acquisition never
// waits.
class ProcessLock {
 public:
  // Throws std::runtime_error when the folder cannot be identified, the
  // lock folder or file is not private to this user, or the lock is held.
  explicit ProcessLock(const std::filesystem::path& folder);
  ~ProcessLock();
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace dtf::nesting_storage
