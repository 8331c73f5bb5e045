#include "rip/compositor/strip_compositor.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/concurrency/fork_join.h"
#include "core/concurrency/thread_priority.h"
#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "imaging/colour/icc_converter.h"
#include "imaging/sources/raster_sources.h"
#include "rip/compositor/compositor_internal.h"

namespace dtf {
namespace {

// A placement this large uses its own row parallelism; drawing it beside
// others on lanes would oversubscribe the machine.
constexpr std::uint64_t kSerialItemPixels = 4194304;  // 2048 x 2048
// Below this many clipped pixels per strip, starting lanes costs more than
// it saves.
constexpr std::uint64_t kParallelStripPixels = 524288;

// KELMORIN_COMPOSE_THREADS when it starts with a digit and reads non-zero,
// capped at 16; 0 otherwise.
unsigned compose_threads_from_env() {
  const char* value = std::getenv("KELMORIN_COMPOSE_THREADS");
  if (value == nullptr || !std::isdigit(static_cast<unsigned char>(value[0]))) return 0;
  std::uint64_t n = 0;
  for (const char* p = value; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    n = std::min<std::uint64_t>(n * 10 + static_cast<unsigned>(*p - '0'), 1000000);
  }
  return static_cast<unsigned>(std::min<std::uint64_t>(n, 16));
}

unsigned hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::int64_t pixel_position(double inches, std::uint32_t dpi) { return std::llround(inches * dpi); }

}  // namespace

int compose_parallel_mode_from_env() {
  const char* value = std::getenv("KELMORIN_PARALLEL_COMPOSE_ITEMS");
  if (value == nullptr) return 0;
  const std::string v = lower_ascii(value);
  if (v == "0" || v == "no" || v == "off" || v == "false" || v == "disable") return 1;
  if (v == "1" || v == "true" || v == "on" || v == "yes" || v == "force") return 2;
  return 0;
}

unsigned compose_parallel_row_thread_count(std::uint32_t rows, std::uint32_t columns) {
  const int mode = compose_parallel_mode_from_env();
  if (rows < 128 || columns == 0 || mode == 1) return 1;
  unsigned cap = compose_threads_from_env();
  if (cap == 0) cap = std::clamp(hardware_threads() / 2, 2u, 8u);
  if (mode == 2) return cap;
  const std::uint64_t by_work = static_cast<std::uint64_t>(rows) * columns / 262144;
  return static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(cap, by_work)));
}

StripCompositor::BlitIccContext::BlitIccContext() = default;
StripCompositor::BlitIccContext::~BlitIccContext() = default;
StripCompositor::WorkerRasterSourceCache::~WorkerRasterSourceCache() = default;

StripCompositor::StripCompositor(CompositorConfig config) : config_(std::move(config)) {
  icc_.enabled = false;
  icc_.intent = 1;
  icc_.use_bpc = true;
}

StripCompositor::~StripCompositor() {
  std::lock_guard<std::mutex> lock(lanes_mutex_);
  while (!lanes_.empty()) lanes_.pop_back();
}

void StripCompositor::set_config(CompositorConfig config) {
  config_ = std::move(config);
  clear_image_cache();
}

void StripCompositor::set_sheet(const Sheet& sheet) {
  sheet_ = sheet;
  rebuild_spans();
  clear_image_cache();
}

void StripCompositor::set_cache_byte_caps(const CompositorCacheByteCaps& caps) {
  std::lock_guard<std::mutex> lock(cache_mutex_);
  byte_caps_ = caps;
}

void StripCompositor::rebuild_spans() {
  spans_.clear();
  spans_.reserve(sheet_.items.size());
  for (std::size_t i = 0; i < sheet_.items.size(); ++i) {
    const PlacedItem& item = sheet_.items[i];
    spans_.push_back({i, item.y_in, item.y_in + item.height_in});
  }
  std::stable_sort(spans_.begin(), spans_.end(), [](const ItemStripSpan& a, const ItemStripSpan& b) {
    if (a.top != b.top) return a.top < b.top;
    if (a.bottom != b.bottom) return a.bottom < b.bottom;
    return a.index < b.index;
  });
}

std::uint32_t StripCompositor::image_h_px() const {
  const std::uint32_t dpi = config_.source_dpi;
  if (dpi == 0 || !std::isfinite(config_.sheet_height_in)) {
    throw std::invalid_argument("Invalid source-grid sheet height or DPI");
  }
  double h = std::ceil(std::max(static_cast<double>(config_.sheet_height_in), 0.0) * dpi - 0.0001);
  for (const PlacedItem& item : sheet_.items) {
    if (!std::isfinite(item.y_in) || !std::isfinite(item.height_in) || item.height_in < 0.0f) {
      throw std::invalid_argument("Invalid source-grid placement height");
    }
    const double y = item.y_in;
    const double fh = item.height_in;
    const double rows = std::max(std::ceil(fh * dpi - 0.0001), 1.0);
    h = std::max({h, std::round(y * dpi) + rows, std::ceil((y + fh) * dpi - 0.0001)});
  }
  if (h > 4294967295.0) throw std::overflow_error("Source-grid sheet height exceeds the supported pixel range");
  return h < 0.0 ? 0u : static_cast<std::uint32_t>(h);
}

std::vector<const PlacedItem*> StripCompositor::items_in_strip(std::uint32_t y, std::uint32_t h) const {
  const std::uint32_t dpi = config_.source_dpi;
  const std::int64_t end = static_cast<std::int64_t>(y) + h;
  std::vector<std::size_t> found;
  for (const ItemStripSpan& span : spans_) {
    if (span.index >= sheet_.items.size()) continue;
    const PlacedItem& item = sheet_.items[span.index];
    if (!std::isfinite(item.y_in) || !std::isfinite(item.height_in)) continue;
    const std::int64_t top = pixel_position(item.y_in, dpi);
    const std::int64_t rows = item_pixel_extent(item.height_in, dpi);
    if (top >= end) break;
    if (static_cast<std::int64_t>(y) >= top + rows) continue;
    found.push_back(span.index);
  }
  std::sort(found.begin(), found.end());
  std::vector<const PlacedItem*> items;
  items.reserve(found.size());
  for (std::size_t i : found) items.push_back(&sheet_.items[i]);
  return items;
}

StripBuffer StripCompositor::make_strip(std::uint32_t width, std::uint32_t y, std::uint32_t rows) const {
  StripBuffer strip;
  strip.width = width;
  strip.height = rows;
  strip.y = y;
  strip.assignments = compositor_plane_assignments(config_);
  strip.plane_count = static_cast<std::uint32_t>(strip.assignments.size());
  strip.has_alpha = config_.emit_alpha;
  strip.has_srgb = config_.emit_srgb;
  strip.allocate();
  return strip;
}

StripBuffer StripCompositor::compose_strip(std::uint32_t y, std::uint32_t h) const {
  if (h == 0) h = config_.strip_height;
  const bool profiling = profile_enabled();
  if (profiling) add_profile_count(&StripCompositorProfileStats::compose_calls, 1);
  const std::uint32_t dpi = config_.source_dpi;
  StripBuffer strip = make_strip(sheet_width_px(config_), y, h);

  const std::vector<const PlacedItem*> items = items_in_strip(y, h);
  if (profiling) add_profile_count(&StripCompositorProfileStats::items_seen, items.size());
  const SheetAnnotationSettings& notes = config_.annotations;
  if (items.empty() && !notes.item_labels_enabled && !notes.sheet_label_enabled) return strip;
  Logger::instance().log(LogLevel::DEBUG, "StripCompositor: strip y=", y, " h=", h, " items=", items.size());

  std::size_t lanes = 1;
  std::vector<ItemBlitPlan> plans;
  bool parallel_safe = true;
  if (!items.empty()) {
    std::uint64_t pixel_sum = 0;
    bool serial = false;
    for (const PlacedItem* item : items) {
      const std::int64_t w = item_pixel_extent(item->width_in, dpi);
      const std::int64_t r = item_pixel_extent(item->height_in, dpi);
      if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(r) >= kSerialItemPixels) {
        serial = true;
        break;
      }
      const std::int64_t x0 = pixel_position(item->x_in, dpi);
      const std::int64_t t = pixel_position(item->y_in, dpi);
      ItemBlitPlan plan{item, std::max<std::int64_t>(x0, 0), std::max<std::int64_t>(t, y),
                        std::min<std::int64_t>(x0 + w, strip.width),
                        std::min<std::int64_t>(t + r, static_cast<std::int64_t>(y) + h)};
      if (plan.x1 > plan.x0 && plan.y1 > plan.y0) {
        pixel_sum += static_cast<std::uint64_t>((plan.x1 - plan.x0) * (plan.y1 - plan.y0));
        plans.push_back(plan);
      }
    }
    if (serial) {
      plans.clear();
    } else {
      for (std::size_t i = 0; i < plans.size() && parallel_safe; ++i) {
        for (std::size_t j = i + 1; j < plans.size(); ++j) {
          const ItemBlitPlan& a = plans[i];
          const ItemBlitPlan& b = plans[j];
          if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
            parallel_safe = false;
            break;
          }
        }
      }
      const int mode = compose_parallel_mode_from_env();
      if (parallel_safe && plans.size() > 1 && mode != 1) {
        unsigned budget = compose_threads_from_env();
        if (budget == 0) budget = std::min(std::max(hardware_threads(), 2u), 12u);
        if (pixel_sum >= kParallelStripPixels || mode == 2) {
          lanes = std::min<std::size_t>(budget, plans.size());
          if (lanes < 2) lanes = 1;
        }
      }
    }
  }

  bool private_lanes = false;
  for (const PlacedItem* item : items) {
    if (raster_source_uses_thread_affine_decoder(ImageSourceRef{item->source_path, source_page(*item)})) {
      private_lanes = true;
      break;
    }
  }
  if (private_lanes) preload_thread_affine_source(items);

  if (!items.empty()) {
    dispatch_strip_lanes(strip, items, plans, lanes >= 2 && parallel_safe, lanes, private_lanes);
  }
  draw_annotation_labels(strip, build_sheet_annotation_labels(sheet_, notes, config_.sheet_width_in, dpi), 0, 0);
  apply_white_underbase(strip);
  return strip;
}

void StripCompositor::dispatch_strip_lanes(StripBuffer& strip, const std::vector<const PlacedItem*>& items,
                                           const std::vector<ItemBlitPlan>& plans, bool use_plans, std::size_t lanes,
                                           bool private_lanes) const {
  const std::size_t n = use_plans ? plans.size() : items.size();
  auto entry = [&](std::size_t i) -> const PlacedItem& { return use_plans ? *plans[i].placement : *items[i]; };
  auto run_lane = [&](std::size_t lane, BlitIccContext* ctx, WorkerRasterSourceCache& cache) {
    ScopedBackgroundThreadPriority background;
    const std::size_t begin = lane * n / lanes;
    const std::size_t end = (lane + 1) * n / lanes;
    for (std::size_t i = begin; i < end; ++i) {
      const bool profiling = profile_enabled();
      const auto start = std::chrono::steady_clock::now();
      blit_item(entry(i), strip, ctx, &cache, 0, 0);
      if (profiling) add_profile_ns(&StripCompositorProfileStats::blit_ns, elapsed_ns(start));
    }
  };

  if (private_lanes) {
    std::lock_guard<std::mutex> lanes_lock(lanes_mutex_);
    while (lanes_.size() < lanes) {
      lanes_.push_back(std::make_unique<ThreadPool>(1, ThreadPoolWorkerPriority::background));
    }
    std::unique_lock<std::mutex> icc_lock(lane_icc_mutex_, std::defer_lock);
    if (lanes >= 2) {
      icc_lock.lock();
      while (lane_icc_contexts_.size() < lanes) lane_icc_contexts_.push_back(std::make_unique<BlitIccContext>());
    }
    std::vector<std::future<void>> tasks;
    std::exception_ptr failure;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      BlitIccContext* ctx = lanes >= 2 ? lane_icc_contexts_[lane].get() : nullptr;
      try {
        tasks.push_back(
            lanes_[lane]->submit([&run_lane, lane, ctx] { run_lane(lane, ctx, current_private_worker_cache()); }));
      } catch (...) {
        failure = std::current_exception();
        break;
      }
    }
    for (auto& task : tasks) {
      try {
        task.get();
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (failure) std::rethrow_exception(failure);
    return;
  }

  if (lanes < 2) {
    WorkerRasterSourceCache cache;
    run_lane(0, nullptr, cache);
    return;
  }

  // Placements of a parallel strip never overlap, so the lanes write
  // disjoint pixels of the shared strip. One such dispatch at a time per
  // compositor: the lane contexts are not shared.
  std::lock_guard<std::mutex> icc_lock(lane_icc_mutex_);
  while (lane_icc_contexts_.size() < lanes) lane_icc_contexts_.push_back(std::make_unique<BlitIccContext>());
  fork_join(lanes, lanes, [&](std::size_t lane) {
    WorkerRasterSourceCache cache;
    run_lane(lane, lane_icc_contexts_[lane].get(), cache);
  });
}

void StripCompositor::blit_item(const PlacedItem& placement, StripBuffer& strip, BlitIccContext* icc,
                                WorkerRasterSourceCache* worker_cache, std::int64_t origin_x,
                                std::int64_t origin_y) const {
  RipAllocationContext allocation{};
  observe_rip_allocation(allocation,
                         [&] { blit_item_impl(placement, strip, icc, worker_cache, origin_x, origin_y, allocation); });
}

void StripCompositor::apply_white_underbase(StripBuffer& strip) const {
  const bool profiling = profile_enabled();
  const auto start = std::chrono::steady_clock::now();
  WhiteUnderbaseOptions o;
  o.mode = config_.white_generation_mode;
  o.choke_enabled = config_.source_choke_enabled;
  o.choke_amount_px_at_300dpi = config_.source_choke_amount;
  o.color_choke_strategy = config_.source_choke_strategy;
  o.ink_limit_enabled = config_.white_ink_limit;
  o.total_ink_budget_pct = config_.white_ink_start;
  o.max_white_pct = config_.white_max;
  o.min_white_pct = config_.white_min;
  o.color_density_max_pct = config_.color_density_max > 0.0f ? config_.color_density_max : profile_color_density_max();
  synthesize_white_underbase_strip(strip, config_.source_dpi, o);
  if (profiling) add_profile_ns(&StripCompositorProfileStats::white_underbase_ns, elapsed_ns(start));
}

void StripCompositor::clear_private_worker_lanes() const {
  std::lock_guard<std::mutex> lock(lanes_mutex_);
  while (!lanes_.empty()) lanes_.pop_back();  // last to first; each joins its worker
}

StripCompositor::WorkerRasterSourceCache& StripCompositor::current_private_worker_cache() {
  thread_local WorkerRasterSourceCache cache;
  return cache;
}

void StripCompositor::reset_profile_stats() {
  std::lock_guard<std::mutex> lock(profile_mutex_);
  stats_ = StripCompositorProfileStats{};
}

StripCompositorProfileStats StripCompositor::profile_stats() const {
  std::lock_guard<std::mutex> lock(profile_mutex_);
  return stats_;
}

void StripCompositor::add_profile_count(std::uint64_t StripCompositorProfileStats::*counter,
                                        std::uint64_t amount) const {
  if (amount == 0 || !profile_enabled()) return;
  std::lock_guard<std::mutex> lock(profile_mutex_);
  stats_.*counter += amount;
}

void StripCompositor::add_profile_ns(std::uint64_t StripCompositorProfileStats::*counter, std::uint64_t ns) const {
  add_profile_count(counter, ns);
}

std::unique_lock<std::mutex> StripCompositor::lock_task_icc_contexts() const {
  return std::unique_lock<std::mutex>(task_icc_mutex_);
}

StripCompositor::BlitIccContext* StripCompositor::task_icc_context_locked(std::size_t index) const {
  while (task_icc_contexts_.size() <= index) task_icc_contexts_.push_back(std::make_unique<BlitIccContext>());
  return task_icc_contexts_[index].get();
}

}  // namespace dtf
