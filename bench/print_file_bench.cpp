// Print-file writing speed: 2-bit row packing against a memcpy of the same
// drop-map bytes, and whole-file writes into a RAM-backed folder with one
// packing thread and with all of them.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "core/foundation/logger.h"
#include "rip/board_file/hoson_writer.h"
#include "rip/board_file/print_file_format.h"

namespace {

std::vector<std::uint8_t> random_levels(std::size_t n) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> levels(n);
  for (auto& v : levels) v = static_cast<std::uint8_t>(rng() & 3);
  return levels;
}

void BM_PackDropRow(benchmark::State& state) {
  const auto width = static_cast<std::uint32_t>(state.range(0));
  const auto levels = random_levels(width);
  const auto stride = static_cast<std::uint32_t>(dtf::packed_row_bytes(width));
  std::vector<std::uint8_t> out(stride);
  for (auto _ : state) {
    dtf::pack_drop_row(levels.data(), width, out.data(), stride);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width);
}
BENCHMARK(BM_PackDropRow)->Arg(1001)->Arg(16384)->Arg(65536);

// Baseline: copying the same input bytes once.
void BM_MemcpyDropRow(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(0));
  const auto levels = random_levels(width);
  std::vector<std::uint8_t> out(width);
  for (auto _ : state) {
    std::memcpy(out.data(), levels.data(), width);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(width));
}
BENCHMARK(BM_MemcpyDropRow)->Arg(1001)->Arg(16384)->Arg(65536);

std::filesystem::path ram_folder() {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  return std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
}

// A 23-inch sheet strip at 720 dpi (16560 px) by 2048 rows, five inks on a
// Hoson Q3900: 84 MB of drop maps, 21 MB of print file. Arg: packing
// threads (0 = all the hardware offers).
void BM_WriteDropMapsFile(benchmark::State& state) {
  const std::uint32_t width = 16560;
  const std::uint32_t height = 2048;
  dtf::Logger::instance().configure_category_filters("general=warn");  // no progress lines per iteration
  std::vector<dtf::DropMap> maps;
  const auto levels = random_levels(std::size_t{width} * height);
  for (int i = 0; i < 5; ++i) {
    dtf::DropMap map{width, height, {}};
    map.allocate();
    std::memcpy(map.data.data(), levels.data(), levels.size());
    maps.push_back(std::move(map));
  }
  const unsigned threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                               : static_cast<unsigned>(state.range(0));
  setenv("KELMORIN_PARALLEL_WRITER_ROWS", "force", 1);
  setenv("KELMORIN_WRITER_THREADS", std::to_string(threads).c_str(), 1);
  const std::string target =
      (ram_folder() / ("zuvra-bench-" + std::to_string(::getpid()) + ".prt")).string();
  dtf::HosonWriter writer;
  std::uint64_t file_bytes = 0;
  for (auto _ : state) {
    writer.write_dropmaps(maps, target);
    file_bytes = std::filesystem::file_size(target);
  }
  std::filesystem::remove(target);
  unsetenv("KELMORIN_PARALLEL_WRITER_ROWS");
  unsetenv("KELMORIN_WRITER_THREADS");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_bytes));
  state.counters["threads"] = threads;
  state.counters["dropmap_GBps"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 5.0 * width * height / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteDropMapsFile)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
