#pragma once

// The strip compositor: one nested sheet rendered strip by strip into 8-bit
// ink planes on the compositor grid (source_dpi). For each strip it finds
// the placements that touch its rows, draws them (decode, crop, rotate,
// resample, ICC conversion, white generation), draws the sheet's labels and
// synthesises the white underbase. The RIP driver, the continuous-tone
// export and the vendor-printer path pull strips from it; the print-locked
// pipeline pulls strips of local grids (one placement, label or group).
//
// compose_strip and the other const members may run on several threads at
// once; set_config, set_sheet and set_icc must not overlap them.
//
// Lock order: lanes mutex, lane ICC-context mutex, task ICC-context mutex,
// cache mutex, annotation text mutex; the ICC mutex and the profile mutex
// are leaves.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/concurrency/thread_pool.h"
#include "core/types/sheet.h"
#include "imaging/sources/image_types.h"
#include "imaging/sources/raster_source.h"
#include "platform/fonts/label_text_rasterizer.h"
#include "rip/annotations/sheet_annotations.h"
#include "rip/common/drop_map.h"
#include "rip/compositor/build_once.h"
#include "rip/compositor/strip_buffer.h"
#include "rip/compositor/white_underbase.h"
#include "settings/colour/icc_settings.h"

namespace dtf {

class IccConverter;
class PngDeviceColour;

// Counters of a profiled run; times in steady-clock nanoseconds.
struct StripCompositorProfileStats {
  std::uint64_t compose_calls = 0;
  std::uint64_t items_seen = 0;
  std::uint64_t items_blitted = 0;
  std::uint64_t lowmem_items = 0;
  std::uint64_t full_load_items = 0;
  std::uint64_t pixels_written = 0;
  std::uint64_t blit_ns = 0;
  std::uint64_t source_open_ns = 0;
  std::uint64_t source_opens = 0;
  std::uint64_t source_cache_hits = 0;
  std::uint64_t source_read_ns = 0;
  std::uint64_t image_load_ns = 0;
  std::uint64_t icc_init_ns = 0;
  std::uint64_t white_classify_ns = 0;
  std::uint64_t white_classify_hits = 0;
  std::uint64_t white_classify_misses = 0;
  std::uint64_t color_convert_ns = 0;
  std::uint64_t white_underbase_ns = 0;
  std::uint64_t annotation_text_builds = 0;
  std::uint64_t annotation_text_hits = 0;
  std::uint64_t prepared_raster_builds = 0;
  std::uint64_t prepared_raster_hits = 0;
  std::uint64_t prepared_raster_pixels = 0;
  std::uint64_t prepared_raster_row_workers = 0;
};

// Where converter output channels 5 and up go: the plane of each output
// channel, -1 for none (the first four are always C, M, Y, K).
struct IccExtraOutputPlan {
  std::uint32_t output_channels = 4;
  std::vector<std::int32_t> plane_for_channel;
};

// The axis-aligned box of a cropped source after rotation. A frame pixel
// centre (u, v) maps back to the crop at
// sx = (u + min_x) cos + (v + min_y) sin, sy = -(u + min_x) sin + (v + min_y) cos.
struct RotationSampleFrame {
  double angle = 0.0;
  double cos = 1.0;
  double sin = 0.0;
  double min_x = 0.0;
  double min_y = 0.0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool rotated = false;
};

struct LocalPlacementGeometry {
  std::uint32_t local_width = 0;
  std::uint32_t local_height = 0;
  std::uint32_t margin = 0;
};

struct LocalStripResult {
  StripBuffer strip;
  std::uint32_t local_width = 0;
  std::uint32_t local_height = 0;
  std::uint32_t margin = 0;  // 0 for groups
};

// Bytes the compositor's caches may hold besides their entry counts, so
// that a sheet of many large distinct items stays within memory. Counted:
// a decoded image's pixel and white-coverage buffers; a prepared raster's
// planes, alpha, coverage and row tables; a shared raster source's image
// once it holds one materialised. The newest entry is always kept, so one
// entry larger than a cap still caches (alone). Entries evicted while a
// strip still uses them live on until that strip lets them go. The RIP
// driver may lower the caps to fit its memory plan.
struct CompositorCacheByteCaps {
  std::uint64_t images = 512ull << 20;
  std::uint64_t prepared_rasters = 512ull << 20;
  std::uint64_t raster_sources = 256ull << 20;
};

class StripCompositor {
 public:
  struct SourceCacheKey {
    std::string text;
    bool cacheable = false;  // only cacheable keys are stored or looked up
  };

  // ICC converters of one worker; used by one thread at a time, no lock.
  struct BlitIccContext {
    BlitIccContext();
    ~BlitIccContext();
    BlitIccContext(const BlitIccContext&) = delete;
    BlitIccContext& operator=(const BlitIccContext&) = delete;

    std::unique_ptr<IccConverter> rgb_converter;
    std::unique_ptr<IccConverter> cmyk_converter;
    std::string rgb_error;
    std::string cmyk_error;
    bool rgb_attempted = false;
    bool cmyk_attempted = false;
  };

  // Raster sources a worker thread (or one lane task) keeps for itself;
  // never shared.
  struct WorkerRasterSourceCache {
    static constexpr std::size_t kCapacity = 16;
    std::unordered_map<std::string, std::shared_ptr<RasterSource>> sources;
    // Keys whose source can neither be shared nor read row by row: the
    // placement is drawn from the decoded image without reopening the file.
    std::unordered_set<std::string> rows_unavailable;
    ~WorkerRasterSourceCache();
  };

  struct ItemStripSpan {
    std::uint64_t index = 0;
    float top = 0.0f;
    float bottom = 0.0f;
  };

  struct ItemBlitPlan {
    const PlacedItem* placement = nullptr;
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // sheet pixels, clipped to the strip
  };

  // A placement drawn once at its final pixel size; strips copy row spans.
  struct PreparedItemRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t explicit_white = 0;
    std::uint8_t copy_mode = 0;  // 0 general, 1 planes K C M Y W, 2 planes C M Y K W
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint32_t> row_begin;
    std::vector<std::uint32_t> row_end;
    std::vector<std::uint8_t> row_full;
    std::vector<std::uint8_t> alpha;
    std::vector<std::vector<std::uint8_t>> planes;

    std::uint64_t memory_bytes() const;
  };

  explicit StripCompositor(CompositorConfig config);
  ~StripCompositor();
  StripCompositor(const StripCompositor&) = delete;
  StripCompositor& operator=(const StripCompositor&) = delete;

  void set_config(CompositorConfig config);
  void set_sheet(const Sheet& sheet);
  void set_icc(const IccSettings& settings);
  void set_cache_byte_caps(const CompositorCacheByteCaps& caps);
  const CompositorConfig& config() const { return config_; }
  const Sheet& sheet() const { return sheet_; }
  IccSettings icc_settings() const;
  float profile_color_density_max() const;

  // --- strips -------------------------------------------------------------
  std::uint32_t image_h_px() const;
  std::vector<const PlacedItem*> items_in_strip(std::uint32_t y, std::uint32_t h) const;
  StripBuffer compose_strip(std::uint32_t y, std::uint32_t h = 0) const;
  void blit_item(const PlacedItem& placement, StripBuffer& strip, BlitIccContext* icc,
                 WorkerRasterSourceCache* worker_cache, std::int64_t origin_x, std::int64_t origin_y) const;
  void blit_item_impl(const PlacedItem& placement, StripBuffer& strip, BlitIccContext* icc,
                      WorkerRasterSourceCache* worker_cache, std::int64_t origin_x, std::int64_t origin_y,
                      RipAllocationContext& allocation) const;
  void apply_white_underbase(StripBuffer& strip) const;
  void clear_private_worker_lanes() const;
  static WorkerRasterSourceCache& current_private_worker_cache();

  // --- local grids of the print-locked pipeline ---------------------------
  LocalPlacementGeometry local_placement_geometry(const PlacedItem& placement, std::uint32_t margin) const;
  LocalStripResult compose_local_placement_strip(const PlacedItem& placement, std::uint32_t margin, std::uint32_t y,
                                                 std::uint32_t rows) const;
  LocalStripResult compose_local_group_strip(const std::vector<std::size_t>& placement_indices,
                                             const std::vector<SheetAnnotationLabel>& labels, std::int64_t origin_x,
                                             std::int64_t origin_y, std::uint32_t local_width,
                                             std::uint32_t local_height, std::uint32_t y, std::uint32_t rows) const;

  // --- sheet annotations ---------------------------------------------------
  void draw_annotation_labels(StripBuffer& strip, const std::vector<SheetAnnotationLabel>& labels,
                              std::int64_t origin_x, std::int64_t origin_y) const;
  void draw_sheet_annotations(StripBuffer& strip) const;
  std::vector<SheetAnnotationLabel> annotation_labels() const;
  std::shared_ptr<const AnnotationTextRaster> annotation_text_raster(const SheetAnnotationLabel& label,
                                                                     std::uint32_t text_size_px,
                                                                     std::uint32_t available_width_px,
                                                                     std::uint32_t box_height_px) const;
  LocalPlacementGeometry local_annotation_geometry(const SheetAnnotationLabel& label, std::uint32_t margin) const;
  LocalStripResult compose_local_annotation_strip(const SheetAnnotationLabel& label, std::uint32_t margin,
                                                  std::uint32_t y, std::uint32_t rows) const;

  // --- sources and caches --------------------------------------------------
  SourceCacheKey make_source_cache_key(const ImageSourceRef& ref, bool allow_alpha_optimization) const;
  std::shared_ptr<const LoadedImage> get_or_load_image(const ImageSourceRef& ref, const SourceCacheKey& key,
                                                       bool allow_alpha_optimization) const;
  std::shared_ptr<RasterSource> get_or_open_raster_source(const ImageSourceRef& ref, const SourceCacheKey& key,
                                                          WorkerRasterSourceCache* worker_cache) const;
  std::shared_ptr<std::mutex> get_raster_source_use_mutex(const SourceCacheKey& key) const;
  // Drops the source from the worker cache and the shared map when they hold
  // this very object; with `remember_full_load` the worker cache also
  // refuses the key from now on.
  void evict_raster_source(const SourceCacheKey& key, const RasterSource* source, WorkerRasterSourceCache* worker_cache,
                           bool remember_full_load) const;
  void clear_image_cache() const;
  // The shared source cached under the key; none when not cached.
  std::shared_ptr<RasterSource> cached_raster_source(const SourceCacheKey& key) const;
  RasterSourceStats debug_raster_source_stats(const std::string& path) const;
  std::string debug_raster_source_mode(const std::string& path) const;

  // --- prepared item rasters -----------------------------------------------
  std::shared_ptr<const PreparedItemRaster> get_or_prepare_item_raster(const PlacedItem& placement,
                                                                       const SourceCacheKey& key, std::uint32_t width,
                                                                       std::uint32_t height, BlitIccContext* icc) const;
  bool blit_prepared_item(const PreparedItemRaster& raster, const PlacedItem& placement, StripBuffer& strip,
                          std::uint32_t strip_row_begin, std::uint32_t strip_row_end, std::uint32_t item_row_begin,
                          std::uint32_t item_row_end, std::uint64_t* pixels, std::int64_t origin_x,
                          std::int64_t origin_y) const;

  // --- colour conversion (a null context uses the shared converters) -------
  bool ensure_rgb_icc_converter(BlitIccContext* ctx, std::string* error = nullptr) const;
  bool ensure_cmyk_icc_converter(BlitIccContext* ctx, std::string* error = nullptr) const;
  std::uint32_t rgb_icc_output_channels(BlitIccContext* ctx) const;
  std::uint32_t cmyk_icc_output_channels(BlitIccContext* ctx) const;
  bool convert_rgb_to_cmyk_icc(BlitIccContext* ctx, const std::uint8_t* rgb, std::uint8_t* out, std::uint32_t count,
                               const std::uint16_t* rgb16, const std::shared_ptr<const PngDeviceColour>& png) const;
  bool convert_cmyk_to_cmyk_icc(BlitIccContext* ctx, const std::uint8_t* cmyk, std::uint8_t* out,
                                std::uint32_t count) const;
  void convert_cmyk_to_cmyk_icc_or_throw(BlitIccContext* ctx, const std::uint8_t* cmyk, std::uint8_t* out,
                                         std::uint32_t count) const;
  [[noreturn]] static void throw_icc_fail_closed(const std::string& message);
  void debug_force_cmyk_icc_runtime_failure(bool on) { force_cmyk_icc_failure_.store(on); }
  bool cmyk_icc_failure_forced() const { return force_cmyk_icc_failure_.load(); }
  // Whether the coverage that drives white (or opacity) under `mode` is
  // two-level: every tested value at most 4 or at least 251.
  bool get_or_classify_white_kind_for_source(const SourceCacheKey& key, const LoadedImage* image, RasterSource* source,
                                             WhiteGenerationMode mode, bool allow_alpha_optimization) const;

  // --- profiling -----------------------------------------------------------
  void set_profile_enabled(bool on) { profiling_.store(on); }
  bool profile_enabled() const { return profiling_.load(); }
  void reset_profile_stats();
  StripCompositorProfileStats profile_stats() const;
  void add_profile_count(std::uint64_t StripCompositorProfileStats::*counter, std::uint64_t amount) const;
  void add_profile_ns(std::uint64_t StripCompositorProfileStats::*counter, std::uint64_t ns) const;

  // The slots of the item row workers' ICC contexts: grown to `count` under
  // the task ICC-context mutex, which the caller holds for the whole build.
  std::unique_lock<std::mutex> lock_task_icc_contexts() const;
  BlitIccContext* task_icc_context_locked(std::size_t index) const;

 private:
  template <typename Value>
  struct CacheEntry {
    Value value;
    std::uint64_t bytes = 0;
  };
  using ImageCache = std::unordered_map<std::string, CacheEntry<std::shared_ptr<const LoadedImage>>>;
  using SourceCache = std::unordered_map<std::string, CacheEntry<std::shared_ptr<RasterSource>>>;
  using PreparedCache = std::unordered_map<std::string, CacheEntry<std::shared_ptr<const PreparedItemRaster>>>;
  using TextKey = std::tuple<std::string, std::string, std::uint32_t, std::uint32_t, std::uint32_t, bool, bool, bool>;

  void rebuild_spans();
  void clear_icc_cache_locked();
  void prune_image_cache_after_insert_locked(const std::string& key) const;
  void prune_raster_source_cache_after_insert_locked(const std::string& key) const;
  void prune_prepared_item_cache_after_insert_locked(const std::string& key) const;
  void prune_white_kind_cache_after_insert_locked(const std::string& key) const;
  void dispatch_strip_lanes(StripBuffer& strip, const std::vector<const PlacedItem*>& items,
                            const std::vector<ItemBlitPlan>& plans, bool use_plans, std::size_t lanes,
                            bool private_lanes) const;
  // Sources whose decoder is bound to one thread: a strip of copies of one
  // such source loads it once before the lanes start.
  void preload_thread_affine_source(const std::vector<const PlacedItem*>& items) const;
  void draw_label(StripBuffer& strip, const SheetAnnotationLabel& label, std::int64_t origin_x,
                  std::int64_t origin_y) const;
  StripBuffer make_strip(std::uint32_t width, std::uint32_t y, std::uint32_t rows) const;
  bool ensure_converter(BlitIccContext* ctx, bool rgb, std::string* error) const;

  CompositorConfig config_;
  Sheet sheet_;
  std::vector<ItemStripSpan> spans_;
  CompositorCacheByteCaps byte_caps_;

  // Colour management: the sheet's settings and the shared converters.
  mutable std::mutex icc_mutex_;
  IccSettings icc_;
  float profile_color_density_max_ = 0.0f;
  mutable BlitIccContext shared_icc_;
  std::atomic<bool> force_cmyk_icc_failure_{false};

  // Worker ICC contexts: one per strip lane, one per item row worker; both
  // only grow.
  mutable std::mutex lane_icc_mutex_;
  mutable std::vector<std::unique_ptr<BlitIccContext>> lane_icc_contexts_;
  mutable std::mutex task_icc_mutex_;
  mutable std::vector<std::unique_ptr<BlitIccContext>> task_icc_contexts_;

  // Private single-worker lanes for sources whose decoder is bound to one
  // thread.
  mutable std::mutex lanes_mutex_;
  mutable std::vector<std::unique_ptr<ThreadPool>> lanes_;

  mutable std::mutex cache_mutex_;
  mutable ImageCache image_cache_;
  mutable std::uint64_t image_cache_bytes_ = 0;
  mutable SourceCache raster_source_cache_;
  mutable std::uint64_t raster_source_cache_bytes_ = 0;
  mutable std::unordered_map<std::string, std::weak_ptr<std::mutex>> source_use_mutexes_;
  mutable PreparedCache prepared_cache_;
  mutable std::uint64_t prepared_cache_bytes_ = 0;
  mutable BuildOnce prepared_builds_;
  mutable BuildOnce image_loads_;
  mutable std::unordered_map<std::string, bool> white_kind_cache_;

  mutable std::mutex annotation_text_mutex_;
  mutable std::map<TextKey, std::shared_ptr<const AnnotationTextRaster>> annotation_text_cache_;
  mutable std::uint64_t annotation_text_bytes_ = 0;

  std::atomic<bool> profiling_{false};
  mutable std::mutex profile_mutex_;
  mutable StripCompositorProfileStats stats_;
};

// --- free helpers of the compositor -----------------------------------------

// KELMORIN_PARALLEL_COMPOSE_ITEMS: 0 automatic, 1 off, 2 forced.
int compose_parallel_mode_from_env();
// Row workers for preparing or drawing one item of `rows` x `columns`.
unsigned compose_parallel_row_thread_count(std::uint32_t rows, std::uint32_t columns);

// The PNG's own colour declaration when colour management converts it
// without a configured input RGB profile; else empty.
std::shared_ptr<const PngDeviceColour> declared_png_colour(const IccSettings& settings, const std::string& path);
// Refuses a PDF whose separate White cannot be prepared reliably, for the
// white modes that would use it.
void require_supported_pdf_white(const CompositorConfig& config, std::uint32_t pdf_spot_white_status,
                                 const std::string& detail);
IccExtraOutputPlan build_icc_extra_output_plan(const IccSettings& settings,
                                               const std::vector<OutputChannelAssignment>& planes,
                                               std::uint32_t converter_channels);
// Rotation of a placement in degrees, normalised: [0, 360), a quarter turn
// for the rotated flag at angle 0, snapped to 90, 180 and 270.
double effective_rotation_degrees(bool rotated, double rotation_degrees);
RotationSampleFrame make_rotation_sample_frame(bool rotated, std::uint32_t crop_width, std::uint32_t crop_height,
                                               double rotation_degrees);
std::vector<int> source_channel_indices_for_output_planes(const std::vector<ChannelInfo>& channels,
                                                          const std::vector<OutputChannelAssignment>& planes);
// Un-premultiplies associated CMYK TIFF alpha (kind 2), then applies the
// alpha optimisation ramp to the alpha and the separated coverage channel.
bool optimize_rip_source_alpha(std::vector<std::uint8_t>& pixels, std::uint32_t channels, int alpha_index,
                               int coverage_index, const ImageProcessingSettings& settings, std::string& error,
                               std::uint8_t cmyk_tiff_alpha_kind);
// Composes one label pixel: the preview colour laid over the strip's sRGB,
// every ink plane raised to at least the label's ink.
void write_annotation_color_pixel(StripBuffer& strip, std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t c, std::uint8_t m, std::uint8_t yy, std::uint8_t k,
                                  std::uint8_t a);

}  // namespace dtf
