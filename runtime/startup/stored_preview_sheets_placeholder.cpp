// Stands in until ready outputs store their preview sheets: no stored
// document is recognised, so a restored output shows no stored sheets.
#include "runtime/startup/ready_output_preview_store.h"

namespace dtf::gui::runtime {

std::vector<dtf::qtui::PreviewSheet> decode_stored_preview_sheets(const nlohmann::json&) { return {}; }

}  // namespace dtf::gui::runtime
