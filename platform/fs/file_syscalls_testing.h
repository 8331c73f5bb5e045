#pragma once

#include "platform/fs/file_syscalls.h"

namespace dtf::platform {

// Installs `table` as the table in force (nullptr restores the real calls).
// For tests only: the caller keeps the table alive while it is installed and
// installs it while no file operation runs on another thread.
void set_file_syscalls_for_testing(const FileSyscalls* table);

// A copy of the real table that is in force for the lifetime of the object;
// a test changes the entries it needs before it calls the code under test.
class ScopedFileSyscalls {
 public:
  ScopedFileSyscalls() : table_(real_file_syscalls()) { set_file_syscalls_for_testing(&table_); }
  ~ScopedFileSyscalls() { set_file_syscalls_for_testing(nullptr); }
  ScopedFileSyscalls(const ScopedFileSyscalls&) = delete;
  ScopedFileSyscalls& operator=(const ScopedFileSyscalls&) = delete;

  FileSyscalls* operator->() { return &table_; }
  FileSyscalls& table() { return table_; }

 private:
  FileSyscalls table_;
};

}  // namespace dtf::platform
