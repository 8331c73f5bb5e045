#include "rip/driver/print_locked_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/foundation/fnv1a.h"

namespace dtf::print_locked {

std::int64_t placement_device_origin(std::int64_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                     std::uint32_t e, std::uint32_t f, std::uint32_t g) {
  if (f == 0 || g == 0) throw std::invalid_argument("PrintLockedDropMapPipeline: invalid signed device mapping");
  const double x = static_cast<double>(a) * g / f;
  if (!std::isfinite(x) || std::fabs(x) > 9223372036854775808.0) {
    throw std::length_error("PrintLockedDropMapPipeline: device coordinate overflow");
  }
  const std::int64_t o = static_cast<std::int64_t>(std::round(x));
  const bool fits_source = a >= 0 && b <= c && a <= static_cast<std::int64_t>(c) - b;
  if (fits_source && d <= e && o == static_cast<std::int64_t>(e) - d + 1) return o - 1;
  return o;
}

std::uint32_t local_device_extent(std::uint32_t extent, std::uint32_t source_dpi, std::uint32_t device_dpi) {
  const float r = static_cast<float>(source_dpi) / static_cast<float>(device_dpi);
  return std::max<std::uint32_t>(1u, static_cast<std::uint32_t>(std::round(static_cast<float>(extent) / r)));
}

std::vector<BlockGeometry> split_blocks(std::uint32_t local_height, std::uint32_t source_dpi,
                                        std::uint32_t device_y_dpi, std::uint32_t block_rows,
                                        const char* zero_rows_message) {
  if (source_dpi == 0 || device_y_dpi == 0) {
    throw std::invalid_argument("PrintLockedDropMapPipeline: invalid source/device mapping");
  }
  const float r = static_cast<float>(source_dpi) / static_cast<float>(device_y_dpi);
  const std::uint32_t device_height = local_device_extent(local_height, source_dpi, device_y_dpi);
  const auto device_row = [r](std::uint64_t t) {
    return static_cast<std::uint32_t>(std::round(static_cast<float>(t) / r));
  };
  std::vector<BlockGeometry> blocks;
  for (std::uint32_t t = 0; t < local_height;) {
    const std::uint32_t u = std::min(block_rows, local_height - t);
    const std::uint32_t start = std::min(device_row(t), device_height);
    const std::uint32_t end = std::min(device_height, device_row(std::uint64_t{t} + u));
    if (end <= start) throw std::runtime_error(zero_rows_message);
    blocks.push_back(BlockGeometry{t, u, start, end - start});
    t += u;
  }
  return blocks;
}

RipEngine::MaskPhase mask_phase_for_key(const std::string& render_key) {
  const std::uint64_t h = fnv1a64(render_key);
  return RipEngine::MaskPhase{static_cast<std::int64_t>(h & 0xFFFFFFFFu), static_cast<std::int64_t>(h >> 32)};
}

std::string quoted_key_text(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::uint32_t ink_connection_tolerance_px(std::uint32_t local_pad_px) {
  const std::uint64_t v = 2 * std::uint64_t{local_pad_px} + 4;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

bool ink_spans_connected(const std::vector<InkSpanRow>& a, std::int64_t ax, std::int64_t ay,
                         const std::vector<InkSpanRow>& b, std::int64_t bx, std::int64_t by, std::uint32_t v,
                         const std::function<void()>& check) {
  const std::int64_t reach = v;
  const std::int64_t b_rows = static_cast<std::int64_t>(b.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    if (r % 256 == 0 && check) check();
    const InkSpanRow& row_a = a[r];
    if (row_a.empty()) continue;
    const std::int64_t u = static_cast<std::int64_t>(r) + ay - by;
    const std::int64_t s_end = std::min(u + reach + 1, b_rows);
    for (std::int64_t s = std::max<std::int64_t>(0, u - reach); s < s_end; ++s) {
      const InkSpanRow& row_b = b[static_cast<std::size_t>(s)];
      std::size_t k = 0;
      std::size_t l = 0;
      while (l < row_b.size() && k < row_a.size()) {
        if (row_b[l].first + bx < row_a[k].second + reach + ax) {
          if (row_a[k].first + ax < row_b[l].second + reach + bx) return true;
          ++l;
        } else {
          ++k;
        }
      }
    }
  }
  return false;
}

}  // namespace dtf::print_locked
