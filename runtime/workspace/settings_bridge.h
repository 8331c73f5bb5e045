#pragma once

// The part of the settings the window shows without reading the settings
// file, and the texts that depend on the display unit.

#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Keeps the settings in the service and copies what the window shows into
// the runtime state's settings bridge.
void store_runtime_settings_bridge(ProductQtRuntimeService& service, const RipSettings& settings);
// Rewrites the rows' size texts in the current display unit.
void refresh_display_unit_text_from_cached_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
