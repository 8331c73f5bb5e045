#pragma once

// Runs prune passes of the managed import cache in the background, one at a
// time, for the runtime: equal requests are coalesced, the GUI thread's poll
// starts the next one once the archives in use can be listed and collects
// finished ones without blocking, and shutdown cancels and waits.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/zip_cache/cache_pruning.h"

namespace dtf {

struct ManagedImportCachePruneIntent {
  std::string root;  // empty: the cache root at the time of the pass
  std::set<std::string> released_fingerprints;
  std::int32_t tmp_min_age_seconds = 60;
  std::string context;
  bool notify_user = false;
};

bool same_intent(const ManagedImportCachePruneIntent& a, const ManagedImportCachePruneIntent& b);

struct ManagedImportCachePruneCompletion {
  ManagedImportCachePruneIntent intent;
  ManagedImportCachePruneResult result;
};

class ManagedImportCachePruneSession {
 public:
  using PruneFunction = std::function<ManagedImportCachePruneResult(
      const ManagedImportCachePruneIntent&, const std::set<std::string>& protected_fingerprints,
      const std::atomic<bool>& cancel)>;
  // The archives in use right now, or nothing when the intent cannot run yet.
  using CaptureFunction = std::function<std::optional<std::set<std::string>>(const ManagedImportCachePruneIntent&)>;

  // An empty function installs the default pass over the cache root.
  explicit ManagedImportCachePruneSession(PruneFunction prune = {});
  ~ManagedImportCachePruneSession();
  ManagedImportCachePruneSession(const ManagedImportCachePruneSession&) = delete;
  ManagedImportCachePruneSession& operator=(const ManagedImportCachePruneSession&) = delete;

  bool enqueue(ManagedImportCachePruneIntent intent);
  bool pending() const;
  bool active() const;
  bool dispatch_next(const CaptureFunction& capture);
  std::vector<ManagedImportCachePruneCompletion> take_ready();
  void cancel();
  std::vector<ManagedImportCachePruneCompletion> shutdown();

  // Where the default pass takes the archives the hot folder has finished
  // with; empty until the hot folder's processed-source journal is wired.
  static std::function<std::set<std::string>()>& processed_archive_fingerprints();

 private:
  ManagedImportCachePruneCompletion take_active();

  PruneFunction prune_;
  std::vector<ManagedImportCachePruneIntent> queue_;
  std::optional<ManagedImportCachePruneIntent> active_;
  std::future<ManagedImportCachePruneResult> future_;
  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::vector<ManagedImportCachePruneCompletion> ready_;
};

}  // namespace dtf
