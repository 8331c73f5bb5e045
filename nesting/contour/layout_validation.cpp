#include "nesting/contour/layout_validation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/geometry/vector_polygon_internal.h"

namespace dtf {

namespace {

struct ValidationComponent {
  const VectorPolygon* outer = nullptr;
  VectorBounds bounds;
  VectorPolygonList holes;
};

std::vector<ValidationComponent> validation_components(const VectorPlacedShape& shape) {
  std::vector<ValidationComponent> out;
  auto add = [&](const VectorPolygon& outer) {
    ValidationComponent c;
    c.outer = &outer;
    c.bounds = vector_polygon_bounds(outer);
    for (const VectorPolygon& hole : shape.holes) {
      if (!hole.empty() && vector_point_in_polygon(outer, hole.front(), VectorBoundaryMode::IncludeBoundary)) {
        c.holes.push_back(hole);
      }
    }
    out.push_back(std::move(c));
  };
  if (shape.components.empty()) {
    add(shape.contour);
  } else {
    for (const VectorPolygon& component : shape.components) add(component);
  }
  return out;
}

// A gap that came through single precision somewhere upstream may sit half
// a float step below the requested value; that much is forgiven.
double spacing_tolerance(double gap) {
  const float g32 = static_cast<float>(gap);
  if (!std::isfinite(g32) || static_cast<double>(g32) != gap) return 1e-9;
  const float below = std::nextafter(g32, -std::numeric_limits<float>::infinity());
  return std::max((gap - static_cast<double>(below)) / 2.0, 1e-9);
}

}  // namespace

double vector_polygonal_region_distance(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                        const VectorPolygon& outer_b, const VectorPolygonList& holes_b) {
  if (vector_polygonal_regions_overlap(outer_a, holes_a, outer_b, holes_b, kVectorCoordinateTolerance)) return 0.0;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const VectorPolygon ca = vector_nesting_detail::clean_polygon(outer_a);
  const VectorPolygon cb = vector_nesting_detail::clean_polygon(outer_b);
  if (ca.empty() || cb.empty()) return kInfinity;
  const VectorPolygonList rings_a = vector_polygonal_region_boundaries(ca, vector_clean_polygon_list(holes_a));
  const VectorPolygonList rings_b = vector_polygonal_region_boundaries(cb, vector_clean_polygon_list(holes_b));
  double best2 = kInfinity;
  for (const VectorPolygon& ra : rings_a) {
    for (const VectorPolygon& rb : rings_b) {
      for (std::size_t i = 0; i < ra.size(); ++i) {
        const VectorPoint p = ra[i];
        const VectorPoint q = ra[(i + 1) % ra.size()];
        for (std::size_t k = 0; k < rb.size(); ++k) {
          const VectorPoint r = rb[k];
          const VectorPoint s = rb[(k + 1) % rb.size()];
          if (vector_segments_intersect(p, q, r, s, kVectorCoordinateTolerance)) return 0.0;
          best2 = std::min({best2, vector_point_segment_distance_squared(p, r, s),
                            vector_point_segment_distance_squared(q, r, s),
                            vector_point_segment_distance_squared(r, p, q),
                            vector_point_segment_distance_squared(s, p, q)});
        }
      }
    }
  }
  return std::sqrt(best2);
}

std::string validate_vector_nesting_materialized_geometry(const VectorNestingResult& layout,
                                                          const VectorNestingConfig& config) {
  const double gap = config.gap;
  const double t = spacing_tolerance(gap);
  const double margin = std::max(gap, 0.0);
  if (layout.sheets.size() > static_cast<std::size_t>(std::max(config.max_sheets, 0))) {
    return "The layout exceeds the configured sheet limit. No layout was accepted.";
  }
  constexpr double kTol = kVectorCoordinateTolerance;
  for (std::size_t s = 0; s < layout.sheets.size(); ++s) {
    const std::vector<VectorPlacedShape>& placed = layout.sheets[s].placed;
    std::vector<std::vector<ValidationComponent>> components;
    components.reserve(placed.size());
    for (const VectorPlacedShape& shape : placed) components.push_back(validation_components(shape));

    for (std::size_t j = 0; j < placed.size(); ++j) {
      for (const ValidationComponent& c : components[j]) {
        for (const VectorPoint& p : *c.outer) {
          if (!geometry_detail::finite(p) || p.x < -kTol || p.x > config.sheet_width + kTol || p.y < -kTol ||
              p.y > config.max_length + kTol) {
            return "The layout places artwork outside the sheet. No layout was accepted. Item: " +
                   placed[j].instance_id;
          }
        }
      }
      for (std::size_t i = 0; i < j; ++i) {
        for (const ValidationComponent& a : components[j]) {
          for (const ValidationComponent& b : components[i]) {
            if (!a.bounds.valid || !b.bounds.valid) continue;
            if (geometry_detail::boxes_apart(a.bounds, b.bounds, 2.0 * margin)) continue;
            const bool overlap = vector_polygonal_regions_overlap_standard(*a.outer, a.holes, *b.outer, b.holes, kTol);
            const bool violates =
                overlap ||
                (gap > kTol && t + vector_polygonal_region_distance(*a.outer, a.holes, *b.outer, b.holes) < gap);
            if (!violates) continue;
            return "The layout does not preserve artwork spacing. No layout was accepted. Sheet " +
                   std::to_string(s + 1) + ", items " + placed[i].instance_id + " / " + placed[j].instance_id + ": " +
                   (overlap ? "overlapping artwork" : "gap below requested value") + ".";
          }
        }
      }
    }
  }
  return {};
}

std::string validate_vector_nesting_rotations(const VectorNestingResult& layout,
                                              const std::vector<VectorNestingShape>& shapes,
                                              const std::vector<double>& default_rotations) {
  constexpr double kSameAngle = 1e-6;
  auto allows = [&](const std::vector<double>& angles, double rotation) {
    const double r = vector_nesting_detail::normalize_angle(rotation);
    return std::any_of(angles.begin(), angles.end(), [&](double allowed) {
      const double d = std::fabs(vector_nesting_detail::normalize_angle(allowed) - r);
      return std::min(d, 360.0 - d) <= kSameAngle;
    });
  };
  for (const VectorSheet& sheet : layout.sheets) {
    for (const VectorPlacedShape& placed : sheet.placed) {
      // Shapes may share an identifier; any of them allowing the angle will do.
      const bool allowed = std::any_of(shapes.begin(), shapes.end(), [&](const VectorNestingShape& shape) {
        return shape.id == placed.source_id &&
               allows(shape.rotations.empty() ? default_rotations : shape.rotations, placed.rotation);
      });
      if (!allowed) {
        return "The layout turns artwork by an angle it does not allow. No layout was accepted. Item: " +
               placed.instance_id;
      }
    }
  }
  return {};
}

}  // namespace dtf
