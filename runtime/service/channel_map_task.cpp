#include "runtime/service/channel_map_task.h"

namespace dtf::gui::runtime {

void poll_runtime_channel_map(ProductQtRuntimeService&) {}

bool runtime_channel_map_task_active(const ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
