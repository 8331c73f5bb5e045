// Filling an occupancy grid from one channel of a raster source in bands
// of bounded size: no read exceeds the read budget (unless one pixel does),
// the band buffer is reused, a cell is examined only until its first
// covering pixel, and a grid row whose cells are all occupied is skipped.

#include <algorithm>

#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {

namespace {

bool fail(std::string* message, const char* text) {
  if (message) *message = text;
  return false;
}

// A reader failure passes its own message on; one without a message gets
// ours.
bool read_failed(std::string* message, const std::string& reader_message, const char* fallback) {
  if (message) *message = reader_message.empty() ? fallback : reader_message;
  return false;
}

const ChannelInfo* find_role(const RasterSourceMeta& meta, ChannelRole role) {
  for (const ChannelInfo& c : meta.channels) {
    if (c.channel_role() == role) return &c;
  }
  return nullptr;
}

// CMYK TIFFs whose spot white sits beside (or instead of) alpha: there a
// pixel carrying process ink covers its cell too.
bool cmyk_ink_rule(const RasterSourceMeta& meta, std::uint32_t channel, bool spot_white) {
  if (!spot_white || meta.kind != static_cast<std::uint8_t>(SourceKind::tiff) || !meta.is_cmyk) return false;
  const ChannelInfo* alpha = find_role(meta, ChannelRole::alpha);
  const std::uint16_t channels = meta.bytes_per_pixel;
  if (channels == 6 && alpha != nullptr) {
    return (channel == 4 && alpha->index == 5) || (channel == 5 && alpha->index == 4);
  }
  return channels == 5 && channel == 4 && alpha == nullptr;
}

class BandFill {
 public:
  BandFill(const SourceCropRect& crop, const ContourExtractionConfig& config, std::uint32_t grid_width,
           std::uint32_t grid_height, std::uint32_t channels, std::uint32_t channel, bool spot_white, bool ink_rule,
           OccupancyGrid& grid, ContourExtractionResult& result)
      : crop_(crop),
        grid_width_(grid_width),
        grid_height_(grid_height),
        channels_(channels),
        channel_(channel),
        mask_(spot_white ? 255 : 0),
        threshold_(config.alpha_threshold),
        ink_rule_(ink_rule),
        grid_(grid),
        result_(result),
        open_cells_(grid_height, static_cast<std::int32_t>(grid_width)) {
    cell_pixels_.reserve(grid_width);
    for (std::uint32_t i = 0; i < grid_width; ++i) cell_pixels_.push_back(pixels_of_cell(i, crop.width, grid_width));
  }

  // Crop row `row`, its pixels [c0, c1) of the crop starting at `pixels`
  // (the sample bytes of crop column c0).
  void process_row(std::uint32_t row, std::uint32_t c0, std::uint32_t c1, const std::uint8_t* pixels) {
    const IndexRange grid_rows = cells_of_pixel(row, crop_.height, grid_height_);
    const IndexRange columns{cells_of_pixel(c0, crop_.width, grid_width_).first,
                             cells_of_pixel(c1 - 1, crop_.width, grid_width_).end};
    for (std::uint32_t g = grid_rows.first; g < grid_rows.end; ++g) {
      if (open_cells_[g] == 0) continue;
      std::uint8_t* cells = grid_.data() + static_cast<std::size_t>(g) * grid_width_;
      for (std::uint32_t i = columns.first; i < columns.end; ++i) {
        if (cells[i]) continue;
        const std::uint32_t from = std::max(cell_pixels_[i].first, c0);
        const std::uint32_t to = std::min(cell_pixels_[i].end, c1);
        for (std::uint32_t px = from; px < to; ++px) {
          ++result_.samples;
          if (!covers(pixels + static_cast<std::size_t>(px - c0) * channels_)) continue;
          cells[i] = 1;
          --open_cells_[g];
          break;
        }
        if (open_cells_[g] == 0) break;
      }
    }
  }

 private:
  bool covers(const std::uint8_t* pixel) const {
    if (static_cast<std::uint8_t>(pixel[channel_] ^ mask_) > threshold_) return true;
    return ink_rule_ && (pixel[0] > threshold_ || pixel[1] > threshold_ || pixel[2] > threshold_ ||
                         pixel[3] > threshold_);
  }

  const SourceCropRect& crop_;
  std::uint32_t grid_width_;
  std::uint32_t grid_height_;
  std::uint32_t channels_;
  std::uint32_t channel_;
  std::uint8_t mask_;
  std::uint8_t threshold_;
  bool ink_rule_;
  OccupancyGrid& grid_;
  ContourExtractionResult& result_;
  std::vector<std::int32_t> open_cells_;  // cells of each grid row not yet occupied
  std::vector<IndexRange> cell_pixels_;
};

}  // namespace

bool fill_occupancy_from_exact_native_bands(RasterSource& source, const RasterSourceMeta& meta,
                                            const SourceCropRect& crop, const ContourExtractionConfig& config,
                                            std::uint32_t grid_width, std::uint32_t grid_height,
                                            std::uint32_t channel, bool spot_white, OccupancyGrid& grid,
                                            ContourExtractionResult& result, std::string* message) {
  const std::uint64_t budget = std::max<std::uint64_t>(1, config.read_budget_bytes);
  const std::uint32_t channels = meta.bytes_per_pixel;
  std::uint64_t row_bytes = static_cast<std::uint64_t>(channels) * crop.width;
  if (row_bytes == 0) return fail(message, "source crop row exceeds addressable region read size");
  if (grid_width == 0 || grid_height == 0 || !grid_size_ok(grid, grid_width, grid_height) || crop.height == 0 ||
      channel >= channels) {
    return fail(message, "coverage grid or channel does not match the source");
  }

  // A platform-decoder source may read narrower regions; every other
  // source reads whole crop rows and refuses rows beyond the budget.
  const bool platform = meta.kind == static_cast<std::uint8_t>(SourceKind::raster);
  std::uint64_t region_width = crop.width;
  if (platform) {
    region_width = std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::max<std::uint64_t>(1, budget / channels),
                                                                       crop.width));
    row_bytes = static_cast<std::uint64_t>(channels) * region_width;
  } else if (budget < row_bytes) {
    return fail(message, "single native source row exceeds contour streaming read budget");
  }
  const std::uint32_t band_rows = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(std::max<std::uint64_t>(1, budget / row_bytes), crop.height)));
  const bool whole_rows = region_width == crop.width && crop.x == 0 && crop.width == meta.width;

  BandFill fill(crop, config, grid_width, grid_height, channels, channel, spot_white,
                cmyk_ink_rule(meta, channel, spot_white), grid, result);
  std::vector<std::uint8_t> band;
  std::string reader_message;
  for (std::uint32_t b = 0; b < crop.height; b += band_rows) {
    const std::uint32_t rows = std::min(band_rows, crop.height - b);
    if (whole_rows) {
      reader_message.clear();
      if (!source.read_rows(crop.y + b, rows, band, &reader_message)) {
        return read_failed(message, reader_message, "coverage row read failed");
      }
      ++result.region_reads;
      const std::size_t stride = static_cast<std::size_t>(meta.width) * channels;
      if (band.size() != stride * rows) return fail(message, "coverage rows returned unexpected byte count");
      for (std::uint32_t r = 0; r < rows; ++r) fill.process_row(b + r, 0, crop.width, band.data() + r * stride);
      continue;
    }
    for (std::uint64_t x = 0; x < crop.width; x += region_width) {
      const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(region_width, crop.width - x));
      const RasterSourceRegion region{crop.x + static_cast<std::uint32_t>(x), crop.y + b, width, rows};
      reader_message.clear();
      if (!source.read_region(region, band, &reader_message)) {
        return read_failed(message, reader_message, "coverage region read failed");
      }
      ++result.region_reads;
      const std::size_t stride = static_cast<std::size_t>(width) * channels;
      if (band.size() != stride * rows) return fail(message, "coverage region returned unexpected byte count");
      for (std::uint32_t r = 0; r < rows; ++r) {
        fill.process_row(b + r, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(x) + width,
                         band.data() + r * stride);
      }
    }
  }
  return true;
}

bool fill_occupancy_from_sampled_wic_alpha_rows(RasterSource& source, const RasterSourceMeta& meta,
                                                const SourceCropRect& crop, const ContourExtractionConfig& config,
                                                std::uint32_t grid_width, std::uint32_t grid_height,
                                                OccupancyGrid& grid, ContourExtractionResult& result,
                                                std::string* message) {
  const ChannelInfo* alpha = find_role(meta, ChannelRole::alpha);
  if (meta.width == 0 || meta.height == 0 || crop.width == 0 || crop.height == 0 || alpha == nullptr ||
      alpha->index >= meta.bytes_per_pixel || grid_width == 0 || grid_height == 0 ||
      !grid_size_ok(grid, grid_width, grid_height)) {
    return fail(message, "invalid WIC alpha proxy geometry");
  }
  if (!fill_occupancy_from_exact_native_bands(source, meta, crop, config, grid_width, grid_height, alpha->index, false,
                                              grid, result, message)) {
    return false;
  }
  if (std::none_of(grid.begin(), grid.end(), [](std::uint8_t v) { return v != 0; })) {
    return fail(message, "WIC alpha proxy saw no alpha coverage");
  }
  result.sampled_proxy = true;
  return true;
}

}  // namespace dtf::contour_extraction_detail
