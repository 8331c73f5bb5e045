// Ready RIP outputs leave the window through two operations: saving them to
// a folder and sending them to the configured printer output. Both pass on
// only ready-output ids ("ripout:..."), each once, in their order.
#include <unordered_set>

#include "ui/main_window/main_window.h"

namespace dtf::qtui {
namespace {

std::vector<std::string> unique_ready_output_ids(const std::vector<std::string>& ids) {
  static constexpr std::string_view kPrefix = "ripout:";
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    if (id.size() < kPrefix.size() || std::string_view(id).substr(0, kPrefix.size()) != kPrefix) continue;
    if (seen.insert(id).second) kept.push_back(id);
  }
  return kept;
}

}  // namespace

int QtMainWindowPreview::save_rip_outputs_to_folder(std::vector<std::string> ids) {
  if (ids.empty() || !callbacks_.rip_output_action) return 0;
  std::vector<std::string> kept = unique_ready_output_ids(ids);
  if (kept.empty()) return 0;
  const int count = static_cast<int>(kept.size());
  callbacks_.rip_output_action(std::move(kept), "save_to_folder", native_window_id());
  if (attached()) refresh_from_runtime();
  return count;
}

int QtMainWindowPreview::send_rip_outputs_to_printer(std::vector<std::string> ids) {
  if (ids.empty() || !callbacks_.send_rip_outputs_to_printer) return 0;
  std::vector<std::string> kept = unique_ready_output_ids(ids);
  if (kept.empty()) return 0;
  const int count = static_cast<int>(kept.size());
  callbacks_.send_rip_outputs_to_printer(std::move(kept), native_window_id());
  if (attached()) refresh_from_runtime();
  return count;
}

}  // namespace dtf::qtui
