#pragma once

// The pruning pass of the managed import cache: stale "_tmp" directories,
// extractions that never became ready, and ready extractions whose archives
// were processed or released are removed; directories of archives in use
// are protected. The pass holds the cache's access lock while it works and
// never runs while crash recovery is pending.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace dtf {

struct ManagedImportCachePruneRequest {
  std::set<std::string> protected_fingerprints;
  std::set<std::string> processed_fingerprints;
  std::set<std::string> released_fingerprints;
  std::int32_t tmp_min_age_seconds = 60;  // negative acts as 0
};

struct ManagedImportCachePruneIssue {
  std::string path;
  std::string operation;
  std::int32_t code = 0;
  std::string message;
};

enum class ManagedImportCachePruneStatus : std::uint32_t { completed = 0, deferred = 1, incomplete = 2, cancelled = 3 };

struct ManagedImportCachePruneResult {
  ManagedImportCachePruneStatus status = ManagedImportCachePruneStatus::completed;
  std::int32_t removed_tmp_dirs = 0;
  std::int32_t removed_archive_dirs = 0;
  std::int32_t protected_dirs = 0;
  std::vector<std::string> removed_paths;
  std::string message;
  std::vector<ManagedImportCachePruneIssue> issues;
  bool cancelled = false;
};

using PruneCancelCheck = std::function<bool()>;

ManagedImportCachePruneResult prune_managed_import_cache(const ManagedImportCachePruneRequest& request,
                                                         const PruneCancelCheck& cancelled);
ManagedImportCachePruneResult prune_managed_import_cache_at_root(const std::string& root,
                                                                 const ManagedImportCachePruneRequest& request,
                                                                 const PruneCancelCheck& cancelled);

// The fingerprint of one archive version as the managed import cache names
// it and as pruning matches it: the hot folder's source fingerprint of the
// archive (normalised path, size, last-write seconds) without a content
// signature, so that the processed, released and active fingerprints of the
// hot folder and of the rows (which may carry "|sig:") find the directory.
std::string managed_import_archive_fingerprint(const std::string& path);

}  // namespace dtf
