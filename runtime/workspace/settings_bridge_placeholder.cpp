// Stands in until settings changes reach the service and the window: the
// service keeps the settings it was built with.
#include "runtime/workspace/settings_bridge.h"

namespace dtf::gui::runtime {

void store_runtime_settings_bridge(ProductQtRuntimeService&, const RipSettings&) {}

void refresh_display_unit_text_from_cached_state(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
