#include "runtime/direct_print/direct_print_retry.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace dtf::gui::runtime {

bool direct_print_retry_source_available(const RuntimeDirectPrintQueueItem& item) {
  if (item.kind != RuntimeDirectPrintJobKind::print || item.output_path.empty()) return false;
  try {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::u8path(item.output_path), error);
    return !error && std::filesystem::is_regular_file(status);
  } catch (...) {
    return false;
  }
}

std::optional<std::pair<double, double>> direct_print_remaining_region(const RuntimeDirectPrintQueueItem& item) {
  if (!direct_print_retry_source_available(item) || item.preview_sheets.empty() ||
      !item.remaining_region_boundary_confirmed) {
    return std::nullopt;
  }
  const double top = item.region_enabled ? item.region_top_fraction : 0.0;
  const double bottom = item.region_enabled ? item.region_bottom_fraction : 1.0;
  const double completed = item.completed_length_mm;
  const double total = item.total_length_mm;
  if (!std::isfinite(top) || !std::isfinite(bottom) || !std::isfinite(completed) || !std::isfinite(total)) {
    return std::nullopt;
  }
  if (top < 0.0 || bottom > 1.0 || completed >= total || completed <= 0.0 || top >= bottom || total <= 0.0) {
    return std::nullopt;
  }
  const double printed_share = std::min(completed / total, 1.0);
  const double new_bottom = bottom - (bottom - top) * printed_share;
  if (!std::isfinite(new_bottom) || !(top < new_bottom && new_bottom < bottom)) return std::nullopt;
  return std::make_pair(top, new_bottom);
}

}  // namespace dtf::gui::runtime
