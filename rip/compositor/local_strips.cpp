// Strips of local grids for the print-locked pipeline: one placement (with
// a margin around it) or one group of placements and labels, composed in its
// own small grid so that repeated artwork is screened once and placed many
// times.

#include <cmath>
#include <stdexcept>

#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {

LocalPlacementGeometry StripCompositor::local_placement_geometry(const PlacedItem& placement,
                                                                 std::uint32_t margin) const {
  const float w = placement.width_in;
  const float h = placement.height_in;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) || !(h > 0.0f)) {
    throw std::invalid_argument("StripCompositor: local placement dimensions must be finite and positive");
  }
  const std::uint32_t dpi = config_.source_dpi;
  if (dpi == 0) throw std::invalid_argument("StripCompositor: local placement source DPI must be non-zero");
  auto size = [&](float inches) {
    const double px = std::max(1.0, std::ceil(static_cast<double>(inches) * dpi - 0.0001));
    const double total = 2.0 * margin + px;
    if (total >= 4294967296.0) {
      throw std::length_error("StripCompositor: local placement dimensions exceed uint32 range");
    }
    return static_cast<std::uint32_t>(total);
  };
  LocalPlacementGeometry g;
  g.local_width = size(w);
  g.local_height = size(h);
  g.margin = margin;
  return g;
}

LocalStripResult StripCompositor::compose_local_placement_strip(const PlacedItem& placement, std::uint32_t margin,
                                                                std::uint32_t y, std::uint32_t rows) const {
  const LocalPlacementGeometry g = local_placement_geometry(placement, margin);
  if (rows == 0 || y >= g.local_height || g.local_height - y < rows) {
    throw std::invalid_argument("StripCompositor: local placement strip bounds are invalid");
  }
  LocalStripResult result{make_strip(g.local_width, y, rows), g.local_width, g.local_height, margin};
  PlacedItem local = placement;
  local.x_in = static_cast<float>(static_cast<double>(margin) / config_.source_dpi);
  local.y_in = local.x_in;
  WorkerRasterSourceCache cache;
  blit_item(local, result.strip, nullptr, &cache, 0, 0);
  apply_white_underbase(result.strip);
  return result;
}

LocalStripResult StripCompositor::compose_local_group_strip(const std::vector<std::size_t>& placement_indices,
                                                            const std::vector<SheetAnnotationLabel>& labels,
                                                            std::int64_t origin_x, std::int64_t origin_y,
                                                            std::uint32_t local_width, std::uint32_t local_height,
                                                            std::uint32_t y, std::uint32_t rows) const {
  if (y >= local_height || local_width == 0 || local_height == 0 || rows == 0 || local_height - y < rows) {
    throw std::invalid_argument("StripCompositor: local group strip bounds are invalid");
  }
  LocalStripResult result{make_strip(local_width, y, rows), local_width, local_height, 0};
  WorkerRasterSourceCache cache;
  for (std::size_t index : placement_indices) {
    blit_item(sheet_.items.at(index), result.strip, nullptr, &cache, origin_x, origin_y);
  }
  draw_annotation_labels(result.strip, labels, origin_x, origin_y);
  apply_white_underbase(result.strip);
  return result;
}

}  // namespace dtf
