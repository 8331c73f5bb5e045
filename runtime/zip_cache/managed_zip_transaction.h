#pragma once

// The extraction of one archive into the managed import cache as a
// crash-safe transaction: every directory and file the extraction creates
// in the stage is recorded in the journal before a byte of content is
// written, the stage is proven before every use, and publication under the
// final "zip_" name runs through journal phases, so that recovery can
// finish or undo an interrupted transaction from the journal alone.

#include <memory>
#include <string>
#include <vector>

#include "runtime/zip_cache/managed_zip_proof.h"

namespace dtf {

class ExclusiveFile;
class ManagedZipCacheAccess;

class ManagedZipTransaction {
 public:
  struct Impl;

  // The stage must exist (ManagedZipCacheAccess::create_stage); writes the
  // journal header.
  ManagedZipTransaction(ManagedZipCacheAccess& access, const std::string& stage, const std::string& final_directory,
                        managed_zip::CrashHook hook);
  ~ManagedZipTransaction();
  ManagedZipTransaction(const ManagedZipTransaction&) = delete;
  ManagedZipTransaction& operator=(const ManagedZipTransaction&) = delete;

  // An object the caller has just created inside the stage; a file passes
  // its open file object, a directory null.
  void created(const std::string& path, bool directory, const ExclusiveFile* file);
  // Files just created exclusively (still empty), recorded in batches.
  void created_files(const std::vector<const ExclusiveFile*>& files);
  void validate_directory(const std::string& directory) const;
  void validate_output(const ExclusiveFile& file) const;
  void write_ready(const std::string& content);
  // Empty on complete success; otherwise the failure of a clean-up step
  // after the commit (the cache is published and usable).
  std::string publish();
  void abandon();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace dtf
