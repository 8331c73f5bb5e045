#include "rip/driver/rip_hardware_profile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/foundation/string_util.h"

namespace dtf {
namespace {

// Active reservation scopes. Sequentially consistent changes, acquire reads:
// a profile detected after a reservation began always sees it.
std::atomic<int> g_live_print_reservations{0};

constexpr std::uint64_t kMediumWork = 45000000;
constexpr std::uint64_t kLargeWork = 120000000;

std::uint32_t cores_of(const RipHardwareProfile& profile) { return profile.rip_cores == 0 ? 2 : profile.rip_cores; }

bool live_print(const RipHardwareProfile& profile) { return profile.reserved_cores > 0; }

RipPerformanceSettings normalized(const RipPerformanceSettings& settings, const RipHardwareProfile& profile) {
  return normalize_rip_performance_settings(settings, cores_of(profile));
}

// A usable count: digits were read and the value is not 0.
bool parse_env_count(const char* text, std::uint64_t& value) {
  if (text == nullptr || text[0] == '\0') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || v == 0) return false;
  value = v;
  return true;
}

bool manual(const RipPerformanceSettings& s) { return s.mode == RipPerformanceMode::manual; }

}  // namespace

bool parse_env_bool(const char* text, bool& value) {
  const std::string t = lower_ascii(text == nullptr ? std::string() : std::string(text));
  if (t == "1" || t == "on" || t == "yes" || t == "true" || t == "force") {
    value = true;
    return true;
  }
  if (t == "0" || t == "false" || t == "off" || t == "no" || t == "disable") {
    value = false;
    return true;
  }
  return false;
}

ScopedRipLivePrintResourceReservation::ScopedRipLivePrintResourceReservation() {
  g_live_print_reservations.fetch_add(1);
  active = true;
}

ScopedRipLivePrintResourceReservation::~ScopedRipLivePrintResourceReservation() {
  if (active) g_live_print_reservations.fetch_sub(1);
}

bool rip_live_print_resource_reservation_active() {
  return g_live_print_reservations.load(std::memory_order_acquire) != 0;
}

RipHardwareProfile make_rip_hardware_profile(std::uint32_t cores) {
  const std::uint32_t n = cores == 0 ? 2 : cores;
  return {n, n, 0};
}

RipHardwareProfile make_rip_hardware_profile_for_live_print(std::uint32_t cores) {
  const std::uint32_t n = cores == 0 ? 2 : cores;
  if (n == 1) return {1, 1, 0};
  const std::uint32_t reserved = std::min({std::max(n + 3, 7u) / 4, n - 1, 6u});
  return {std::max(1u, n - reserved), n, reserved};
}

RipHardwareProfile detect_rip_hardware_profile() {
  const std::uint32_t n = std::thread::hardware_concurrency();
  return rip_live_print_resource_reservation_active() ? make_rip_hardware_profile_for_live_print(n)
                                                      : make_rip_hardware_profile(n);
}

RipResourceEnv read_rip_resource_env() {
  RipResourceEnv env;
  env.parallel_sheets = std::getenv("KELMORIN_PARALLEL_SHEETS");
  env.sheet_threads = std::getenv("KELMORIN_SHEET_THREADS");
  env.parallel_channels = std::getenv("KELMORIN_PARALLEL_CHANNELS");
  env.parallel_rows = std::getenv("KELMORIN_PARALLEL_ROWS");
  env.row_threads = std::getenv("KELMORIN_ROW_THREADS");
  env.max_concurrent_jobs = std::getenv("KELMORIN_MAX_CONCURRENT_JOBS");
  return env;
}

RipJobWeightEstimate estimate_rip_job_weight(bool full_sheet, std::uint32_t sheet_count, std::uint64_t pixel_count) {
  RipJobWeightEstimate e;
  e.full_sheet = full_sheet;
  e.single_file = !full_sheet;
  e.sheet_count = std::max(sheet_count, 1u);
  e.pixel_count = pixel_count;
  e.weight = pixel_count < kMediumWork ? 1.0 : pixel_count < kLargeWork ? 2.0 : 3.0;
  if (full_sheet) e.weight += 0.75;
  if (sheet_count >= 2) e.weight += std::min(0.35 * (sheet_count - 1), 2.0);
  return e;
}

std::uint32_t rip_sheet_thread_cap(std::uint32_t sheet_count, const RipHardwareProfile& profile,
                                   const RipResourceEnv& env, const RipPerformanceSettings& settings) {
  if (sheet_count < 2 || live_print(profile)) return 1;
  bool parallel = true;
  if (parse_env_bool(env.parallel_sheets, parallel) && !parallel) return 1;
  const std::uint32_t most = std::min(sheet_count, 8u);
  std::uint64_t value = 0;
  if (parse_env_count(env.sheet_threads, value)) return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, most));
  const RipPerformanceSettings s = normalized(settings, profile);
  if (manual(s)) {
    if (s.parallel_sheets == RipPerformanceSwitch::disabled) return 1;
    if (s.sheet_threads > 0) return std::min(s.sheet_threads, most);
  }
  return std::min({std::max(cores_of(profile) / 6, 1u), most, 4u});
}

std::uint32_t rip_channel_thread_cap(const RipHardwareProfile& profile, const RipPerformanceSettings& settings) {
  if (live_print(profile)) return 1;
  const RipPerformanceSettings s = normalized(settings, profile);
  const std::uint32_t threads = manual(s) && s.channel_threads > 0 ? s.channel_threads : std::max(cores_of(profile), 2u);
  return std::min(threads, 5u);
}

bool rip_parallel_channels_enabled(bool allowed, std::uint64_t pixels, std::uint64_t min_pixels,
                                   const RipHardwareProfile& profile, const RipResourceEnv& env,
                                   const RipPerformanceSettings& settings) {
  bool forced = false;
  if (parse_env_bool(env.parallel_channels, forced)) return forced;
  const RipPerformanceSettings s = normalized(settings, profile);
  const bool several = rip_channel_thread_cap(profile, settings) > 1;
  if (manual(s)) {
    if (s.parallel_channels == RipPerformanceSwitch::disabled) return false;
    if (s.parallel_channels == RipPerformanceSwitch::enabled) return several;
  }
  return allowed && pixels >= min_pixels && several;
}

std::uint32_t rip_row_thread_cap(std::uint32_t rows, std::uint32_t width, const RipHardwareProfile& profile,
                                 const RipResourceEnv& env, const RipPerformanceSettings& settings) {
  if (rows < 2 || width == 0) return 1;
  const std::uint32_t c = cores_of(profile);
  bool forced = false;
  if (parse_env_bool(env.parallel_rows, forced) && !forced) return 1;
  const std::uint64_t pixels = std::uint64_t{rows} * width;
  const std::uint64_t h = std::min<std::uint64_t>((pixels + 65535) / 65536, 64);
  std::uint64_t limit = 0;
  std::uint64_t value = 0;
  if (parse_env_count(env.row_threads, value)) {
    limit = std::min<std::uint64_t>(value, 64);
  } else if (pixels >= kLargeWork) {
    limit = std::min<std::uint64_t>(std::max(c, 2u), 64);
  } else if (pixels >= kMediumWork) {
    limit = std::min<std::uint64_t>(std::max((3 * c + 3) / 4, 2u), 64);
  } else {
    limit = std::min<std::uint64_t>(std::max(c, 2u), 8);
    if (rows <= 128) limit = std::min<std::uint64_t>(std::max(limit, h), c);
  }

  const RipPerformanceSettings s = normalized(settings, profile);
  std::uint64_t threads = 0;
  bool heuristic = !forced;
  if (manual(s) && !forced) {
    if (s.parallel_rows == RipPerformanceSwitch::disabled) return 1;
    if (s.row_threads > 0) {
      threads = std::min<std::uint64_t>({s.row_threads, rows, 64});
      heuristic = false;
    } else if (s.parallel_rows == RipPerformanceSwitch::enabled) {
      heuristic = false;
    }
  }
  if (threads == 0) {
    if (heuristic) {
      // Small blocks are not worth a thread start.
      if (rows < 64 || pixels < 262144) return 1;
      const std::uint64_t r = rows > 128 ? rows / 16 : std::max<std::uint64_t>(rows / 16, h);
      limit = std::min(limit, r);
    }
    threads = std::max<std::uint64_t>(std::min<std::uint64_t>(rows, limit), 1);
  }
  if (live_print(profile)) threads = std::min<std::uint64_t>(threads, c);
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(threads, 1));
}

std::uint32_t rip_max_concurrent_jobs(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                      const RipResourceEnv& env, const RipPerformanceSettings& settings) {
  const std::uint32_t c = cores_of(profile);
  const std::uint32_t ceiling = std::min(std::max(c, 3u) / 2, 8u);
  if (live_print(profile)) return 1;
  std::uint64_t value = 0;
  if (parse_env_count(env.max_concurrent_jobs, value)) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, ceiling));
  }
  const RipPerformanceSettings s = normalized(settings, profile);
  if (manual(s) && s.max_concurrent_jobs > 0) return std::min(ceiling, s.max_concurrent_jobs);
  if (c < 4 || estimate.pixel_count >= kLargeWork) return 1;
  const double w = estimate.weight;
  if (w >= 4.0) return 1;
  if (w >= 3.0) return c >= 16 ? 2 : 1;
  if (w >= 2.0) return std::min(c / 4, 2u);
  return std::min(c / 4, ceiling);
}

RipResourceCaps calculate_rip_resource_caps(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                            std::uint32_t rows, std::uint32_t width, bool allowed,
                                            std::uint64_t min_pixels, const RipResourceEnv& env,
                                            const RipPerformanceSettings& settings) {
  RipResourceCaps caps;
  caps.max_concurrent_jobs = rip_max_concurrent_jobs(profile, estimate, env, settings);
  caps.sheet_threads = rip_sheet_thread_cap(estimate.sheet_count, profile, env, settings);
  caps.channel_threads =
      rip_parallel_channels_enabled(allowed, estimate.pixel_count, min_pixels, profile, env, settings)
          ? rip_channel_thread_cap(profile, settings)
          : 1;
  caps.row_threads = rip_row_thread_cap(rows, width, profile, env, settings);
  const std::uint64_t total = std::uint64_t{caps.max_concurrent_jobs} * caps.sheet_threads *
                              std::max(caps.channel_threads, caps.row_threads);
  caps.total_threads = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(total, 1, 0xFFFFFFFFu));
  return caps;
}

std::uint32_t rip_sheet_thread_cap(std::uint32_t sheet_count, const RipHardwareProfile& profile,
                                   const RipResourceEnv& env) {
  return rip_sheet_thread_cap(sheet_count, profile, env, RipPerformanceSettings{});
}

std::uint32_t rip_channel_thread_cap(const RipHardwareProfile& profile) {
  return rip_channel_thread_cap(profile, RipPerformanceSettings{});
}

bool rip_parallel_channels_enabled(bool allowed, std::uint64_t pixels, std::uint64_t min_pixels,
                                   const RipHardwareProfile& profile, const RipResourceEnv& env) {
  return rip_parallel_channels_enabled(allowed, pixels, min_pixels, profile, env, RipPerformanceSettings{});
}

std::uint32_t rip_row_thread_cap(std::uint32_t rows, std::uint32_t width, const RipHardwareProfile& profile,
                                 const RipResourceEnv& env) {
  return rip_row_thread_cap(rows, width, profile, env, RipPerformanceSettings{});
}

std::uint32_t rip_max_concurrent_jobs(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                      const RipResourceEnv& env) {
  return rip_max_concurrent_jobs(profile, estimate, env, RipPerformanceSettings{});
}

RipResourceCaps calculate_rip_resource_caps(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                            std::uint32_t rows, std::uint32_t width, bool allowed,
                                            std::uint64_t min_pixels, const RipResourceEnv& env) {
  return calculate_rip_resource_caps(profile, estimate, rows, width, allowed, min_pixels, env,
                                     RipPerformanceSettings{});
}

}  // namespace dtf
