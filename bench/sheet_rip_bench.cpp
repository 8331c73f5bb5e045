// A full-width sheet (23 in) of mixed artwork ripped to a print file at the
// production resolution (720 x 1800 dpi, ICC on, hybrid white choke):
// metres of film per minute and peak resident memory next to the memory
// plan's budget and estimate, through the streaming pipeline (also as on a
// 2 GiB machine) and through the print-locked reuse pipeline.
//
// How well the run uses the machine: parallel_share is the share of the
// wall time in which the process kept more than one core busy (sampled
// every 2 ms), cores the mean number it kept busy. Each stage's throughput
// (composite, ICC, choke, screen, write; from the run's own profile) comes
// in Mpx/s next to a bare loop doing the least that stage must do, timed in
// the same run on the same machine state, and their ratio:
//   screen: device pixels of all channels over the screening time, next to
//           a plain threshold loop over a plane against a mask on all cores;
//   write:  the same pixels over the time to pack and write them, next to
//           memcpy of the file's bytes on one thread;
//   ICC:    converted pixels over the conversion time summed over threads
//           (so per thread), next to a bare Little CMS transform of the
//           same profile on one thread.
// Composite and choke have no bare baseline: no loop does less of their
// work. Stage times are summed over the strips (and for ICC over threads).

#include <benchmark/benchmark.h>

#include <lcms2.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/concurrency/fork_join.h"
#include "imaging/colour/icc_converter.h"
#include "imaging/formats/png/png_io.h"
#include "rip/driver/rip_job_config.h"
#include "rip/driver/sheet_memory_plan.h"
#include "rip/driver/stream_rip.h"
#include "testing/fixtures/icc_test_profiles.h"
#include "testing/rip/sheet_rip_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr float kSheetWidthIn = 23.0f;
constexpr std::uint32_t kDpi = 300;

// A photograph-like source: smooth colour fields with fine texture.
std::vector<std::uint8_t> photo(std::uint32_t w, std::uint32_t h, int variant) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
      p[0] = static_cast<std::uint8_t>((x * 255 / w + variant * 60) ^ ((x * y) >> 9));
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = static_cast<std::uint8_t>(((x + y) * 3 + variant * 40) & 0xFF);
      p[3] = 255;
    }
  }
  return rgba;
}

struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("zuvra-sheet-rip-bench-" + std::to_string(::getpid()));
  std::string profile;
  dtf::Sheet sheet;
  float length_in = 0.0f;

  Fixture() {
    fs::create_directories(dir);
    profile = (dir / "cmyk.icc").string();
    const std::vector<std::uint8_t> bytes = dtf::testing::printer_profile(dtf::testing::PrinterProfileSpec{});
    std::ofstream(profile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Four distinct photographs of 4 x 3 in, then two rows of twenty copies
    // of one 1 in logo.
    for (int v = 0; v < 4; ++v) {
      const std::string path = (dir / ("photo" + std::to_string(v) + ".png")).string();
      dtf::write_png_wic(path, 4 * kDpi, 3 * kDpi, kDpi, photo(4 * kDpi, 3 * kDpi, v));
      sheet.items.push_back(dtf::testing::placed(path, 5.5f * v, 0.0f, 4.0f, 3.0f));
    }
    const std::string mark = (dir / "logo.png").string();
    dtf::testing::write_logo_png(mark, kDpi, kDpi, kDpi);
    for (int row = 0; row < 2; ++row) {
      for (int col = 0; col < 20; ++col) {
        sheet.items.push_back(dtf::testing::placed(mark, 1.1f * col, 3.5f + 1.2f * row, 1.0f, 1.0f));
      }
    }
    length_in = 5.7f;
    sheet.used_length = length_in;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::uint64_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field))) * 1024;
  }
  return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A machine of 2 GiB: the working-memory grant shrinks and the plan with it.
dtf::SystemMemorySnapshot small_machine() {
  dtf::SystemMemorySnapshot s;
  s.physical_total_bytes = 2ull << 30;
  s.physical_available_bytes = s.allocation_available_bytes = 1536ull << 20;
  s.observation_source = "bench";
  return s;
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Samples the process's CPU time on a thread of its own while a run lasts.
// An interval in which the process used more CPU time than wall time had
// more than one core at work.
class ParallelShareMeter {
 public:
  void start() {
    running_ = true;
    sampler_ = std::thread([this] {
      auto wall = std::chrono::steady_clock::now();
      double cpu = process_cpu_seconds();
      while (running_.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        const double used = process_cpu_seconds();
        const double elapsed = std::chrono::duration<double>(now - wall).count();
        wall_ += elapsed;
        cpu_ += used - cpu;
        if (used - cpu > elapsed) parallel_ += elapsed;
        wall = now;
        cpu = used;
      }
    });
  }
  void stop() {
    running_ = false;
    sampler_.join();
  }
  double parallel_share() const { return wall_ > 0.0 ? parallel_ / wall_ : 0.0; }
  double mean_cores() const { return wall_ > 0.0 ? cpu_ / wall_ : 0.0; }

 private:
  std::atomic<bool> running_{false};
  std::thread sampler_;
  double wall_ = 0.0;
  double cpu_ = 0.0;
  double parallel_ = 0.0;
};

template <typename F>
double best_seconds(int repeats, F&& f) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

unsigned all_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// A plane of one strip's device rows thresholded into two-bit levels against
// a 1024 x 1024 mask tile, rows split over all cores: Mpx/s.
double bare_threshold_mpx_per_s(std::uint32_t width, std::uint32_t rows) {
  std::vector<std::uint8_t> plane(std::size_t{width} * rows);
  std::vector<std::uint8_t> mask(1024 * 1024);
  std::uint32_t state = 12345;
  for (auto& v : mask) v = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i * 7 + i / width);
  std::vector<std::uint8_t> out(plane.size());
  const unsigned threads = all_cores();
  const double seconds = best_seconds(3, [&] {
    dtf::fork_join(threads, threads, [&](std::size_t t) {
      for (std::size_t y = t * rows / threads; y < (t + 1) * rows / threads; ++y) {
        const std::uint8_t* in = plane.data() + y * width;
        const std::uint8_t* m = mask.data() + (y & 1023) * 1024;
        std::uint8_t* o = out.data() + y * width;
        for (std::uint32_t x = 0; x < width; ++x) o[x] = in[x] > m[x & 1023] ? 2 : 0;
      }
    });
  });
  benchmark::DoNotOptimize(out.data());
  return static_cast<double>(plane.size()) / seconds / 1e6;
}

// memcpy of `bytes` on one thread into memory already touched: MB/s.
double bare_memcpy_mb_per_s(std::uint64_t bytes) {
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes, 0);
  const double seconds = best_seconds(3, [&] { std::memcpy(to.data(), from.data(), bytes); });
  benchmark::DoNotOptimize(to.data());
  return static_cast<double>(bytes) / seconds / 1e6;
}

// Little CMS alone: 8-bit sRGB rows to the printer profile's channels with
// the job's intent and black point compensation, on one thread: Mpx/s.
double bare_little_cms_mpx_per_s(const std::string& profile, const dtf::IccSettings& icc) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE out = cmsOpenProfileFromFile(profile.c_str(), "r");
  const cmsUInt32Number channels = out != nullptr ? cmsChannelsOf(cmsGetColorSpace(out)) : 0;
  const cmsUInt32Number format = dtf::IccConverter::pipeline_output_lcms_format(channels);
  cmsHTRANSFORM t = format != 0 ? cmsCreateTransform(srgb, TYPE_RGB_8, out, format,
                                                     static_cast<cmsUInt32Number>(icc.intent),
                                                     icc.use_bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0)
                                : nullptr;
  cmsCloseProfile(srgb);
  if (out != nullptr) cmsCloseProfile(out);
  if (t == nullptr) return 0.0;
  constexpr std::uint32_t kRow = 1200;
  constexpr std::uint32_t kRows = 900;
  const std::vector<std::uint8_t> rgba = photo(kRow, kRows, 1);
  std::vector<std::uint8_t> rgb(std::size_t{kRow} * kRows * 3);
  for (std::size_t i = 0; i < std::size_t{kRow} * kRows; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  std::vector<std::uint8_t> ink(std::size_t{kRow} * channels);
  const double seconds = best_seconds(3, [&] {
    for (std::uint32_t y = 0; y < kRows; ++y) cmsDoTransform(t, rgb.data() + std::size_t{y} * kRow * 3, ink.data(), kRow);
  });
  cmsDeleteTransform(t);
  benchmark::DoNotOptimize(ink.data());
  return static_cast<double>(kRow) * kRows / seconds / 1e6;
}

// A stage's throughput, its bare baseline and their ratio, when both exist.
void stage_counters(benchmark::State& state, const std::string& stage, double pixels, double ms, double bare) {
  if (ms <= 0.0 || pixels <= 0.0) return;
  const double rate = pixels / (ms * 1e-3) / 1e6;
  state.counters[stage + "_Mpx/s"] = rate;
  if (bare > 0.0) {
    state.counters[stage + "_bare_Mpx/s"] = bare;
    state.counters[stage + "_ratio"] = rate / bare;
  }
}

void rip_sheet(benchmark::State& state, bool print_locked, bool small_memory = false) {
  Fixture& f = fixture();
  dtf::JobSettings job;
  job.print_mode = *dtf::find_print_mode_by_id(job.device, "720x1800_6pass");
  job.icc.enabled = true;
  job.icc.output_profile = f.profile;
  job.sheet_margin_left_in = job.sheet_margin_right_in = 0.0f;
  job.sheet_placement_mode = dtf::SheetPlacementMode::AlignRight;
  if (print_locked) job.screening_phase_policy = dtf::ScreeningPhasePolicy::PrintLocked;
  dtf::StreamRipConfig config = dtf::make_default_stream_rip_config(job);
  config.src_dpi = kDpi;
  config.sheet_width_in = kSheetWidthIn;
  config.repeated_artwork_reuse = print_locked;
  config.performance.final_dropmap_reuse = dtf::RipPerformanceSwitch::enabled;
  dtf::RipSettings settings;
  settings.image_processing.auto_crop_enabled = false;
  settings.sheet_annotations.item_labels_enabled = false;
  settings.sheet_annotations.sheet_label_enabled = false;

  const std::string output = (f.dir / "sheet.prt").string();
  const std::string jsonl = (f.dir / "profile.jsonl").string();
  setenv("KELMORIN_PROFILE", "1", 1);
  setenv("KELMORIN_PROFILE_JSONL", jsonl.c_str(), 1);
  const auto default_snapshot = dtf::detail::sheet_rip_memory_snapshot;
  if (small_memory) dtf::detail::sheet_rip_memory_snapshot = small_machine;
  double seconds = 0.0;
  std::uint64_t peak = 0;
  std::uint64_t growth = 0;
  nlohmann::json record;
  ParallelShareMeter meter;
  for (auto _ : state) {
    fs::remove(jsonl);
    reset_peak_rss();
    const std::uint64_t before = status_bytes("VmRSS:");
    dtf::StreamRip rip(config);
    const auto start = std::chrono::steady_clock::now();
    meter.start();
    rip.rip_nesting(f.sheet, output, rip.config, settings);
    meter.stop();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t high = status_bytes("VmHWM:");
    peak = std::max(peak, high);
    growth = std::max(growth, high > before ? high - before : 0);
    std::ifstream in(jsonl);
    std::string line;
    std::getline(in, line);
    record = nlohmann::json::parse(line);
  }
  dtf::detail::sheet_rip_memory_snapshot = default_snapshot;
  unsetenv("KELMORIN_PROFILE");
  unsetenv("KELMORIN_PROFILE_JSONL");

  const double metres = f.length_in * 0.0254 * static_cast<double>(state.iterations());
  state.counters["m_per_min"] = metres / seconds * 60.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1048576.0;
  // What the run itself added to the resident memory it started with.
  state.counters["run_rss_MiB"] = static_cast<double>(growth) / 1048576.0;
  state.counters["plan_peak_MiB"] = record.value("working_memory_peak_bytes", 0.0) / 1048576.0;
  state.counters["budget_MiB"] = record.value("working_memory_budget_bytes", 0.0) / 1048576.0;
  double screen_ms = record.value("final_dropmap_screen_work_ms", 0.0);
  for (int c = 0; record.contains("rip_ch" + std::to_string(c) + "_ms"); ++c) {
    screen_ms += record["rip_ch" + std::to_string(c) + "_ms"].get<double>();
  }
  const double composite_ms = record.value("compose_ms", 0.0) + record.value("final_dropmap_prepare_ms", 0.0);
  const double icc_ms = record.value("comp_color_convert_ms", 0.0);
  const double choke_ms = record.value("choke_context_ms", 0.0) + record.value("occupancy_ms", 0.0) +
                          record.value("light_protection_ms", 0.0);
  const double write_ms = record.value("writer_ms", 0.0) + record.value("finalize_ms", 0.0);
  state.counters["composite_ms"] = composite_ms;
  state.counters["icc_ms"] = icc_ms;
  state.counters["choke_ms"] = choke_ms;
  state.counters["screen_ms"] = screen_ms;
  state.counters["write_ms"] = write_ms;
  state.counters["parallel_share"] = meter.parallel_share();
  state.counters["cores"] = meter.mean_cores();

  // The bare loops run now, under the same load as the run they measure.
  const double source_px = record.value("src_width_px", 0.0) * record.value("src_height_px", 0.0);
  const double device_px = record.value("dev_width_px", 0.0) * record.value("dev_height_px", 0.0);
  const double channel_px = record.value("device_channel_pixels", 0.0);
  const double file_bytes = record.value("writer_bytes", 0.0);
  const double device_rows = record.value("dev_height_px", 0.0);
  const double source_rows = record.value("src_height_px", 0.0);
  const auto strip_rows = static_cast<std::uint32_t>(
      source_rows > 0.0 ? std::min(device_rows, record.value("source_strip_height_px", 0.0) * device_rows / source_rows)
                        : 0.0);
  const double bare_screen =
      strip_rows > 0 ? bare_threshold_mpx_per_s(static_cast<std::uint32_t>(record.value("dev_width_px", 0.0)),
                                                 strip_rows)
                     : 0.0;
  // Per file byte the writer moves this many pixels of all channels.
  const double bare_write =
      file_bytes > 0.0 ? bare_memcpy_mb_per_s(static_cast<std::uint64_t>(file_bytes)) * channel_px / file_bytes : 0.0;
  const double bare_icc = bare_little_cms_mpx_per_s(f.profile, job.icc);
  stage_counters(state, "composite", source_px, composite_ms, 0.0);
  stage_counters(state, "icc", record.value("comp_prepared_raster_pixels", 0.0), icc_ms, bare_icc);
  stage_counters(state, "choke", device_px, choke_ms, 0.0);
  stage_counters(state, "screen", channel_px, screen_ms, bare_screen);
  stage_counters(state, "write", channel_px, write_ms, bare_write);
  state.SetLabel(record.value("rip_pipeline", std::string()));
}

void BM_SheetRipStreaming(benchmark::State& state) { rip_sheet(state, false); }
void BM_SheetRipPrintLocked(benchmark::State& state) { rip_sheet(state, true); }
void BM_SheetRipStreamingSmallMemory(benchmark::State& state) { rip_sheet(state, false, true); }

BENCHMARK(BM_SheetRipStreaming)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SheetRipPrintLocked)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SheetRipStreamingSmallMemory)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
