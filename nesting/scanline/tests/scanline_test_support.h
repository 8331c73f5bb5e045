#pragma once

// Requests for the scanline tests and an independent check of what a
// finished layout must hold.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>

#include "nesting/contour/contour_backend.h"
#include "nesting/contour/layout_validation.h"

namespace dtf::scanline_test {

inline VectorPolygon rectangle(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

inline VectorNestingShape shape(const std::string& id, VectorPolygon outline, std::int32_t quantity,
                                std::vector<double> rotations = {}) {
  VectorNestingShape s;
  s.id = id;
  const VectorBounds b = vector_polygon_bounds(outline);
  s.render_w = b.max_x;
  s.render_h = b.max_y;
  s.contour = outline;
  s.components = {std::move(outline)};
  s.quantity = quantity;
  s.rotations = std::move(rotations);
  return s;
}

inline ExperimentalContourBackendRequest request(std::vector<VectorNestingShape> shapes, double sheet_width = 10.0,
                                                 double max_length = 40.0, double gap = 0.125) {
  ExperimentalContourBackendRequest r;
  r.shapes = std::move(shapes);
  r.config.sheet_width = sheet_width;
  r.config.max_length = max_length;
  r.config.gap = gap;
  r.config.max_sheets = 4;
  return r;
}

// A star-shaped outline starting at the origin, like a traced artwork.
inline VectorPolygon random_outline(std::mt19937& rng, double size) {
  std::uniform_int_distribution<int> count(3, 24);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles(static_cast<std::size_t>(count(rng)));
  for (double& a : angles) a = 2.0 * std::numbers::pi * unit(rng);
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  VectorPolygon p;
  for (const double a : angles) {
    const double r = size * (0.3 + 0.7 * unit(rng));
    p.push_back({r * std::cos(a), r * std::sin(a)});
  }
  const VectorBounds b = vector_polygon_bounds(p);
  for (VectorPoint& q : p) q = {q.x - b.min_x, q.y - b.min_y};
  return p;
}

// Every copy of every shape exactly once, on the film, spaced as asked,
// turned only as allowed, and each sheet's length covering its copies.
inline void expect_sound_layout(const ExperimentalContourBackendRequest& req, const VectorNestingResult& layout) {
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(layout, req.config), "");
  EXPECT_LE(layout.sheets.size(), static_cast<std::size_t>(req.config.max_sheets));
  EXPECT_TRUE(layout.unplaced.empty());
  std::map<std::string, const VectorNestingShape*> by_id;
  for (const VectorNestingShape& s : req.shapes) by_id[s.id] = &s;
  std::map<std::string, int> counts;
  std::set<std::string> identities;
  for (const VectorSheet& sheet : layout.sheets) {
    for (const VectorPlacedShape& copy : sheet.placed) {
      ++counts[copy.source_id];
      EXPECT_TRUE(identities.insert(copy.instance_id).second) << copy.instance_id;
      ASSERT_TRUE(by_id.count(copy.source_id));
      const VectorNestingShape& source = *by_id[copy.source_id];
      const std::vector<double> allowed = source.rotations.empty() ? req.config.default_rotations : source.rotations;
      bool allowed_rotation = false;
      for (const double r : allowed) {
        const double d = std::fmod(std::fabs(r - copy.rotation), 360.0);
        allowed_rotation = allowed_rotation || std::min(d, 360.0 - d) < 1e-6;
      }
      EXPECT_TRUE(allowed_rotation) << copy.instance_id << " at " << copy.rotation;
      for (const VectorPolygon& c : copy.components) {
        for (const VectorPoint& p : c) {
          EXPECT_GE(p.x, -1e-9);
          EXPECT_LE(p.x, req.config.sheet_width + 1e-9);
          EXPECT_GE(p.y, -1e-9);
          EXPECT_LE(p.y, sheet.used_length + 1e-9);
        }
      }
      // The placed outline is the source turned and moved, nothing else.
      ASSERT_EQ(copy.components.size(), source.components.size());
      const VectorPolygonList turned = vector_transform_polygon_list(source.components, copy.rotation,
                                                                     copy.offset_x, copy.offset_y);
      for (std::size_t k = 0; k < turned.size(); ++k) {
        ASSERT_EQ(turned[k].size(), copy.components[k].size());
        for (std::size_t i = 0; i < turned[k].size(); ++i) {
          EXPECT_NEAR(turned[k][i].x, copy.components[k][i].x, 1e-9);
          EXPECT_NEAR(turned[k][i].y, copy.components[k][i].y, 1e-9);
        }
      }
    }
  }
  for (const VectorNestingShape& s : req.shapes) EXPECT_EQ(counts[s.id], s.quantity) << s.id;
}

}  // namespace dtf::scanline_test
