#pragma once

// The stages of contour extraction: grid sizing and filling, the occupancy
// grid algorithms (labelling, island removal, morphology, loop tracing,
// hull), the cell containment test and the safe simplification ladder.
// Every function is free of state; grids are row-major byte vectors, row 0
// at the top, 0 empty and anything else occupied, and every function first
// checks that a grid holds exactly width x height cells.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/sources/raster_source.h"
#include "nesting/outline/contour_extraction.h"

namespace dtf::contour_extraction_detail {

using OccupancyGrid = std::vector<std::uint8_t>;

// A lattice point: (x, y) is the top-left corner of cell (x, y).
struct GridPoint {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// x first, then y.
bool grid_point_less(GridPoint a, GridPoint b);

using GridLoop = std::vector<GridPoint>;

struct OccupiedComponent {
  std::uint32_t label = 0;  // from 1
  std::uint64_t cells = 0;
};

// Where the lattice points of a grid lie in inches. A grid halved `level`
// times from a full-size grid of `width` x `height` cells has its lattice
// point x at full-size lattice point min(x << level, width): a coarse cell
// covers exactly the full-size cells it was made from, also where an odd
// side left the last coarse cell half empty.
struct GridLattice {
  double print_width = 0.0;
  double print_height = 0.0;
  std::uint32_t width = 0;  // of the full-size grid
  std::uint32_t height = 0;
  std::uint32_t level = 0;

  double x(std::uint64_t lattice_x) const;
  double y(std::uint64_t lattice_y) const;
  VectorPoint point(GridPoint p) const { return {x(p.x), y(p.y)}; }
};

// Which cells a pixel's area overlaps along one axis of `pixels` pixels
// mapped onto `cells` cells, and which pixels overlap one cell. Where the
// grid is coarser than the image a pixel can straddle two cells; it marks
// both, so that an outline containing the marked cells contains the pixel.
struct IndexRange {
  std::uint32_t first = 0;
  std::uint32_t end = 0;  // one past the last
};
IndexRange cells_of_pixel(std::uint64_t pixel, std::uint64_t pixels, std::uint64_t cells);
IndexRange pixels_of_cell(std::uint64_t cell, std::uint64_t pixels, std::uint64_t cells);

// ---------------------------------------------------------------------------
// Grid sizing, fallback and the pipeline (contour_extraction.cpp).

struct ContourGridSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool coarse = false;  // the crop exceeds the exact sample budget
};

ContourGridSize exact_contour_grid(const SourceCropRect& crop, const ContourExtractionConfig& config);
ContourGridSize raster_alpha_contour_grid(const SourceCropRect& crop, const ContourExtractionConfig& config);

ContourExtractionResult rectangle_fallback(double print_width, double print_height, ContourExtractionFallback kind,
                                           const std::string& reason, ContourExtractionResult partial);

ContourExtractionResult contour_from_occupancy_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                    std::uint32_t height, double print_width, double print_height,
                                                    const ContourExtractionConfig& config,
                                                    ContourExtractionResult partial);

// ---------------------------------------------------------------------------
// Streamed coverage fill (coverage_fill.cpp).

bool fill_occupancy_from_exact_native_bands(RasterSource& source, const RasterSourceMeta& meta,
                                            const SourceCropRect& crop, const ContourExtractionConfig& config,
                                            std::uint32_t grid_width, std::uint32_t grid_height,
                                            std::uint32_t channel, bool spot_white, OccupancyGrid& grid,
                                            ContourExtractionResult& result, std::string* message);
bool fill_occupancy_from_sampled_wic_alpha_rows(RasterSource& source, const RasterSourceMeta& meta,
                                                const SourceCropRect& crop, const ContourExtractionConfig& config,
                                                std::uint32_t grid_width, std::uint32_t grid_height,
                                                OccupancyGrid& grid, ContourExtractionResult& result,
                                                std::string* message);

// ---------------------------------------------------------------------------
// Grid algorithms (occupancy_grid.cpp, grid_tracing.cpp).

bool grid_size_ok(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height);

bool label_occupied_components(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                               std::vector<std::uint32_t>& labels, std::vector<OccupiedComponent>& components,
                               std::uint64_t* occupied = nullptr);
OccupancyGrid remove_tiny_islands_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t largest_island);
OccupancyGrid binary_dilate_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t radius);
OccupancyGrid binary_erode_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius);
OccupancyGrid binary_close_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius);

bool trace_occupied_grid_loops(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                               std::vector<GridLoop>& loops);
VectorPolygon traced_outer_boundary_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                      std::uint32_t height, double print_width,
                                                      double print_height);
VectorPolygon traced_outer_boundary_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                      std::uint32_t height, const GridLattice& lattice);
VectorPolygonList traced_preview_boundaries_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                              std::uint32_t height, double print_width,
                                                              double print_height);
VectorPolygon convex_hull_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                            double print_width, double print_height);
VectorPolygon convex_hull_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                            const GridLattice& lattice);
VectorPolygon remove_collinear_vertices(const VectorPolygon& polygon, double tolerance);

// ---------------------------------------------------------------------------
// Containment and the simplification ladder (cell_containment.cpp,
// proxy_simplification.cpp).

// Whether the polygon covers the whole of every occupied cell.
bool polygon_contains_occupied_cells(const VectorPolygon& polygon, const OccupancyGrid& grid, std::uint32_t width,
                                     std::uint32_t height, double print_width, double print_height);
// The same for two grids of one size, building the polygon's row coverage
// once.
bool polygon_contains_occupied_cells_of_both(const VectorPolygon& polygon, const OccupancyGrid& first,
                                             const OccupancyGrid& second, std::uint32_t width, std::uint32_t height,
                                             double print_width, double print_height);

bool simplify_proxy_polygon_safely(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                   const OccupancyGrid& working, std::uint32_t width, std::uint32_t height,
                                   double print_width, double print_height, const ContourExtractionConfig& config,
                                   VectorPolygon& out);
bool simplify_proxy_polygon_candidate_safely(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                             const OccupancyGrid& working, std::uint32_t width,
                                             std::uint32_t height, double print_width, double print_height,
                                             const ContourExtractionConfig& config, VectorPolygon& out);
bool try_coarsened_proxy_polygon_safely(const OccupancyGrid& filled, const OccupancyGrid& working,
                                        std::uint32_t width, std::uint32_t height, double print_width,
                                        double print_height, const ContourExtractionConfig& config,
                                        VectorPolygon& out);
bool conservative_bounds_proxy_polygon(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                       const OccupancyGrid& working, std::uint32_t width, std::uint32_t height,
                                       double print_width, double print_height,
                                       const ContourExtractionConfig& config, VectorPolygon& out);

}  // namespace dtf::contour_extraction_detail
