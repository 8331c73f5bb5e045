#pragma once

// Building the window snapshot: the background polls in a fixed order, then
// the assembly of rows, queues, previews and cards from the service's state.

#include "runtime/contract/main_window_snapshot.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::MainWindowSnapshot make_runtime_snapshot(ProductQtRuntimeService& service);
// Any background work is in flight (sets the window's refresh cadence).
bool runtime_background_work_active_for_snapshot(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
