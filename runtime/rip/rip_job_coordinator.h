#pragma once

// Runs RIP jobs on workers, as many at once as their weights allow, and
// hands each finished job back on the GUI thread.
//
// The coordinator holds the jobs that wait for a worker in first-in
// first-out order and starts them, strictly in that order, while fewer run
// than the limit that the heaviest job in sight allows. Each running job has
// a task session: the state shared with its worker (cancel flag, progress,
// status text) and the future of its completion. Every visible effect goes
// through the hooks of `Callbacks`, which the service fills once.
//
// Everything here belongs to the GUI thread except the four shared objects
// of a worker state. A session owns its worker's future, and a future of a
// running job blocks on destruction: no worker outlives its session.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dtf {
struct PreRipPolicyGuardResult;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

template <typename Completion, typename Weight>
class ProductGuiRipJobTaskSession {
 public:
  // What the GUI thread and one worker share; the worker gets copies of the
  // four handles, the session keeps its own.
  struct WorkerState {
    std::shared_ptr<std::atomic<bool>> cancel_requested;
    std::shared_ptr<std::atomic<std::int32_t>> progress_percent;
    std::shared_ptr<std::mutex> message_mutex;
    std::shared_ptr<std::string> message;  // guarded by message_mutex
  };

  struct ProgressSnapshot {
    std::int32_t progress_percent = 0;
    std::string status;
  };

  static WorkerState make_worker_state(std::string initial_message) {
    return WorkerState{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<std::int32_t>>(0),
                       std::make_shared<std::mutex>(), std::make_shared<std::string>(std::move(initial_message))};
  }

  void start(std::uint64_t job, std::string queue, std::string source, std::string label, Weight job_weight,
             WorkerState state, std::future<Completion> future) {
    job_id = job;
    queue_id = std::move(queue);
    source_id = std::move(source);
    title = std::move(label);
    weight = job_weight;
    worker = std::move(state);
    last_progress_bucket = -1;
    last_message.clear();
    result = std::move(future);
  }

  // The worker's progress (atomic) and status text (under its mutex); the
  // fallback percent stands in when the session has no progress handle.
  ProgressSnapshot progress(std::int32_t fallback_percent) const {
    ProgressSnapshot snapshot;
    snapshot.progress_percent =
        worker.progress_percent ? worker.progress_percent->load(std::memory_order_acquire) : fallback_percent;
    if (worker.message_mutex && worker.message) {
      std::lock_guard lock(*worker.message_mutex);
      snapshot.status = *worker.message;
    }
    return snapshot;
  }

  void request_cancel() {
    if (worker.cancel_requested) worker.cancel_requested->store(true);
  }

  bool ready() const {
    return result.valid() && result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Fields in this order on purpose: destruction releases the future first
  // (waiting for a running worker), then the texts and shared handles.
  std::uint64_t job_id = 0;
  std::string queue_id;
  std::string source_id;  // the preparation row the job rips
  std::string title;      // the request's title, or its row id when empty
  Weight weight{};
  WorkerState worker;
  std::int32_t last_progress_bucket = -1;  // owned by the poll: last 5 % step logged
  std::string last_message;                // owned by the poll: last status logged
  std::future<Completion> result;
};

template <typename Request, typename Completion, typename Weight>
class ProductGuiRipJobCoordinator {
 public:
  using TaskSession = ProductGuiRipJobTaskSession<Completion, Weight>;
  using WorkerState = typename TaskSession::WorkerState;
  using ProgressSnapshot = typename TaskSession::ProgressSnapshot;

  struct ProgressRowState {
    bool found = false;
    std::int32_t progress_percent = 0;
    std::string detail;
  };

  // Each hook may be empty and is then skipped (no weight estimate: the
  // request keeps its own; no heaviness test: the default estimate stays; no
  // limit: 1), except `launch_worker`, without which a start throws.
  struct Callbacks {
    // The pre-RIP check stage that precedes queuing; called by the check.
    std::function<void()> on_pre_rip_guard_started;
    std::function<void()> on_pre_rip_guard_reset;
    std::function<void(const PreRipPolicyGuardResult&)> on_pre_rip_guard_result;
    std::function<void(std::uint64_t window, const PreRipPolicyGuardResult&)> on_pre_rip_guard_blocked;
    std::function<void(const PreRipPolicyGuardResult&)> on_pre_rip_update_check_unavailable;
    // A batch that passed the check; false drops the whole batch.
    std::function<bool(std::vector<Request>&)> prepare_guarded_batch;
    std::function<void(bool jobs_still_queued)> batch_queued;
    std::function<Weight(const Request&)> estimate_weight;
    std::function<bool(const Weight& a, const Weight& b)> is_heavier;
    std::function<std::uint32_t(const Weight& heaviest)> max_concurrent_jobs;
    std::function<void(const Request&)> job_queued;
    std::function<void(const Request&)> job_starting;
    std::function<std::future<Completion>(Request, WorkerState)> launch_worker;
    std::function<void(const std::string& title)> job_started;
    std::function<void(std::uint64_t running, std::uint32_t limit)> waiting_for_worker;
    std::function<ProgressRowState(const std::string& queue_id)> progress_row_state;
    std::function<void(const std::string& queue_id, const std::string& title, const ProgressSnapshot&, bool log)>
        progress_changed;
    std::function<void(Completion)> job_completed;
    std::function<void()> queue_changed;
    std::function<void(const Request&)> pending_job_cancelled;
    std::function<void(const std::string& queue_id, bool clear_selected)> running_job_cancel_requested;
    std::function<void(std::uint32_t count)> cancellations_requested;
    // The worker's thread could not be started: the request has left the
    // queue and `job_starting` has marked it running; the hook takes back
    // those changes and reports the reason.
    std::function<void(const Request&, const std::string& reason)> launch_failed;
  };

  ProductGuiRipJobCoordinator() = default;
  ProductGuiRipJobCoordinator(const ProductGuiRipJobCoordinator&) = delete;
  ProductGuiRipJobCoordinator& operator=(const ProductGuiRipJobCoordinator&) = delete;
  // Asks every running worker to stop before their futures are released, so
  // that the join on destruction is short.
  ~ProductGuiRipJobCoordinator() {
    for (auto& [id, session] : running) session.request_cancel();
  }

  void enqueue(Request request) {
    if (callbacks.estimate_weight) request.weight = callbacks.estimate_weight(request);
    if (callbacks.job_queued) callbacks.job_queued(request);
    queue.push_back(std::move(request));
  }

  // Starts queued jobs on free slots, in queue order. Throws
  // std::logic_error "RIP worker launcher is unavailable" when no launcher
  // is installed at the moment a job is to start.
  void drain() {
    Weight heaviest{};
    if (callbacks.is_heavier) {
      for (const Request& request : queue) {
        if (callbacks.is_heavier(request.weight, heaviest)) heaviest = request.weight;
      }
      for (const auto& [id, session] : running) {
        if (callbacks.is_heavier(session.weight, heaviest)) heaviest = session.weight;
      }
    }
    const std::uint32_t limit =
        callbacks.max_concurrent_jobs ? std::max<std::uint32_t>(1, callbacks.max_concurrent_jobs(heaviest)) : 1;
    if (queue.empty()) return;
    while (running.size() < limit) {
      // A job whose queue id still runs waits at the front until that one
      // has been collected, so no session is ever replaced.
      if (running.count(queue.front().queue_id) != 0) break;
      Request request = std::move(queue.front());
      queue.pop_front();
      if (callbacks.job_starting) callbacks.job_starting(request);
      std::string title = request.title.empty() ? request.row_id : request.title;
      WorkerState worker = TaskSession::make_worker_state("Starting RIP...");
      if (!callbacks.launch_worker) throw std::logic_error("RIP worker launcher is unavailable");
      std::future<Completion> future;
      std::string failure;
      try {
        future = callbacks.launch_worker(request, worker);
        if (!future.valid()) failure = "The RIP worker did not start.";
      } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty()) failure = "The RIP worker could not be started.";
      } catch (...) {
        failure = "The RIP worker could not be started.";
      }
      if (!failure.empty()) {
        if (callbacks.launch_failed) callbacks.launch_failed(request, failure);
        if (queue.empty()) return;
        continue;
      }
      TaskSession& session = running[request.queue_id];
      session.start(request.job_id, request.queue_id, request.row_id, title, request.weight, std::move(worker),
                    std::move(future));
      if (callbacks.job_started) callbacks.job_started(title);
      if (queue.empty()) return;
    }
    if (callbacks.waiting_for_worker) callbacks.waiting_for_worker(running.size(), limit);
  }

  // One pass of the GUI thread's poll over the running jobs, in queue-id
  // order: progress in 5 % steps through `progress_changed`, and each
  // finished job's completion through `job_completed` (its session removed
  // first), followed by a drain that fills the freed slot. A worker that
  // ended with an exception comes back as a failed completion. Safe against
  // re-entry from a nested event loop inside a hook. True when anything
  // changed (then `queue_changed` was called).
  bool poll() {
    std::vector<std::string> ids;
    ids.reserve(running.size());
    for (const auto& [id, session] : running) ids.push_back(id);
    bool changed = false;
    for (const std::string& id : ids) {
      auto it = running.find(id);
      if (it == running.end()) continue;
      TaskSession& session = it->second;
      if (callbacks.progress_row_state) {
        const ProgressRowState row = callbacks.progress_row_state(session.queue_id);
        if (row.found) changed = report_progress(session, row) || changed;
      }
      if (!session.ready()) continue;
      std::future<Completion> future = std::move(session.result);
      Completion completion = collect(session, future);
      running.erase(it);
      changed = true;
      if (callbacks.job_completed) callbacks.job_completed(std::move(completion));
      drain();
    }
    if (changed && callbacks.queue_changed) callbacks.queue_changed();
    return changed;
  }

  // Every queued job is dropped (`pending_job_cancelled`, front to back) and
  // every running job asked to stop (`running_job_cancel_requested` with
  // false); running jobs still end through their completions.
  std::pair<bool, std::uint32_t> cancel_all() {
    if (queue.empty() && running.empty()) return {false, 0};
    std::uint32_t count = 0;
    std::deque<Request> dropped = std::move(queue);
    queue.clear();
    for (const Request& request : dropped) {
      if (callbacks.pending_job_cancelled) callbacks.pending_job_cancelled(request);
      ++count;
    }
    for (auto& [id, session] : running) {
      session.request_cancel();
      if (callbacks.running_job_cancel_requested) callbacks.running_job_cancel_requested(id, false);
      ++count;
    }
    return {count != 0, count};
  }

  // Cancels the queued and running jobs whose queue ids are named, then
  // reports the count and starts queued jobs on any freed slots. Returns
  // how many jobs were cancelled.
  std::uint32_t cancel(const std::set<std::string>& queue_ids) {
    std::uint32_t count = 0;
    for (auto it = queue.begin(); it != queue.end();) {
      if (queue_ids.count(it->queue_id) == 0) {
        ++it;
        continue;
      }
      if (callbacks.pending_job_cancelled) callbacks.pending_job_cancelled(*it);
      it = queue.erase(it);
      ++count;
    }
    for (auto& [id, session] : running) {
      if (queue_ids.count(id) == 0) continue;
      session.request_cancel();
      if (callbacks.running_job_cancel_requested) callbacks.running_job_cancel_requested(id, true);
      ++count;
    }
    if (count != 0) {
      if (callbacks.cancellations_requested) callbacks.cancellations_requested(count);
      drain();
    }
    return count;
  }

  // Row ids of queued and running jobs, and of the requests held for the
  // pre-RIP check when asked.
  std::set<std::string> source_ids(bool include_staged) const {
    std::set<std::string> ids;
    for (const Request& request : queue) ids.insert(request.row_id);
    for (const auto& [id, session] : running) ids.insert(session.source_id);
    if (include_staged) {
      for (const Request& request : guard_batch) ids.insert(request.row_id);
    }
    ids.erase(std::string());
    return ids;
  }

  std::size_t running_count() const { return running.size(); }

  // Teardown: queued jobs are dropped without hooks, running ones asked to
  // stop, and their sessions released, which waits for each worker to
  // return; their completions are not applied.
  void shutdown() {
    queue.clear();
    for (auto& [id, session] : running) session.request_cancel();
    running.clear();
  }

  Callbacks callbacks;
  std::vector<Request> guard_batch;  // held while the pre-RIP check runs
  std::deque<Request> queue;
  std::map<std::string, TaskSession> running;  // by queue id; its size is the number of running jobs

 private:
  bool report_progress(TaskSession& session, const ProgressRowState& row) {
    const ProgressSnapshot now = session.progress(row.progress_percent);
    if (now.progress_percent == row.progress_percent && (now.status.empty() || now.status == row.detail)) {
      return false;
    }
    const std::int32_t step =
        now.progress_percent > 99 ? 100 : (now.progress_percent < 0 ? 0 : now.progress_percent / 5 * 5);
    const bool log = step != session.last_progress_bucket || now.status != session.last_message;
    if (log) {
      session.last_progress_bucket = step;
      session.last_message = now.status;
    }
    if (callbacks.progress_changed) callbacks.progress_changed(session.queue_id, session.title, now, log);
    return true;
  }

  // The worker turns its own failures into completions; what still reaches
  // the future (a thread that died of something else) becomes a failure
  // here, so the job's row never stays "running".
  static Completion collect(const TaskSession& session, std::future<Completion>& future) {
    try {
      return future.get();
    } catch (const std::exception& error) {
      return failed_completion(session, error.what());
    } catch (...) {
      return failed_completion(session, "unknown RIP error");
    }
  }

  static Completion failed_completion(const TaskSession& session, std::string message) {
    Completion completion;
    completion.job_id = session.job_id;
    completion.queue_id = session.queue_id;
    completion.row_id = session.source_id;
    completion.title = session.title;
    completion.message = std::move(message);
    return completion;
  }
};

// Cancels every queued and running job: whether anything was cancelled,
// and how many jobs.
std::pair<bool, std::uint32_t> cancel_all_runtime_rip_jobs(ProductQtRuntimeService& service);
// At least one job runs.
bool runtime_rip_task_running(const ProductQtRuntimeService& service);
// A job waits in the pending queue.
bool runtime_rip_request_pending(const ProductQtRuntimeService& service);
// Teardown: cancel flags raised, queue emptied, workers joined.
void shutdown_runtime_rip_coordinator(ProductQtRuntimeService& service);
// The poll's pass over the running jobs (progress, completions, drain);
// true when anything changed.
bool poll_runtime_rip_job_sessions(ProductQtRuntimeService& service);
// Removes the RIP queue row with that id; true when there was one.
bool remove_runtime_queue_row(ProductQtRuntimeService& service, const std::string& queue_id);

}  // namespace dtf::gui::runtime
