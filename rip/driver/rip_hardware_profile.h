#pragma once

// How many threads the RIP may use: sheets, channels and rows of one job,
// and jobs at once. The answers come, in this order of precedence, from a
// live-print reservation, the KELMORIN_* environment, the operator's
// performance settings and built-in formulas on cores and pixel counts.
// Everything here is pure apart from reading the core count, the
// environment and the reservation counter.

#include <cstdint>

#include "settings/document/performance_settings.h"

namespace dtf {

struct RipHardwareProfile {
  std::uint32_t rip_cores = 2;      // cores the RIP may use
  std::uint32_t logical_cores = 2;  // cores the machine reports (2 when it reports none)
  std::uint32_t reserved_cores = 0; // kept free for a running live print; > 0 means one runs
};

// Raw values of the resource variables; null when unset.
struct RipResourceEnv {
  const char* parallel_sheets = nullptr;      // KELMORIN_PARALLEL_SHEETS
  const char* sheet_threads = nullptr;        // KELMORIN_SHEET_THREADS
  const char* parallel_channels = nullptr;    // KELMORIN_PARALLEL_CHANNELS
  const char* parallel_rows = nullptr;        // KELMORIN_PARALLEL_ROWS
  const char* row_threads = nullptr;          // KELMORIN_ROW_THREADS
  const char* max_concurrent_jobs = nullptr;  // KELMORIN_MAX_CONCURRENT_JOBS
};

struct RipJobWeightEstimate {
  bool single_file = true;
  bool full_sheet = false;
  std::uint32_t sheet_count = 1;
  std::uint64_t pixel_count = 0;
  double weight = 1.0;
};

struct RipResourceCaps {
  std::uint32_t max_concurrent_jobs = 1;
  std::uint32_t sheet_threads = 1;
  std::uint32_t channel_threads = 1;
  std::uint32_t row_threads = 1;
  std::uint32_t total_threads = 1;
};

// Held by the task that feeds a printer during a live print: while any
// active reservation exists, new profiles keep cores free for it and the
// RIP turns its parallelism down.
class ScopedRipLivePrintResourceReservation {
 public:
  ScopedRipLivePrintResourceReservation();
  ~ScopedRipLivePrintResourceReservation();
  ScopedRipLivePrintResourceReservation(const ScopedRipLivePrintResourceReservation&) = delete;
  ScopedRipLivePrintResourceReservation& operator=(const ScopedRipLivePrintResourceReservation&) = delete;

 private:
  bool active = false;
};

bool rip_live_print_resource_reservation_active();

RipHardwareProfile make_rip_hardware_profile(std::uint32_t cores);
RipHardwareProfile make_rip_hardware_profile_for_live_print(std::uint32_t cores);
RipHardwareProfile detect_rip_hardware_profile();

RipResourceEnv read_rip_resource_env();

RipJobWeightEstimate estimate_rip_job_weight(bool full_sheet, std::uint32_t sheet_count, std::uint64_t pixel_count);

std::uint32_t rip_sheet_thread_cap(std::uint32_t sheet_count, const RipHardwareProfile& profile,
                                   const RipResourceEnv& env, const RipPerformanceSettings& settings);
std::uint32_t rip_sheet_thread_cap(std::uint32_t sheet_count, const RipHardwareProfile& profile,
                                   const RipResourceEnv& env);

std::uint32_t rip_channel_thread_cap(const RipHardwareProfile& profile, const RipPerformanceSettings& settings);
std::uint32_t rip_channel_thread_cap(const RipHardwareProfile& profile);

bool rip_parallel_channels_enabled(bool allowed, std::uint64_t pixels, std::uint64_t min_pixels,
                                   const RipHardwareProfile& profile, const RipResourceEnv& env,
                                   const RipPerformanceSettings& settings);
bool rip_parallel_channels_enabled(bool allowed, std::uint64_t pixels, std::uint64_t min_pixels,
                                   const RipHardwareProfile& profile, const RipResourceEnv& env);

// Threads among which the `rows` rows of `width` pixels of one block may be
// split: at least 1, at most 64 and never more than the rows.
std::uint32_t rip_row_thread_cap(std::uint32_t rows, std::uint32_t width, const RipHardwareProfile& profile,
                                 const RipResourceEnv& env, const RipPerformanceSettings& settings);
std::uint32_t rip_row_thread_cap(std::uint32_t rows, std::uint32_t width, const RipHardwareProfile& profile,
                                 const RipResourceEnv& env);

std::uint32_t rip_max_concurrent_jobs(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                      const RipResourceEnv& env, const RipPerformanceSettings& settings);
std::uint32_t rip_max_concurrent_jobs(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                      const RipResourceEnv& env);

RipResourceCaps calculate_rip_resource_caps(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                            std::uint32_t rows, std::uint32_t width, bool allowed,
                                            std::uint64_t min_pixels, const RipResourceEnv& env,
                                            const RipPerformanceSettings& settings);
RipResourceCaps calculate_rip_resource_caps(const RipHardwareProfile& profile, const RipJobWeightEstimate& estimate,
                                            std::uint32_t rows, std::uint32_t width, bool allowed,
                                            std::uint64_t min_pixels, const RipResourceEnv& env);

// The environment grammar, exposed for the RIP's other switches: "1", "on",
// "yes", "true", "force" and "0", "false", "off", "no", "disable" (any
// case); returns whether the text was recognised and writes `value` only
// then.
bool parse_env_bool(const char* text, bool& value);

}  // namespace dtf
