#include "runtime/zip_cache/cache_prune_session.h"

#include <chrono>
#include <thread>

#include "runtime/zip_cache/cache_location.h"

namespace dtf {

namespace {

ManagedImportCachePruneResult failure(const ManagedImportCachePruneIntent& intent, const std::string& operation,
                                      const std::string& text) {
  ManagedImportCachePruneResult result;
  result.status = ManagedImportCachePruneStatus::incomplete;
  result.issues.push_back({intent.root, operation, 0, text});
  return result;
}

ManagedImportCachePruneResult cancellation() {
  ManagedImportCachePruneResult result;
  result.status = ManagedImportCachePruneStatus::cancelled;
  result.cancelled = true;
  return result;
}

ManagedImportCachePruneResult default_prune(const ManagedImportCachePruneIntent& intent,
                                            const std::set<std::string>& protected_fingerprints,
                                            const std::atomic<bool>& cancel) {
  if (cancel.load()) return cancellation();
  const std::string root = intent.root.empty() ? managed_import_cache_root() : intent.root;
  if (root.empty()) {
    return failure(intent, "resolve_cache_root",
                   "The managed ZIP cache location is unavailable; this cleanup attempt did not remove any files.");
  }
  ManagedImportCachePruneRequest request;
  request.protected_fingerprints = protected_fingerprints;
  if (const auto& processed = ManagedImportCachePruneSession::processed_archive_fingerprints()) {
    request.processed_fingerprints = processed();
  }
  request.released_fingerprints = intent.released_fingerprints;
  request.tmp_min_age_seconds = intent.tmp_min_age_seconds;
  return prune_managed_import_cache_at_root(root, request, [&cancel] { return cancel.load(); });
}

}  // namespace

bool same_intent(const ManagedImportCachePruneIntent& a, const ManagedImportCachePruneIntent& b) {
  return a.root == b.root && a.released_fingerprints == b.released_fingerprints &&
         a.tmp_min_age_seconds == b.tmp_min_age_seconds && a.context == b.context && a.notify_user == b.notify_user;
}

std::function<std::set<std::string>()>& ManagedImportCachePruneSession::processed_archive_fingerprints() {
  static std::function<std::set<std::string>()> source;
  return source;
}

ManagedImportCachePruneSession::ManagedImportCachePruneSession(PruneFunction prune)
    : prune_(prune ? std::move(prune) : PruneFunction(default_prune)) {}

ManagedImportCachePruneSession::~ManagedImportCachePruneSession() { shutdown(); }

bool ManagedImportCachePruneSession::enqueue(ManagedImportCachePruneIntent intent) {
  if (active_ && same_intent(*active_, intent)) return false;
  for (const ManagedImportCachePruneIntent& queued : queue_) {
    if (same_intent(queued, intent)) return false;
  }
  queue_.push_back(std::move(intent));
  return true;
}

bool ManagedImportCachePruneSession::pending() const { return active_.has_value() || !queue_.empty() || !ready_.empty(); }

bool ManagedImportCachePruneSession::active() const { return active_.has_value(); }

bool ManagedImportCachePruneSession::dispatch_next(const CaptureFunction& capture) {
  if (active_ || queue_.empty() || !capture) return false;
  std::optional<std::set<std::string>> in_use;
  try {
    in_use = capture(queue_.front());
  } catch (const std::exception& e) {
    ready_.push_back({queue_.front(), failure(queue_.front(), "capture_active_sources", e.what())});
    queue_.erase(queue_.begin());
    return false;
  } catch (...) {
    ready_.push_back(
        {queue_.front(), failure(queue_.front(), "capture_active_sources", "Active cache sources could not be checked.")});
    queue_.erase(queue_.begin());
    return false;
  }
  if (!in_use) return false;
  active_ = queue_.front();
  queue_.erase(queue_.begin());
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  try {
    std::packaged_task<ManagedImportCachePruneResult()> task(
        [intent = *active_, in_use = std::move(*in_use), prune = prune_, cancel = cancel_]() {
          try {
            if (!prune) throw std::bad_function_call();
            return prune(intent, in_use, *cancel);
          } catch (const std::exception& e) {
            return failure(intent, "cleanup_worker", e.what());
          } catch (...) {
            return failure(intent, "cleanup_worker", "Cache cleanup stopped unexpectedly.");
          }
        });
    future_ = task.get_future();
    worker_ = std::thread(std::move(task));
  } catch (const std::exception& e) {
    ready_.push_back({*active_, failure(*active_, "start_cleanup_worker", e.what())});
    active_.reset();
    cancel_.reset();
    return false;
  }
  return true;
}

ManagedImportCachePruneCompletion ManagedImportCachePruneSession::take_active() {
  ManagedImportCachePruneCompletion completion{*active_, {}};
  try {
    completion.result = future_.get();
  } catch (const std::exception& e) {
    completion.result = failure(*active_, "read_cleanup_result", e.what());
  } catch (...) {
    completion.result = failure(*active_, "read_cleanup_result", "Cache cleanup result could not be read.");
  }
  if (worker_.joinable()) worker_.join();
  active_.reset();
  cancel_.reset();
  future_ = {};
  return completion;
}

std::vector<ManagedImportCachePruneCompletion> ManagedImportCachePruneSession::take_ready() {
  if (active_ && future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    ready_.push_back(take_active());
  }
  std::vector<ManagedImportCachePruneCompletion> out;
  out.swap(ready_);
  return out;
}

void ManagedImportCachePruneSession::cancel() {
  if (cancel_) cancel_->store(true);
  for (ManagedImportCachePruneIntent& intent : queue_) ready_.push_back({std::move(intent), cancellation()});
  queue_.clear();
}

std::vector<ManagedImportCachePruneCompletion> ManagedImportCachePruneSession::shutdown() {
  cancel();
  if (active_ && future_.valid()) ready_.push_back(take_active());
  return take_ready();
}

}  // namespace dtf
