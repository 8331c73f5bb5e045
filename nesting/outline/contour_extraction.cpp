// The two extraction entry points (an RGBA raster in memory, an image file
// streamed through a raster source), the crop and grid sizing they share,
// the grid pipeline both end in, and the rectangle fallback.

#include <algorithm>
#include <cmath>
#include <exception>

#include "imaging/sources/image_meta_probe.h"
#include "imaging/sources/raster_sources.h"
#include "nesting/outline/contour_extraction_internal.h"

namespace dtf {

namespace {

using contour_extraction_detail::OccupancyGrid;

constexpr double kMinPrintSize = 1e-9;

bool valid_print_size(double width_in, double height_in) {
  return std::isfinite(width_in) && std::isfinite(height_in) && width_in > kMinPrintSize && height_in > kMinPrintSize;
}

std::uint64_t crop_pixels(const SourceCropRect& crop) {
  return static_cast<std::uint64_t>(crop.width) * crop.height;
}

}  // namespace

const char* contour_extraction_fallback_text(ContourExtractionFallback kind) {
  switch (kind) {
    case ContourExtractionFallback::none: return "none";
    case ContourExtractionFallback::invalid_input: return "invalid input";
    case ContourExtractionFallback::pdf_source: return "PDF source";
    case ContourExtractionFallback::unsupported_source: return "unsupported source";
    case ContourExtractionFallback::no_coverage_channel: return "no alpha/coverage channel";
    case ContourExtractionFallback::scan_too_large: return "scan too large";
    case ContourExtractionFallback::coverage_read_failed: return "coverage read failed";
    case ContourExtractionFallback::empty_coverage: return "empty coverage";
    case ContourExtractionFallback::multiple_components: return "multiple coverage components";
    case ContourExtractionFallback::invalid_contour: return "invalid contour";
    case ContourExtractionFallback::vertex_cap: return "vertex cap";
    case ContourExtractionFallback::contour_too_small: return "contour too small";
  }
  return "unknown";
}

namespace contour_extraction_detail {

ContourGridSize exact_contour_grid(const SourceCropRect& crop, const ContourExtractionConfig& config) {
  const std::uint32_t n = std::max<std::uint32_t>(1, config.grid_max_cells);
  return {std::max<std::uint32_t>(1, std::min(n, crop.width)), std::max<std::uint32_t>(1, std::min(n, crop.height)),
          false};
}

ContourGridSize raster_alpha_contour_grid(const SourceCropRect& crop, const ContourExtractionConfig& config) {
  const ContourGridSize exact = exact_contour_grid(crop, config);
  const std::uint64_t budget =
      std::min<std::uint64_t>(16ULL * exact.width * exact.height, config.max_exact_samples);
  ContourGridSize out = exact;
  out.coarse = crop_pixels(crop) > budget;
  const std::uint32_t longer = std::max(exact.width, exact.height);
  if (out.coarse && longer >= 129) {
    const double s = 128.0 / longer;
    out.width = static_cast<std::uint32_t>(std::max(1.0, std::round(s * exact.width)));
    out.height = static_cast<std::uint32_t>(std::max(1.0, std::round(s * exact.height)));
  }
  return out;
}

ContourExtractionResult rectangle_fallback(double print_width, double print_height, ContourExtractionFallback kind,
                                           const std::string& reason, ContourExtractionResult partial) {
  ContourExtractionResult r = std::move(partial);
  r.used_fallback = true;
  r.fallback = kind;
  r.message = contour_extraction_fallback_text(kind);
  if (!reason.empty()) r.message += ": " + reason;
  r.outer_contour.clear();
  r.components.clear();
  r.preview_contour.clear();
  r.preview_polygons.clear();
  if (valid_print_size(print_width, print_height)) {
    r.width_in = print_width;
    r.height_in = print_height;
    r.outer_contour = {{0.0, 0.0}, {print_width, 0.0}, {print_width, print_height}, {0.0, print_height}};
    r.components = {r.outer_contour};
    r.preview_contour = r.outer_contour;
    r.preview_polygons = {r.outer_contour};
    r.vertices_after = 4;
  }
  return r;
}

ContourExtractionResult contour_from_occupancy_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                    std::uint32_t height, double print_width, double print_height,
                                                    const ContourExtractionConfig& config,
                                                    ContourExtractionResult partial) {
  ContourExtractionResult r = std::move(partial);
  r.grid_width = width;
  r.grid_height = height;
  if (valid_print_size(print_width, print_height)) {
    r.width_in = print_width;
    r.height_in = print_height;
  }
  auto fallback = [&](ContourExtractionFallback kind, const char* reason) {
    return rectangle_fallback(print_width, print_height, kind, reason, std::move(r));
  };
  if (!valid_print_size(print_width, print_height) || width == 0 || height == 0 ||
      !grid_size_ok(grid, width, height)) {
    return fallback(ContourExtractionFallback::invalid_input, "invalid contour grid geometry");
  }

  std::vector<std::uint32_t> labels;
  std::vector<OccupiedComponent> components;
  std::uint64_t occupied = 0;
  if (!label_occupied_components(grid, width, height, labels, components, &occupied)) {
    return fallback(ContourExtractionFallback::invalid_contour, "coverage component labeling failed");
  }
  r.occupied_cells = occupied;
  if (occupied == 0) return fallback(ContourExtractionFallback::empty_coverage, "no covered cells above threshold");

  // Cleaning shapes only the traced candidate; every accepted outline must
  // still cover the filled grid, islands included.
  OccupancyGrid working = grid;
  if (config.tiny_island_cells != 0 && components.size() >= 2) {
    working = remove_tiny_islands_grid(grid, width, height, config.tiny_island_cells);
  }
  const std::uint32_t m = std::max<std::uint32_t>(1, config.min_morphology_grid_cells);
  if (width >= m && height >= m) {
    if (config.close_radius_cells != 0 && components.size() >= 2) {
      working = binary_close_grid(working, width, height, config.close_radius_cells);
    }
    if (config.dilate_radius_cells != 0) working = binary_dilate_grid(working, width, height, config.dilate_radius_cells);
  }
  if (std::none_of(working.begin(), working.end(), [](std::uint8_t v) { return v != 0; })) working = grid;

  VectorPolygon candidate = traced_outer_boundary_for_occupied_grid(working, width, height, print_width, print_height);
  if (candidate.size() < 3 || !polygon_contains_occupied_cells_of_both(candidate, grid, working, width, height,
                                                                       print_width, print_height)) {
    candidate = convex_hull_for_occupied_grid(working, width, height, print_width, print_height);
  }

  const VectorBounds box = vector_polygon_bounds(candidate);
  const VectorPolygon clean = vector_nesting_detail::clean_polygon(candidate);
  const double area = clean.size() >= 3 ? std::fabs(vector_clean_polygon_signed_area(clean)) : 0.0;
  if (!box.valid || candidate.size() <= 2 || box.max_x - box.min_x < config.min_size_in ||
      box.max_y - box.min_y < config.min_size_in || area < config.min_size_in * config.min_size_in) {
    return fallback(ContourExtractionFallback::contour_too_small, "proxy outer hull is too small for safe nesting");
  }

  VectorPolygon outline;
  if (!simplify_proxy_polygon_safely(candidate, grid, working, width, height, print_width, print_height, config,
                                     outline)) {
    return fallback(ContourExtractionFallback::vertex_cap,
                    "proxy outer hull exceeds vertex budget after safe simplification");
  }

  VectorPolygonList preview = traced_preview_boundaries_for_occupied_grid(grid, width, height, print_width, print_height);
  if (preview.empty()) r.error = "Cannot trace all source-visible preview boundaries";

  r.vertices_before = candidate.size();
  r.vertices_after = outline.size();
  r.outer_contour = outline;
  r.components = {std::move(outline)};
  r.preview_contour = preview.empty() ? VectorPolygon{} : preview.front();
  r.preview_polygons = std::move(preview);
  r.used_fallback = false;
  r.fallback = ContourExtractionFallback::none;
  r.message = r.white_coverage ? "white coverage proxy contour extracted" : "alpha proxy contour extracted";
  return r;
}

}  // namespace contour_extraction_detail

using namespace contour_extraction_detail;

ContourExtractionResult extract_contour_from_alpha_coverage(const ContourExtractionRgbaSource& source,
                                                            const ContourExtractionConfig& config) {
  ContourExtractionResult r;
  r.crop = clamp_source_crop(source.crop, source.width, source.height);
  r.source_width_px = source.width;
  r.source_height_px = source.height;
  r.alpha_coverage = true;
  const double w_in = source.width_in;
  const double h_in = source.height_in;

  const std::uint64_t pixels = static_cast<std::uint64_t>(source.width) * source.height;
  if (!valid_print_size(w_in, h_in) || source.pixels == nullptr || source.width == 0 || source.height == 0 ||
      pixels >= (1ULL << 62) || source.pixels->size() / 4 < pixels || r.crop.width == 0 || r.crop.height == 0) {
    return rectangle_fallback(w_in, h_in, ContourExtractionFallback::invalid_input,
                              "invalid in-memory RGBA contour source", std::move(r));
  }
  if (crop_pixels(r.crop) == 0) {
    return rectangle_fallback(w_in, h_in, ContourExtractionFallback::scan_too_large, "in-memory source crop is empty",
                              std::move(r));
  }

  const ContourGridSize exact = exact_contour_grid(r.crop, config);
  const ContourGridSize chosen = raster_alpha_contour_grid(r.crop, config);
  const bool use_coarse = chosen.coarse && source.shared_raster == 1;
  const ContourGridSize grid_size = use_coarse ? chosen : exact;
  OccupancyGrid grid(static_cast<std::size_t>(grid_size.width) * grid_size.height, 0);

  // Every pixel above the threshold marks each cell its area overlaps.
  std::vector<IndexRange> column_cells(r.crop.width);
  for (std::uint32_t px = 0; px < r.crop.width; ++px) column_cells[px] = cells_of_pixel(px, r.crop.width, grid_size.width);
  const std::uint8_t* data = source.pixels->data();
  for (std::uint32_t py = 0; py < r.crop.height; ++py) {
    const IndexRange rows = cells_of_pixel(py, r.crop.height, grid_size.height);
    const std::uint8_t* row =
        data + (static_cast<std::size_t>(r.crop.y + py) * source.width + r.crop.x) * 4;
    r.samples += r.crop.width;
    for (std::uint32_t px = 0; px < r.crop.width; ++px) {
      if (row[static_cast<std::size_t>(px) * 4 + 3] <= config.alpha_threshold) continue;
      for (std::uint32_t gy = rows.first; gy < rows.end; ++gy) {
        std::uint8_t* cells = grid.data() + static_cast<std::size_t>(gy) * grid_size.width;
        for (std::uint32_t gx = column_cells[px].first; gx < column_cells[px].end; ++gx) cells[gx] = 1;
      }
    }
  }

  std::uint32_t width = grid_size.width;
  std::uint32_t height = grid_size.height;
  if (use_coarse) {
    if (std::any_of(grid.begin(), grid.end(), [](std::uint8_t v) { return v != 0; })) {
      r.sampled_proxy = true;
    } else {
      width = exact.width;
      height = exact.height;
      grid.assign(static_cast<std::size_t>(width) * height, 0);
    }
  }
  return contour_from_occupancy_grid(grid, width, height, w_in, h_in, config, std::move(r));
}

ContourExtractionResult extract_contour_from_alpha_coverage(const ContourExtractionSource& source,
                                                            const ContourExtractionConfig& config) {
  ContourExtractionResult r;
  const double w_in = source.width_in;
  const double h_in = source.height_in;
  auto fallback = [&](ContourExtractionFallback kind, const std::string& reason) {
    return rectangle_fallback(w_in, h_in, kind, reason, std::move(r));
  };
  if (!valid_print_size(w_in, h_in) || source.image.path.empty()) {
    return fallback(ContourExtractionFallback::invalid_input, "missing source path or print dimensions");
  }
  static const char* const kPdf = "PDF contour extraction would require page raster decode";

  // A PDF page is known from the probe, before anything would render it.
  try {
    const ProbedImageMeta probed = ImageMetaProbe::probe(source.image);
    r.source_width_px = probed.width;
    r.source_height_px = probed.height;
    if (probed.kind == static_cast<std::uint8_t>(SourceKind::pdf)) {
      r.crop = clamp_source_crop(source.crop, probed.width, probed.height);
      return fallback(ContourExtractionFallback::pdf_source, kPdf);
    }
  } catch (const std::exception& e) {
    return fallback(ContourExtractionFallback::coverage_read_failed, e.what());
  } catch (...) {
    return fallback(ContourExtractionFallback::coverage_read_failed, "metadata probe failed");
  }

  std::shared_ptr<RasterSource> raster;
  try {
    raster = open_raster_source(source.image);
  } catch (const std::exception& e) {
    return fallback(ContourExtractionFallback::unsupported_source, e.what());
  } catch (...) {
    return fallback(ContourExtractionFallback::unsupported_source, "raster source open failed");
  }
  if (!raster) return fallback(ContourExtractionFallback::unsupported_source, "raster source open returned null");

  const RasterSourceMeta& meta = raster->meta();
  r.source_width_px = meta.width;
  r.source_height_px = meta.height;
  r.crop = clamp_source_crop(source.crop, meta.width, meta.height);
  if (meta.kind == static_cast<std::uint8_t>(SourceKind::pdf)) {
    return fallback(ContourExtractionFallback::pdf_source, kPdf);
  }
  const std::uint32_t channels = meta.bytes_per_pixel;
  if (meta.width == 0 || meta.height == 0 || channels == 0 || r.crop.width == 0 || r.crop.height == 0) {
    return fallback(ContourExtractionFallback::invalid_input, "empty raster metadata");
  }

  const ChannelInfo* alpha = nullptr;
  const ChannelInfo* white = nullptr;
  for (const ChannelInfo& c : meta.channels) {
    if (!alpha && c.channel_role() == ChannelRole::alpha) alpha = &c;
    if (!white && c.channel_role() == ChannelRole::white) white = &c;
  }
  std::uint32_t channel = 0;
  bool spot_white = false;
  if (alpha != nullptr && alpha->index < channels && meta.has_alpha) {
    channel = alpha->index;
    r.alpha_coverage = true;
  } else if (config.use_white_coverage && white != nullptr && white->index < channels) {
    channel = white->index;
    spot_white = true;
    r.white_coverage = true;
  } else {
    return fallback(ContourExtractionFallback::no_coverage_channel,
                    "source has no alpha or spot-white coverage channel");
  }
  if (crop_pixels(r.crop) == 0) return fallback(ContourExtractionFallback::scan_too_large, "source crop is empty");
  if (!raster->supports_native_row_reads() && crop_pixels(r.crop) > config.max_non_native_decode_pixels) {
    return fallback(ContourExtractionFallback::scan_too_large,
                    "non-native row reader would require too much fallback decode work");
  }

  const ContourGridSize exact = exact_contour_grid(r.crop, config);
  const ContourGridSize coarse = raster_alpha_contour_grid(r.crop, config);
  OccupancyGrid grid(static_cast<std::size_t>(coarse.width) * coarse.height, 0);
  const bool platform = meta.kind == static_cast<std::uint8_t>(SourceKind::raster);
  if (coarse.width != 0 && coarse.height != 0 && platform && r.alpha_coverage && coarse.coarse &&
      fill_occupancy_from_sampled_wic_alpha_rows(*raster, meta, r.crop, config, coarse.width, coarse.height, grid, r,
                                                 nullptr)) {
    return contour_from_occupancy_grid(grid, coarse.width, coarse.height, w_in, h_in, config, std::move(r));
  }

  grid.assign(static_cast<std::size_t>(exact.width) * exact.height, 0);
  std::string message;
  if (!fill_occupancy_from_exact_native_bands(*raster, meta, r.crop, config, exact.width, exact.height, channel,
                                              spot_white, grid, r, &message)) {
    return fallback(ContourExtractionFallback::coverage_read_failed,
                    message.empty() ? std::string("coverage grid fill failed") : message);
  }
  return contour_from_occupancy_grid(grid, exact.width, exact.height, w_in, h_in, config, std::move(r));
}

}  // namespace dtf
