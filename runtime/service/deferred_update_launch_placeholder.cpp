// Stands in until updates can be deferred: none ever is.
#include "runtime/service/deferred_update_launch.h"

namespace dtf::gui::runtime {

void poll_runtime_deferred_update(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
