#pragma once

// The colour configurations that come with the program and the first-launch
// offer to set up a printer or install one of them, decided once per
// installation (a marker file beside the settings remembers the choice);
// and the import of a colour-configuration package into the settings.

#include <string>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// One package that ships in "color_configs" beside the executable.
struct RuntimeBundledColorConfigOption {
  std::string id;             // recorded as the marker's choice
  std::wstring display_name;  // shown after "Hoson · "
  std::wstring file_name;     // ends ".dtfcolor"
};

// "first_launch_color_config_prompt.json" beside the settings file; empty
// when that folder cannot be named.
std::string runtime_first_launch_color_config_marker_path();
// Writes the marker with the choice ("unknown" when empty), the program's
// version and build and schema version 1. A failure is logged, never fatal.
void write_runtime_first_launch_color_config_marker(const std::string& choice);
// The display name as UTF-8; the id when it is not valid text; "Color
// config" without an id.
std::string runtime_bundled_color_config_display_name(const RuntimeBundledColorConfigOption& option);

// Imports the package at `path` over the current settings and job settings,
// saves both files and takes them into the runtime; the success result has
// the caller's message and code.
dtf::qtui::CommandResult import_color_config_path_with_result(ProductQtRuntimeService& service,
                                                              const dtf::qtui::UiWindowContext& context,
                                                              const std::string& path, const std::string& message,
                                                              const std::string& code);

// True when one of the shipped packages is in "color_configs" inside
// `executable_dir` (the first name is looked for first).
bool runtime_bundled_color_config_present(const std::string& executable_dir);

// Command 14: the first-launch offer.
dtf::qtui::CommandResult offer_bundled_color_config(ProductQtRuntimeService& service,
                                                    const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
