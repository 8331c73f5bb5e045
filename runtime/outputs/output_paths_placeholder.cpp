// Stands in until output locations are resolved: no store or catalogue
// folder is available, every nest mode reads as the default.
#include "runtime/outputs/output_paths.h"

#include <utility>

namespace dtf::gui {

std::string normalized_nest_mode_token(const std::string&) { return "box"; }

dtf::qtui::UiErrorModel product_gui_event_error(std::string code, std::string title, std::string message) {
  dtf::qtui::UiErrorModel error;
  error.code = std::move(code);
  error.title = std::move(title);
  error.message = std::move(message);
  return error;
}

TcpOutputEndpoint tcp_output_endpoint_from_settings(const RipSettings&) { return {}; }

std::string ready_rip_output_catalog_dir() { return {}; }

std::uint64_t total_file_size_bytes_best_effort(const std::vector<std::string>&) { return 0; }

}  // namespace dtf::gui
