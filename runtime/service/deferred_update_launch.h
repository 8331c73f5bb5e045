#pragma once

// An update scheduled to start once the current work is done.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll: launches the deferred update when nothing blocks it any more.
void poll_runtime_deferred_update(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
