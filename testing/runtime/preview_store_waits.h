#pragma once

// Waits until the ready outputs' preview-store writes have ended, so that
// a test reads finished stores (and tears down with no write in flight).

#include <chrono>
#include <thread>

#include "runtime/outputs/ready_output_preview_store.h"

namespace dtf::testing {

inline void wait_for_preview_stores(gui::runtime::ProductQtRuntimeService& service) {
  while (gui::runtime::runtime_rip_output_preview_store_writes_pending(service)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace dtf::testing
