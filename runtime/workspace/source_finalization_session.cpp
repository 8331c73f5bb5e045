#include "runtime/workspace/source_finalization_session.h"

#include <chrono>
#include <exception>

namespace dtf {
namespace {

constexpr const char* kCancelledDuringShutdown = "Source deletion cancelled during shutdown; file retained.";

SourceFinalizationResult retained(SourceFinalizationRequest request, std::string message, bool cancelled = false) {
  return {std::move(request), false, std::move(message), cancelled};
}

// The readiness answer; a function that throws keeps the file.
SourceFinalizationReadiness ask(const SourceFinalizationSession::Readiness& readiness,
                                const SourceFinalizationRequest& request) {
  using State = SourceFinalizationReadiness::State;
  try {
    return readiness ? readiness(request) : SourceFinalizationReadiness{};
  } catch (const std::exception& error) {
    return {State::retain, std::string("Source consumer verification failed; file retained. ") + error.what()};
  } catch (...) {
    return {State::retain, "Source consumer verification failed; file retained."};
  }
}

}  // namespace

SourceFinalizationSession::SourceFinalizationSession(DeleteRoutine remove) : remove_(std::move(remove)) {}

SourceFinalizationSession::~SourceFinalizationSession() {
  if (cancel_) cancel_->store(true);
  if (worker_.valid()) worker_.wait();
}

std::string SourceFinalizationSession::request_key(const SourceFinalizationRequest& request) {
  return request.file.normalized_path + "\n" + request.file.source_path + "\n" + request.file.native_source_version;
}

bool SourceFinalizationSession::enqueue(SourceFinalizationRequest request) {
  if (!keys_.insert(request_key(request)).second) return false;
  if (closing_) {
    results_.push_back(retained(std::move(request), kCancelledDuringShutdown, true));
  } else {
    queue_.push_back(std::move(request));
  }
  return true;
}

std::vector<SourceFinalizationResult> SourceFinalizationSession::poll(const Readiness& readiness) {
  using State = SourceFinalizationReadiness::State;
  std::vector<SourceFinalizationResult> out = std::move(results_);
  results_.clear();
  for (const SourceFinalizationResult& result : out) keys_.erase(request_key(result.request));
  if (active_ && worker_.valid() && worker_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    out.push_back(take_active());
  }
  if (closing_) return out;
  if (!active_) {
    for (auto it = queue_.begin(); it != queue_.end();) {
      SourceFinalizationReadiness answer = ask(readiness, *it);
      if (answer.state == State::ready) {
        active_ = std::move(*it);
        queue_.erase(it);
        break;
      }
      if (answer.state == State::wait) {
        ++it;
        continue;
      }
      keys_.erase(request_key(*it));
      out.push_back(retained(std::move(*it), answer.message.empty() ? "Source is still in use; file retained."
                                                                    : std::move(answer.message)));
      it = queue_.erase(it);
    }
  }
  if (active_ && !worker_.valid()) start_worker(out);
  return out;
}

void SourceFinalizationSession::start_worker(std::vector<SourceFinalizationResult>& out) {
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  try {
    worker_ = std::async(std::launch::async, [request = *active_, remove = remove_, cancel = cancel_] {
      SourceFinalizationResult result{request, false, {}, false};
      try {
        std::string error;
        result.deleted = remove && remove(request.file, *cancel, &error);
        result.message = std::move(error);
      } catch (const std::exception& failure) {
        result.deleted = false;
        result.message = std::string("Source finalization failed: ") + failure.what();
      } catch (...) {
        result.deleted = false;
        result.message = "Source finalization failed unexpectedly; verify the retained source.";
      }
      return result;
    });
  } catch (const std::exception& failure) {
    keys_.erase(request_key(*active_));
    out.push_back(retained(std::move(*active_), std::string("Source deletion could not start; file retained. ") +
                                                    failure.what()));
    active_.reset();
    cancel_.reset();
  }
}

SourceFinalizationResult SourceFinalizationSession::take_active() {
  SourceFinalizationResult result;
  if (active_) result.request = *active_;
  std::future<SourceFinalizationResult> worker = std::move(worker_);
  if (worker.valid()) {
    try {
      result = worker.get();
    } catch (const std::exception& failure) {
      result.deleted = false;
      result.message = std::string("Source finalization worker failed: ") + failure.what();
    } catch (...) {
      result.deleted = false;
      result.message = "Source finalization worker failed unexpectedly; verify the retained source.";
    }
  }
  if (active_) keys_.erase(request_key(*active_));
  active_.reset();
  cancel_.reset();
  return result;
}

void SourceFinalizationSession::begin_close_drain() {
  closing_ = true;
  if (cancel_) cancel_->store(true);
  for (SourceFinalizationRequest& request : queue_) {
    results_.push_back(retained(std::move(request), kCancelledDuringShutdown, true));
  }
  queue_.clear();
}

std::vector<SourceFinalizationResult> SourceFinalizationSession::shutdown() {
  begin_close_drain();
  std::vector<SourceFinalizationResult> out = std::move(results_);
  results_.clear();
  for (const SourceFinalizationResult& result : out) keys_.erase(request_key(result.request));
  if (active_) out.push_back(take_active());
  return out;
}

}  // namespace dtf
