#pragma once

// Drawing the rows of one placed item: the plan computed once per item, and
// the row kernel that resamples, derives coverage and white, converts colour
// and writes ink planes. One kernel serves three pixel stores: source rows
// read for the strip (low-memory path), the whole decoded image (full-load
// path, rotated or not), and the same image drawn into a prepared raster.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/sources/image_types.h"
#include "rip/compositor/resampling.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {

struct ComposeRowChunkStats {
  std::uint64_t pixels_written = 0;
  std::uint64_t color_convert_ns = 0;
  std::uint64_t icc_init_ns = 0;

  ComposeRowChunkStats& operator+=(const ComposeRowChunkStats& o) {
    pixels_written += o.pixels_written;
    color_convert_ns += o.color_convert_ns;
    icc_init_ns += o.icc_init_ns;
    return *this;
  }
};

// What a source looks like to the plan: from a raster source's description
// or from a decoded image.
struct ItemSourceFacts {
  std::uint8_t kind = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_pixel = 0;
  bool is_rgb = false;
  bool is_cmyk = false;
  bool has_alpha = false;
  std::uint8_t cmyk_tiff_alpha = 0;
  const std::vector<ChannelInfo>* channels = nullptr;
  std::string path;
};
ItemSourceFacts item_source_facts(const RasterSourceMeta& meta);
ItemSourceFacts item_source_facts(const LoadedImage& image, const std::string& path);

struct ItemCrop {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// The placement's crop clamped to the source; the whole source when the
// crop or the source has no area.
ItemCrop clamp_item_crop(const SourceCropRect& crop, std::uint32_t width, std::uint32_t height);

// Everything the kernel reads, computed once per item.
struct ItemPlan {
  std::uint32_t dst_w = 0;
  std::uint32_t dst_h = 0;
  std::int64_t x_off = 0;  // the item's top-left pixel in the destination's grid
  std::int64_t y_off = 0;
  ItemCrop crop;
  std::uint32_t src_w = 0;
  std::uint32_t src_h = 0;
  std::uint32_t bpp = 0;
  std::uint32_t sample_w = 0;  // what is resampled: the crop, or the rotation frame
  std::uint32_t sample_h = 0;
  RotationSampleFrame frame;
  int c = -1, m = -1, y = -1, k = -1, white = -1, alpha = -1, coverage = -1;
  bool rgb = false;
  bool png16 = false;
  bool alpha_usable = false;
  bool white_present = false;
  bool spot_white = false;
  bool white_from_alpha = false;
  bool coverage_from_white = false;
  bool downscaled = false;
  bool white_box = false;
  bool linear_light = false;
  bool upscaled = false;
  bool white_nearest = false;
  bool coverage_nearest = false;
  bool hard_colour = false;
  bool rgb_icc = false;
  bool cmyk_icc = false;
  std::uint32_t icc_channels = 4;
  IccExtraOutputPlan extra;
  bool extra_outputs = false;  // some converter channel beyond K feeds a plane
  int plane_order = 0;         // 2: C M Y K W, 1: K C M Y W, 0: by assignment
  bool has_extra_planes = false;
  std::vector<OutputChannelAssignment> assignments;
  std::vector<int> source_index;  // source channel of each plane
  std::shared_ptr<const PngDeviceColour> png_colour;
  WhiteGenerationMode mode = WhiteGenerationMode::Auto;
  std::vector<AxisSample> x_samples;
  std::vector<AxisBoxRange> x_boxes;
};

// Asks whether the source's white (for `mode`) is two-level; the plan only
// asks when the item is upscaled.
using WhiteKindQuery = std::function<bool(WhiteGenerationMode mode)>;

// Builds the plan of an item drawn at dst_w x dst_h from `sample_w` x
// `sample_h` source positions (the crop, or the rotation frame), and makes
// the colour converters of `icc` ready: ICC enabled without an output
// profile, or a converter that cannot be built, fails closed.
ItemPlan make_item_plan(const StripCompositor& compositor, const ItemSourceFacts& source, const ItemCrop& crop,
                        const RotationSampleFrame& frame, std::uint32_t dst_w, std::uint32_t dst_h, std::int64_t x_off,
                        std::int64_t y_off, StripCompositor::BlitIccContext* icc, const WhiteKindQuery& white_kind,
                        bool profiling, std::uint64_t* icc_init_ns);

// Rows of a prepared raster: which columns each row draws.
struct PreparedRowSink {
  std::uint8_t* coverage = nullptr;
  std::uint32_t* row_begin = nullptr;
  std::uint32_t* row_end = nullptr;
  std::uint8_t* row_full = nullptr;
};

// Source rows first_row .. last_row of the full source width.
struct LowMemoryRows {
  const std::uint8_t* data = nullptr;
  std::uint32_t first_row = 0;
  std::uint32_t last_row = 0;
};

// Draws item rows [row_begin, row_end) into `dest`. `chunk_icc` is the row
// worker's own context (its converters are made ready first); without one
// the converters of `blit_icc` serve.
ComposeRowChunkStats draw_low_memory_rows(const StripCompositor& compositor, const ItemPlan& plan,
                                          const LowMemoryRows& rows, StripBuffer& dest, std::uint32_t row_begin,
                                          std::uint32_t row_end, StripCompositor::BlitIccContext* chunk_icc,
                                          StripCompositor::BlitIccContext* blit_icc, bool profiling);
ComposeRowChunkStats draw_full_load_rows(const StripCompositor& compositor, const ItemPlan& plan,
                                         const LoadedImage& image, StripBuffer& dest, std::uint32_t row_begin,
                                         std::uint32_t row_end, StripCompositor::BlitIccContext* chunk_icc,
                                         StripCompositor::BlitIccContext* blit_icc, bool profiling,
                                         PreparedRowSink* sink = nullptr);

}  // namespace dtf
