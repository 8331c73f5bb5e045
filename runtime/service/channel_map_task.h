#pragma once

// The channel colour-map print task. Printing the channel map is not part of
// this build: no task ever starts, so there is never anything to collect.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll: collects a finished channel-map task.
void poll_runtime_channel_map(ProductQtRuntimeService& service);
bool runtime_channel_map_task_active(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
