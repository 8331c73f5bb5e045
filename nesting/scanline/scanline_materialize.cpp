// Placed copies from packed positions, the box-nested rectangle layout that
// every scanline layout must beat, the layout comparison, and the small
// rotation, bounds and cancellation helpers of scanline nesting.

#include <algorithm>
#include <cmath>
#include <map>

#include "nesting/box/nesting_layout.h"
#include "nesting/contour/layout_validation.h"
#include "nesting/preview/polygon_component_bounds.h"
#include "nesting/scanline/scanline_internal.h"

namespace dtf::scanline_detail {

double normalized_rotation(double angle) {
  double r = std::fmod(angle, 360.0);
  if (r < 0.0) r += 360.0;
  return r;
}

bool allows_rotation(const std::vector<double>& rotations, double angle) {
  for (const double r : rotations) {
    const double d = normalized_rotation(r - angle);
    if (std::min(d, 360.0 - d) < 1e-8) return true;
  }
  return false;
}

std::vector<double> rotations_for(const VectorNestingShape& shape, const VectorNestingConfig& config) {
  return vector_nesting_detail::effective_rotations(shape, config);
}

VectorPolygonList source_components(const VectorNestingShape& shape) {
  if (!shape.components.empty()) return shape.components;
  return {shape.contour};
}

VectorBounds all_bounds(const VectorPolygonList& polygons) {
  return vector_bounds_union(vector_polygon_component_bounds(polygons));
}

VectorBounds rotated_rectangle_bounds(double width, double height, double angle) {
  return vector_polygon_bounds(vector_rotate_polygon({{0, 0}, {width, 0}, {width, height}, {0, height}}, angle, {}));
}

void cancelled(const CancelQuery& cancel) {
  if (cancel && cancel()) throw NestingCancelled();
}

void check_cancel(const ExperimentalContourBackendCallbacks& callbacks) { cancelled(callbacks.cancel); }

VectorPlacedShape materialize(const VectorNestingShape& shape, const std::string& identity, double rotation,
                              double x, double y) {
  const VectorBounds rect = rotated_rectangle_bounds(shape.render_w, shape.render_h, rotation);
  const double ox = x - (rect.valid ? rect.min_x : 0.0);
  const double oy = y - (rect.valid ? rect.min_y : 0.0);
  auto place = [&](const VectorPolygonList& polygons) {
    return vector_transform_polygon_list(polygons, rotation, ox, oy);
  };
  VectorPlacedShape placed;
  placed.instance_id = identity;
  placed.source_id = shape.id;
  placed.components = place(source_components(shape));
  placed.preview_polygons = shape.preview_polygons.empty() ? placed.components : place(shape.preview_polygons);
  placed.holes = place(shape.holes);
  placed.contour = placed.components.empty() ? VectorPolygon{} : placed.components.front();
  placed.bounds = all_bounds(placed.components);
  placed.component_bounds = vector_polygon_component_bounds(placed.components);
  placed.offset_x = ox;
  placed.offset_y = oy;
  placed.rotation = rotation;
  placed.x = x;
  placed.y = y;
  placed.width = rect.valid ? rect.max_x - rect.min_x : 0.0;
  placed.height = rect.valid ? rect.max_y - rect.min_y : 0.0;
  return placed;
}

std::pair<std::size_t, double> layout_score(const VectorNestingResult& layout) {
  double total = 0.0;
  for (const VectorSheet& sheet : layout.sheets) total += sheet.used_length;
  return {layout.sheets.size(), total};
}

bool layout_beats(const VectorNestingResult& candidate, const VectorNestingResult& held) {
  if (candidate.sheets.empty()) return false;
  if (held.sheets.empty()) return true;
  const auto [cs, cl] = layout_score(candidate);
  const auto [hs, hl] = layout_score(held);
  return cs < hs || (cs == hs && cl < hl);
}

VectorNestingResult rectangle_candidate(const ExperimentalContourBackendRequest& request,
                                        const ExperimentalContourBackendCallbacks& callbacks) {
  const VectorNestingConfig& config = request.config;
  std::vector<NestingItem> items;
  std::map<std::string, const VectorNestingShape*> by_id;
  for (const VectorNestingShape& shape : request.shapes) {
    const std::vector<double> rotations = rotations_for(shape, config);
    const bool upright = std::find(rotations.begin(), rotations.end(), 0.0) != rotations.end();
    const bool turned = std::find(rotations.begin(), rotations.end(), 90.0) != rotations.end();
    if (!upright || !turned) return {};  // box nesting may turn any copy a quarter turn
    NestingItem item;
    item.id = shape.id;
    item.width_in = static_cast<float>(shape.render_w);
    item.height_in = static_cast<float>(shape.render_h);
    item.quantity = shape.quantity;
    items.push_back(std::move(item));
    by_id[shape.id] = &shape;
  }

  NestingLayout box;
  box.sheet_width = static_cast<float>(config.sheet_width);
  box.max_length = static_cast<float>(config.max_length);
  box.gap = static_cast<float>(config.gap);
  box.max_sheets = config.max_sheets;
  box.cancel = callbacks.cancel;
  box.random_seed = config.random_seed;
  NestingResult packed;
  try {
    packed = box.calculate(items);
  } catch (const NestingCancelled&) {
    throw;
  } catch (const std::runtime_error&) {
    // Box nesting found no layout that keeps the gap: there is no baseline
    // to beat, which is no reason to give up on the scanline layouts.
    return {};
  }
  if (!packed.unplaced.empty()) return {};

  VectorNestingResult layout;
  std::map<std::string, std::int32_t> copies;
  for (const Sheet& sheet : packed.sheets) {
    VectorSheet& out = layout.sheets.emplace_back();
    for (const PlacedItem& item : sheet.items) {
      const auto it = by_id.find(item.source_id);
      if (it == by_id.end()) throw std::logic_error("Scanline rectangle alternative lost a source.");
      const VectorNestingShape& shape = *it->second;
      const std::int32_t number = copies[shape.id]++;
      out.placed.push_back(materialize(shape, vector_nesting_detail::instance_id(shape.id, number, shape.quantity),
                                       item.rotated ? 90.0 : 0.0, item.x_in, item.y_in));
      out.used_length = std::max(out.used_length, out.placed.back().y + out.placed.back().height);
    }
  }
  try {
    if (!validate_vector_nesting_materialized_geometry(layout, config).empty()) return {};
  } catch (const std::exception&) {
    return {};  // geometry the validator cannot represent is no baseline either
  }
  return layout;
}

}  // namespace dtf::scanline_detail
