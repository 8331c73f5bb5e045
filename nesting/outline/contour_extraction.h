#pragma once

// The nesting outline of one artwork, traced from its alpha coverage (or,
// for sources without alpha, its spot-white channel): a simple polygon in
// inches that encloses every pixel whose coverage exceeds the threshold,
// with a bounded number of vertices, plus the traced outer boundaries of
// the visible areas for the preview.
//
// Pixels go onto a coarse occupancy grid (256 x 256 cells by default); the
// grid is cleaned, traced and simplified under the guarantee that every
// occupied cell stays covered. Extraction never fails outward: whatever
// goes wrong, the result is the artwork's full print rectangle, flagged as
// a fallback with a kind and a sentence.
//
// Both entry points are reentrant; a file extraction streams its source in
// bounded reads, so a very large image never sits whole in memory.

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"
#include "imaging/sources/image_types.h"
#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// An artwork file, streamed through a raster source.
struct ContourExtractionSource {
  ImageSourceRef image;
  double width_in = 0.0;  // print size of the cropped artwork
  double height_in = 0.0;
  SourceCropRect crop;  // file pixels; a width or height of 0: the whole image
};

// An RGBA raster in memory: 4 bytes per pixel, rows back to back, alpha in
// the fourth byte. The caller keeps the buffer alive and unchanged during
// the call.
struct ContourExtractionRgbaSource {
  const std::vector<std::uint8_t>* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double width_in = 0.0;
  double height_in = 0.0;
  SourceCropRect crop;
  // 1 allows the coarse grid for large crops (the raster is shared, so
  // reading all of it onto a fine grid buys nothing the preview shows).
  std::uint32_t shared_raster = 0;
};

struct ContourExtractionConfig {
  std::uint8_t alpha_threshold = 8;  // a sample covers when strictly greater
  std::uint32_t grid_max_cells = 256;  // per side; 0 acts as 1
  std::uint64_t max_exact_samples = 16000000;
  std::uint64_t max_non_native_decode_pixels = 1000000;
  std::uint64_t read_budget_bytes = 16777216;  // largest single read; 0 acts as 1
  std::uint64_t max_vertices = 512;
  double simplify_tolerance_in = 0.07874015748031496;  // 2 mm; <= 0: 0.35 x the smaller cell side
  double min_size_in = 0.0001;
  std::uint32_t tiny_island_cells = 1;  // 0: keep every island
  std::uint32_t close_radius_cells = 1;  // 0: no closing
  std::uint32_t dilate_radius_cells = 1;  // 0: no dilation
  std::uint32_t min_morphology_grid_cells = 8;  // 0 acts as 1
  bool use_white_coverage = true;
};

enum class ContourExtractionFallback : std::uint32_t {
  none = 0,
  invalid_input = 1,
  pdf_source = 2,
  unsupported_source = 3,
  no_coverage_channel = 4,
  scan_too_large = 5,
  coverage_read_failed = 6,
  empty_coverage = 7,
  multiple_components = 8,
  invalid_contour = 9,
  vertex_cap = 10,
  contour_too_small = 11,
};

// "none", "invalid input", ...; "unknown" for a value above 11.
const char* contour_extraction_fallback_text(ContourExtractionFallback kind);

struct ContourExtractionResult {
  VectorPolygon outer_contour;
  VectorPolygonList components;  // the outer contour alone, or empty
  VectorPolygon preview_contour;
  VectorPolygonList preview_polygons;  // largest area first
  std::string error;  // the preview boundaries could not be traced; the contour still holds
  bool used_fallback = true;
  ContourExtractionFallback fallback = ContourExtractionFallback::invalid_input;
  std::string message;
  SourceCropRect crop;  // the crop actually used
  std::uint32_t source_width_px = 0;
  std::uint32_t source_height_px = 0;
  std::uint32_t grid_width = 0;
  std::uint32_t grid_height = 0;
  std::uint64_t occupied_cells = 0;
  std::uint64_t vertices_before = 0;
  std::uint64_t vertices_after = 0;
  bool alpha_coverage = false;
  bool white_coverage = false;
  bool sampled_proxy = false;
  std::uint64_t samples = 0;
  std::uint64_t region_reads = 0;
  double width_in = 0.0;
  double height_in = 0.0;
};

ContourExtractionResult extract_contour_from_alpha_coverage(const ContourExtractionRgbaSource& source,
                                                            const ContourExtractionConfig& config);
ContourExtractionResult extract_contour_from_alpha_coverage(const ContourExtractionSource& source,
                                                            const ContourExtractionConfig& config);

}  // namespace dtf
