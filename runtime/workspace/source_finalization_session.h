#pragma once

// Deleting the hot-folder sources of removed rows in the background, one at
// a time, and only once the owner's readiness function says nothing uses a
// source any more. Whatever is in doubt is kept and reported as a result.

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/hotfolder_source.h"

namespace dtf {

struct SourceFinalizationRequest {
  HotFolderReadyFile file;
  std::string reason;
  bool archive = false;
  std::set<std::string> consumer_ids;  // rows (and nests) that used the source
};

struct SourceFinalizationReadiness {
  enum class State : std::int32_t { ready = 0, wait = 1, retain = 2 };
  State state = State::ready;
  std::string message;
};

struct SourceFinalizationResult {
  SourceFinalizationRequest request;
  bool deleted = false;
  std::string message;
  bool cancelled_before_start = false;
};

class SourceFinalizationSession {
 public:
  using DeleteRoutine = std::function<bool(const HotFolderReadyFile&, const std::atomic<bool>& cancel, std::string* error)>;
  using Readiness = std::function<SourceFinalizationReadiness(const SourceFinalizationRequest&)>;

  explicit SourceFinalizationSession(DeleteRoutine remove);
  // Waits for a running worker (it has been asked to stop by the close drain).
  ~SourceFinalizationSession();
  SourceFinalizationSession(const SourceFinalizationSession&) = delete;
  SourceFinalizationSession& operator=(const SourceFinalizationSession&) = delete;

  // Normalized path, source path and native version, one per line.
  static std::string request_key(const SourceFinalizationRequest& request);
  // False when the same source is already in the session.
  bool enqueue(SourceFinalizationRequest request);
  // Hands out finished results and starts the next ready request; never blocks.
  std::vector<SourceFinalizationResult> poll(const Readiness& readiness);
  // Waits for the running worker and collects its result.
  SourceFinalizationResult take_active();
  // Closing: no new work; the running deletion is asked to stop and every
  // queued request becomes a cancelled result.
  void begin_close_drain();
  // Teardown: the close drain, then the running worker's result (waited for)
  // and every result not yet handed out.
  std::vector<SourceFinalizationResult> shutdown();

  bool busy() const { return active_.has_value() || !queue_.empty() || !results_.empty(); }
  bool closing() const { return closing_; }

 private:
  void start_worker(std::vector<SourceFinalizationResult>& out);

  DeleteRoutine remove_;
  std::deque<SourceFinalizationRequest> queue_;
  std::vector<SourceFinalizationResult> results_;
  bool closing_ = false;
  std::optional<SourceFinalizationRequest> active_;
  std::future<SourceFinalizationResult> worker_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::set<std::string> keys_;
};

}  // namespace dtf
