#pragma once

// Writes of the preview stores of ready RIP outputs, each on a thread of
// its own, fire and forget. Jobs for one output write the same files
// (preview_sheets.json, sheet_N_*.png), so they never run side by side:
// a job scheduled while one for the same output runs waits, and only the
// newest waiting job for an output is kept, so the store ends as the last
// schedule asked. Jobs for different outputs run at once. GUI thread only;
// destroying the session waits for the running jobs.

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductGuiRipOutputPreviewStoreSession {
 public:
  using Job = std::function<void()>;

  ProductGuiRipOutputPreviewStoreSession() = default;
  ProductGuiRipOutputPreviewStoreSession(const ProductGuiRipOutputPreviewStoreSession&) = delete;
  ProductGuiRipOutputPreviewStoreSession& operator=(const ProductGuiRipOutputPreviewStoreSession&) = delete;
  ~ProductGuiRipOutputPreviewStoreSession();

  // Prunes first. An empty job is ignored.
  void schedule(const std::string& output_key, Job job);
  // Releases finished jobs (their exceptions are discarded) and starts the
  // waiting job of every output whose running job has ended. Never blocks.
  void prune();
  // Running jobs and finished ones not yet pruned.
  std::size_t task_count() const { return running_.size(); }
  std::size_t waiting_count() const { return waiting_.size(); }

 private:
  struct Running {
    std::string output_key;
    std::future<void> future;
  };
  bool running_for(const std::string& output_key) const;
  void launch(const std::string& output_key, Job job);

  std::vector<Running> running_;       // in scheduling order
  std::map<std::string, Job> waiting_;  // newest job per output key
};

}  // namespace dtf::gui::runtime
