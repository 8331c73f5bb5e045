// A full-width sheet (23 in) of mixed artwork ripped to a print file at the
// production resolution (720 x 1800 dpi, ICC on, hybrid white choke):
// metres of film per minute and peak resident memory next to the memory
// plan's budget and estimate, through the streaming pipeline (also as on a
// 2 GiB machine) and through the print-locked reuse pipeline, with the
// time split over the stages (composite, ICC, choke, screen, write) taken
// from the run's own profile. Stage times are summed over threads, so they
// can add up to more than the wall time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  for (auto _ : state) {
    fs::remove(jsonl);
    reset_peak_rss();
    const std::uint64_t before = status_bytes("VmRSS:");
    dtf::StreamRip rip(config);
    const auto start = std::chrono::steady_clock::now();
    rip.rip_nesting(f.sheet, output, rip.config, settings);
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
  state.counters["composite_ms"] = record.value("compose_ms", 0.0) + record.value("final_dropmap_prepare_ms", 0.0);
  state.counters["icc_ms"] = record.value("comp_color_convert_ms", 0.0);
  state.counters["choke_ms"] = record.value("choke_context_ms", 0.0) + record.value("occupancy_ms", 0.0) +
                               record.value("light_protection_ms", 0.0);
  state.counters["screen_ms"] = screen_ms;
  state.counters["write_ms"] = record.value("writer_ms", 0.0) + record.value("finalize_ms", 0.0);
  state.SetLabel(record.value("rip_pipeline", std::string()));
}

void BM_SheetRipStreaming(benchmark::State& state) { rip_sheet(state, false); }
void BM_SheetRipPrintLocked(benchmark::State& state) { rip_sheet(state, true); }
void BM_SheetRipStreamingSmallMemory(benchmark::State& state) { rip_sheet(state, false, true); }

BENCHMARK(BM_SheetRipStreaming)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SheetRipPrintLocked)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SheetRipStreamingSmallMemory)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
