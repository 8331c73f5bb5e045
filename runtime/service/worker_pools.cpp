#include "runtime/service/worker_pools.h"

#include <thread>

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

std::size_t runtime_preview_worker_count(unsigned hardware_concurrency) {
  if (hardware_concurrency >= 12) return 4;
  if (hardware_concurrency >= 6) return 3;
  return 2;
}

WorkerPools::WorkerPools()
    : processed_sources(std::make_unique<dtf::ThreadPool>(kRuntimeProcessedSourceWorkerCount)),
      processed_previews(
          std::make_unique<dtf::ThreadPool>(runtime_preview_worker_count(std::thread::hardware_concurrency()))) {}

void shutdown_runtime_worker_pools(ProductQtRuntimeService& service) {
  for (dtf::ThreadPool* pool : {service.workers.processed_sources.get(), service.workers.processed_previews.get()}) {
    if (pool != nullptr) pool->shutdown(true);
  }
}

}  // namespace dtf::gui::runtime
