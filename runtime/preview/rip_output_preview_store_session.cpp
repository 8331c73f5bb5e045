#include "runtime/preview/rip_output_preview_store_session.h"

#include <chrono>

namespace dtf::gui::runtime {

ProductGuiRipOutputPreviewStoreSession::~ProductGuiRipOutputPreviewStoreSession() {
  // A store write in progress completes before the service is gone; a
  // waiting one still runs, so the store on disk is the newest asked for.
  while (!running_.empty() || !waiting_.empty()) {
    for (Running& job : running_) {
      if (job.future.valid()) job.future.wait();
    }
    prune();
  }
}

bool ProductGuiRipOutputPreviewStoreSession::running_for(const std::string& output_key) const {
  for (const Running& job : running_) {
    if (job.output_key == output_key) return true;
  }
  return false;
}

void ProductGuiRipOutputPreviewStoreSession::launch(const std::string& output_key, Job job) {
  std::future<void> future = std::async(std::launch::async, std::move(job));
  running_.push_back({output_key, std::move(future)});
}

void ProductGuiRipOutputPreviewStoreSession::schedule(const std::string& output_key, Job job) {
  prune();
  if (!job) return;
  if (running_for(output_key)) {
    waiting_[output_key] = std::move(job);
    return;
  }
  launch(output_key, std::move(job));
}

void ProductGuiRipOutputPreviewStoreSession::prune() {
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->future.valid() && it->future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    if (it->future.valid()) {
      try {
        it->future.get();
      } catch (...) {
        // A failed store write only costs the restored preview; the output
        // itself is unaffected, so nothing reaches the caller.
      }
    }
    it = running_.erase(it);
  }
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (running_for(it->first)) {
      ++it;
      continue;
    }
    Job job = std::move(it->second);
    const std::string key = it->first;
    it = waiting_.erase(it);
    launch(key, std::move(job));
  }
}

}  // namespace dtf::gui::runtime
