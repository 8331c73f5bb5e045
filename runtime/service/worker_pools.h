#pragma once

// The service's two worker pools: one worker that prepares authoritative
// processed sources, and two to four that build processed detail previews.
// Both start with the service and are shut down, discarding what is still
// queued, by its teardown.

#include <cstddef>
#include <memory>

#include "core/concurrency/thread_pool.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Workers of the processed-detail-preview pool for a hardware concurrency
// (0 when unknown): 2 up to 5 threads, 3 up to 11, else 4.
std::size_t runtime_preview_worker_count(unsigned hardware_concurrency);
inline constexpr std::size_t kRuntimeProcessedSourceWorkerCount = 1;

struct WorkerPools {
  WorkerPools();

  std::unique_ptr<dtf::ThreadPool> processed_sources;   // one worker
  std::unique_ptr<dtf::ThreadPool> processed_previews;  // runtime_preview_worker_count workers
};

// Teardown: the single-worker pool first, then the preview pool; queued
// tasks are dropped, running ones finish, every worker is joined.
void shutdown_runtime_worker_pools(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
