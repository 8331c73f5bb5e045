#pragma once

// The only way into the managed ZIP cache under one root. Constructing an
// access takes the root's exclusive locks in this process and across
// processes (never waiting: a held root fails at once); while it lives
// nobody else extracts into, recovers or prunes that root. It tells whether
// crash recovery is pending, creates the one extraction stage, and
// recovers an interrupted extraction from its journal.

#include <memory>
#include <string>

#include "runtime/zip_cache/managed_zip_proof.h"

namespace dtf {

namespace managed_zip {
struct Record;
// Rolls back the extraction the record describes, or completes it when it
// was committed; ends with the phase "cleaned" and the journal retired.
void recover_record(Record& record, const CrashHook& hook);
}  // namespace managed_zip

class ManagedZipCacheAccess {
 public:
  explicit ManagedZipCacheAccess(const std::string& root);
  ~ManagedZipCacheAccess();
  ManagedZipCacheAccess(const ManagedZipCacheAccess&) = delete;
  ManagedZipCacheAccess& operator=(const ManagedZipCacheAccess&) = delete;

  const std::string& root() const;
  bool recovery_pending() const;
  std::string create_stage(const managed_zip::CrashHook& hook);
  // Empty when the cache is clean; a notice when a committed cache is
  // published and proven but some clean-up could not finish. Throws when
  // recovery cannot proceed.
  std::string recover(const managed_zip::CrashHook& hook);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dtf
