#pragma once

// Output locations and small helpers around them: the ready-output store
// and catalogue folders, the TCP endpoint of the settings, nest-mode tokens
// and the runtime's error records.

#include <cstdint>
#include <string>
#include <vector>

#include "output/tcp/tcp_output_endpoint.h"
#include "runtime/contract/command_types.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui {

// "vector", "vector_grouped" or "box" for any spelling of a nest mode.
std::string normalized_nest_mode_token(const std::string& mode);
// An error record with those three texts, an empty detail and both flags false.
dtf::qtui::UiErrorModel product_gui_event_error(std::string code, std::string title, std::string message);
TcpOutputEndpoint tcp_output_endpoint_from_settings(const RipSettings& settings);
// The ready-output catalogue folder under the user configuration folder
// (created when missing); empty when it cannot be provided.
std::string ready_rip_output_catalog_dir();
// The sum of the sizes of the readable paths.
std::uint64_t total_file_size_bytes_best_effort(const std::vector<std::string>& paths);

}  // namespace dtf::gui
