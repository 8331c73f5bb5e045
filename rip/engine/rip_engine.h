#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rip/common/drop_map.h"
#include "rip/compositor/color_choke.h"
#include "rip/engine/mask_cache.h"
#include "settings/document/performance_settings.h"
#include "settings/document/settings_enums.h"
#include "settings/job/output_channels.h"

namespace dtf {
namespace detail {
struct SampledRows;
}  // namespace detail

// How the engine chokes the white channel in the device domain. Not the
// job settings' WhiteChokeAlgorithm: the job's adaptive (3) and hybrid (4)
// arrive here as 1 and 2, everything else as production.
enum class RipWhiteChokeAlgorithm : std::uint8_t { production = 0, adaptive = 1, hybrid = 2 };

const char* rip_white_choke_algorithm_name(RipWhiteChokeAlgorithm algorithm);

struct RipConfig {
  std::uint32_t src_dpi = 0;  // compositor grid
  std::uint32_t x_dpi = 0;    // device
  std::uint32_t y_dpi = 0;
  std::int32_t n_channels = 0;
  // Per channel, 256 densities 0..255: entry v is the ink for composed value v.
  std::vector<std::vector<float>> linear_lut;
  MaskParams mask_params;
  std::string mask_dir;  // empty: the default search
  bool choke_enabled = false;
  float choke_amount_px_300 = 0.0f;  // pixels at 300 dpi
  ColorChokeStrategy color_choke_strategy = ColorChokeStrategy::baseline;
  RipWhiteChokeAlgorithm white_choke_algorithm = RipWhiteChokeAlgorithm::production;
  std::uint32_t white_choke_min_width_dots = 3;  // dots at 300 dpi
  bool adaptive_lightness_enabled = true;
  float adaptive_lightness_threshold = 85.0f;  // percent
  ResamplingMode color_resampling = ResamplingMode::Smooth;
  ResamplingMode white_resampling = ResamplingMode::Smooth;
  RipPerformanceSettings performance;
  std::vector<OutputChannelAssignment> channel_inks;  // index = channel
};

// The default density curves of four channels: A x (v / 255)^g with
// (220, 1.2), (220, 1.2), (190, 1.4), (150, 1.5).
std::vector<std::vector<float>> get_linear_lut();

// Turns one composed 8-bit ink plane into device output for one channel:
// screened into a DropMap (resampled to device resolution, curved, choked,
// thresholded against blue-noise masks), or, in the continuous stage, into
// an unscreened 8-bit plane for the vendor's head driver. Configuration,
// curves, palettes and masks are fixed at construction and read-only after
// it, so one engine screens many strips and channels at once; only the
// x-resampling cache of the whole-plane path changes (see prepare_x_table).
// Worker threads live only inside one call; no locks are taken.
class RipEngine {
 public:
  enum class Stage { screened = 0, continuous = 1 };

  struct XEntry {
    std::int32_t start = 0;  // first source column
    std::int32_t count = 0;  // contributing source columns; 0 for none
    std::uint64_t weight_offset = 0;
  };

  // Precomputed drop levels of a white channel screened by nearest
  // sampling: two table reads per pixel.
  struct WhiteDensityPalette {
    std::array<std::uint16_t, 256> density_index{};     // composed value -> position in densities
    std::vector<float> densities;                        // distinct LUT values and 0, ascending
    std::vector<std::array<std::uint8_t, 256>> drop_tables;  // [density][mask value] -> level
  };

  // Offset added to a pixel's device position before the mask lookup, so a
  // placement screened apart from its sheet keeps its own pattern however
  // its rows are grouped into blocks.
  struct MaskPhase {
    std::int64_t x_offset = 0;
    std::int64_t y_offset = 0;
  };

  // Buffers a worker keeps from one screening call to the next. Their
  // contents never carry over; results never depend on them. Strip
  // screening maps source rows in x as its row chunks reach them, so it
  // uses x_rows_q8 for the working copy of the hybrid white choke instead.
  struct ProcessScratch {
    std::vector<float> x_rows;
    std::vector<float> density_plane;
    std::vector<float> density_row;
    std::vector<std::uint32_t> x_rows_q8;
    std::vector<std::uint32_t> density_plane_q8;
    std::vector<std::uint32_t> density_row_q8;
    std::vector<std::uint64_t> row_accumulator;
  };

  struct RipRegionGeometry {
    std::int64_t dest_x = 0;
    std::int64_t dest_y = 0;
    std::uint32_t dest_width = 0;
    std::uint32_t dest_height = 0;
    std::int64_t mask_origin_x = 0;
    std::int64_t mask_origin_y = 0;
    bool global_mask_origin = false;
  };

  // Everything the choke of one strip needs, in device pixels, computed
  // once and read by the screening of every channel of the strip. Planes
  // hold width x height bytes of 0 or 255, or are empty when not built.
  struct DeviceDomainChokeContext {
    // Fresh storage comes zeroed from calloc and is not cleared again, so a
    // plane that stays 0 costs no page writes and the row threads that fill
    // a plane are the first to touch its pages.
    using Plane = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;
    struct DiagonalSourceOffset {
      std::int32_t dx = 0;
      std::int32_t dy = 0;
      std::int64_t linear_offset = 0;  // dy x width + dx
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;  // 0: the rest is empty
    float radius_in = 0.0f;
    float radius_px_x = 0.0f;
    float radius_px_y = 0.0f;
    bool adaptive_white = false;
    bool hybrid_white = false;
    std::uint32_t min_width_dots = 0;
    bool protect_light = false;
    float lightness_threshold = 0.0f;
    std::int32_t offset_min_dx = 0;
    std::int32_t offset_max_dx = 0;
    std::int32_t offset_min_dy = 0;
    std::int32_t offset_max_dy = 0;
    // Inside this rectangle every source offset stays inside the strip.
    std::uint32_t interior_x_begin = 0;
    std::uint32_t interior_x_end = 0;
    std::uint32_t interior_y_begin = 0;
    std::uint32_t interior_y_end = 0;
    std::vector<DiagonalSourceOffset> source_offsets;
    Plane color_occupancy;
    Plane explicit_white;
    Plane coverage;  // 0..255
    Plane adaptive_color_area;
    Plane color_reach;
    std::vector<std::uint32_t> color_reach_row_begin;
    std::vector<std::uint32_t> color_reach_row_end;
    Plane white_presence;
    Plane white_keep;
    std::vector<std::uint32_t> white_keep_row_begin;
    std::vector<std::uint32_t> white_keep_row_end;
    Plane light_protect;
    // -1: none. Its storage, like the planes', is not cleared on allocation:
    // the row threads fill it.
    std::vector<std::int32_t, ZeroedAllocator<std::int32_t>> nearest_color_index;
  };

  // What a screening call did before thresholding; filled only when a
  // record is passed.
  struct ChokeDebugInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool device_domain_pre_threshold = false;
    std::string pre_threshold_mode;
    float radius_in = 0.0f;
    float radius_px_x = 0.0f;
    float radius_px_y = 0.0f;
    bool adaptive_white = false;
    bool hybrid_white = false;
    std::uint32_t min_width_dots = 0;
    bool protect_light = false;
    float lightness_threshold = 0.0f;
    std::vector<std::uint8_t> color_occupancy;
    std::vector<std::uint8_t> explicit_white;
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint8_t> adaptive_color_area;
    std::vector<std::uint8_t> white_presence;
    std::vector<std::uint8_t> white_keep;
    std::vector<std::uint8_t> light_protect;
    std::vector<std::uint8_t> pre_threshold_density;
  };

  RipEngine(const RipConfig& config, Stage stage);

  const RipConfig& config() const { return config_; }
  Stage stage() const { return stage_; }
  const MaskCache& masks() const { return masks_; }
  const WhiteDensityPalette& white_palette(std::int32_t channel) const { return palettes_.at(static_cast<std::size_t>(channel)); }

  bool is_white_channel_index(std::int32_t ch) const;

  // Horizontal resampling table of the whole-plane path. prepare_x_table
  // rebuilds it only for a new (source width, device width) pair; callers
  // that share one engine between threads call it before they start them.
  void build_x_table(std::uint32_t src_width, std::uint32_t dev_width) const;
  void prepare_x_table(std::uint32_t src_width, std::uint32_t dev_width) const;
  void map_row_x(const std::uint8_t* src_row, float* out, std::uint32_t dev_width, std::int32_t channel) const;
  void area_sample_row_y(const float* x_rows, std::uint32_t src_rows, std::uint32_t width, std::uint32_t dev_row,
                         float rows_per_dev_row, float* out) const;
  void area_sample_row_y_with_offset(const float* x_rows, std::uint32_t buffer_rows, std::uint32_t width,
                                     std::uint32_t dev_row, float rows_per_dev_row, std::uint32_t first_src_row,
                                     float* out) const;
  static std::uint32_t map_dest_axis_to_src_nearest(std::uint32_t dest, std::uint32_t dest_len, std::uint32_t src_len);
  static std::vector<std::uint32_t> build_nearest_x_map(std::uint32_t src_width, std::uint32_t dev_width);
  void sample_nearest_density_row(const std::uint8_t* src, std::size_t stride, std::uint32_t src_rows,
                                  std::uint32_t dev_width, std::uint32_t dev_rows, std::uint32_t dev_row,
                                  std::int32_t channel, const std::vector<std::uint32_t>& x_map, float* out) const;
  void sample_nearest_density_row_with_offset(const std::uint8_t* strip, std::size_t stride, std::uint32_t strip_rows,
                                              std::uint32_t first_src_row, std::uint32_t total_src_rows,
                                              std::uint32_t dev_width, std::uint32_t dev_rows, std::uint32_t dev_row,
                                              std::int32_t channel, const std::vector<std::uint32_t>& x_map,
                                              float* out) const;
  static bool source_coverage_edge_at(const std::uint8_t* coverage, std::uint32_t width, std::uint32_t height,
                                      std::int64_t x, std::int64_t y);
  void apply_hard_edge_nearest_density_row(const std::uint8_t* src, const std::uint8_t* coverage,
                                           std::uint32_t src_width, std::uint32_t src_rows, std::uint32_t dev_width,
                                           std::uint32_t dev_rows, std::uint32_t dev_row, std::int32_t channel,
                                           float* densities) const;
  void apply_hard_edge_nearest_density_row_with_offset(const std::uint8_t* strip, const std::uint8_t* coverage,
                                                       std::uint32_t src_width, std::uint32_t strip_rows,
                                                       std::uint32_t first_src_row, std::uint32_t total_src_rows,
                                                       std::uint32_t dev_width, std::uint32_t dev_rows,
                                                       std::uint32_t dev_row, std::int32_t channel,
                                                       float* densities) const;

  // Screens a whole channel plane in one call (mask anchored at the plane's
  // device pixel (0, 0)).
  DropMap process(const std::uint8_t* plane, std::uint32_t width, std::uint32_t height, std::int32_t channel,
                  const std::uint8_t* occupancy = nullptr, ChokeDebugInfo* debug = nullptr,
                  const DeviceDomainChokeContext* ctx = nullptr, ProcessScratch* scratch = nullptr) const;

  // Screens the device rows that source rows y0 .. y0 + rows - 1 of an
  // image of total_height rows map to. The mask is addressed by device
  // position in the whole image (plus the phase), so strips screened apart
  // continue one pattern.
  DropMap process_strip(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows, std::uint32_t y0,
                        std::uint32_t total_height, std::int32_t channel, const std::uint8_t* occupancy = nullptr,
                        ChokeDebugInfo* debug = nullptr, const DeviceDomainChokeContext* ctx = nullptr,
                        ProcessScratch* scratch = nullptr) const;
  DropMap process_strip_with_mask_phase(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows,
                                        std::uint32_t y0, std::uint32_t total_height, const MaskPhase& phase,
                                        std::int32_t channel, const std::uint8_t* occupancy = nullptr,
                                        ChokeDebugInfo* debug = nullptr, const DeviceDomainChokeContext* ctx = nullptr,
                                        ProcessScratch* scratch = nullptr) const;
  DropMap process_region_strip(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows, std::uint32_t y0,
                               std::uint32_t total_height, const RipRegionGeometry& region, std::int32_t channel,
                               const std::uint8_t* occupancy = nullptr, const DeviceDomainChokeContext* ctx = nullptr,
                               ProcessScratch* scratch = nullptr) const;

  // White channels with hard white resampling: nearest sampling, the white
  // density palette and the white pre-threshold choke.
  DropMap process_white_special(const std::uint8_t* plane, std::uint32_t src_width, std::uint32_t src_height,
                                std::int32_t channel, ChokeDebugInfo* debug,
                                const DeviceDomainChokeContext* ctx) const;

  DeviceDomainChokeContext build_device_domain_choke_context(const std::uint8_t* occupancy_plane,
                                                             std::uint32_t src_width, std::uint32_t strip_rows,
                                                             std::uint32_t strip_y0, std::uint32_t total_rows,
                                                             const std::uint8_t* explicit_white_mask,
                                                             const std::uint8_t* white_plane,
                                                             const std::uint8_t* light_mask) const;
  // Forms that derive the light-protection mask from the strip's C, M, Y
  // and K planes.
  DeviceDomainChokeContext build_device_domain_choke_context(const std::uint8_t* occupancy_plane,
                                                             std::uint32_t src_width, std::uint32_t strip_rows,
                                                             std::uint32_t strip_y0, std::uint32_t total_rows,
                                                             const std::uint8_t* explicit_white_mask,
                                                             const std::uint8_t* white_plane,
                                                             const std::array<const std::uint8_t*, 4>& cmyk_planes) const;
  DeviceDomainChokeContext build_device_domain_choke_context(const std::uint8_t* occupancy_plane,
                                                             std::uint32_t src_width, std::uint32_t strip_rows,
                                                             std::uint32_t strip_y0, std::uint32_t total_rows,
                                                             const std::uint8_t* explicit_white_mask,
                                                             const std::uint8_t* white_plane,
                                                             const std::uint8_t* const* cmyk_planes) const;

  bool should_apply_device_domain_white_choke(std::int32_t channel, const DeviceDomainChokeContext* ctx) const;
  bool should_apply_device_domain_color_choke(std::int32_t channel, const std::uint8_t* occupancy) const;
  void apply_device_domain_choke_to_density(std::vector<float>& density, const DeviceDomainChokeContext& ctx) const;
  void apply_device_domain_white_choke_to_density(std::vector<float>& density,
                                                  const DeviceDomainChokeContext& ctx) const;

  // Continuous stage: the channel's curve and choke, rounded back to bytes.
  std::vector<std::uint8_t> prepare_continuous_strip(const std::uint8_t* strip, std::uint32_t width,
                                                     std::uint32_t rows, std::uint32_t first_row,
                                                     std::uint32_t total_rows, std::int32_t channel,
                                                     const std::uint8_t* occupancy,
                                                     const DeviceDomainChokeContext* ctx) const;

 private:
  template <bool kWithPhase>
  DropMap process_strip_impl(const std::uint8_t* src, std::uint32_t width, std::uint32_t rows, std::uint32_t y0,
                             std::uint32_t total_height, const MaskPhase& phase, std::int32_t channel,
                             const std::uint8_t* occupancy, ChokeDebugInfo* debug,
                             const DeviceDomainChokeContext* ctx, ProcessScratch* scratch) const;
  template <bool kWithPhase>
  DropMap process_white_special_strip_impl(const std::uint8_t* src, std::uint32_t src_width, std::uint32_t strip_rows,
                                           std::uint32_t strip_y0, std::uint32_t image_rows, const MaskPhase& phase,
                                           std::int32_t channel, ChokeDebugInfo* debug,
                                           const DeviceDomainChokeContext* ctx) const;
  void build_adaptive_white_choke(DeviceDomainChokeContext& ctx, const detail::SampledRows& sampled,
                                  std::uint64_t color_count, unsigned threads) const;
  bool choke_active() const { return config_.choke_enabled && config_.choke_amount_px_300 > 0.0f; }
  const float* lut(std::int32_t channel) const { return config_.linear_lut[static_cast<std::size_t>(channel)].data(); }

  RipConfig config_;
  Stage stage_;
  MaskCache masks_;
  std::vector<WhiteDensityPalette> palettes_;
  // The whole-plane path's x-resampling cache (see prepare_x_table).
  mutable std::vector<XEntry> x_table_;
  mutable std::vector<float> x_weights_;
  mutable std::uint32_t x_table_src_width_ = 0;
  mutable std::uint32_t x_table_dev_width_ = 0;
};

// q8 quantisation tables of the integer screening path, indexed by a
// density x 256 (0..65280; 21760 is one drop level): the base level, and
// the largest mask value that raises it by one (256: never).
extern const std::array<std::uint8_t, 65281> kFractionalThresholdQ8Lut;
extern const std::array<std::uint16_t, 65281> kFractionalThresholdQ8Limit;

}  // namespace dtf
