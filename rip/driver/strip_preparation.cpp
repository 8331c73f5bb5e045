#include "rip/driver/strip_preparation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dtf {

std::uint32_t source_y_to_device_y(std::uint32_t y, std::uint32_t rows, std::uint32_t source_dpi,
                                   std::uint32_t device_dpi) {
  if (rows == 0 || source_dpi == 0 || device_dpi == 0) {
    throw std::runtime_error("StreamRip: invalid source/device Y mapping");
  }
  const float scale = static_cast<float>(source_dpi) / static_cast<float>(device_dpi);
  if (!std::isfinite(scale) || !(scale > 0.0f)) throw std::runtime_error("StreamRip: invalid source/device Y scale");
  const float height = static_cast<float>(rows) / scale;
  if (!std::isfinite(height) || static_cast<double>(height) > 4294967295.0) {
    throw std::runtime_error("StreamRip: device height exceeds uint32 limit");
  }
  const float row = static_cast<float>(y) / scale;
  if (!std::isfinite(row) || static_cast<double>(row) > 4294967295.0) {
    throw std::runtime_error("StreamRip: device strip offset exceeds uint32 limit");
  }
  const std::uint32_t device_height = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(height)), 1u);
  return std::min(static_cast<std::uint32_t>(std::round(row)), device_height);
}

}  // namespace dtf
