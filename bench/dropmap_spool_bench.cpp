// Packed drop-map spool speed: packing strips of drop maps into a spool
// (two bits per pixel, with the block CRC-32) and unpacking them again, from
// memory and from a disk spool whose blocks are checksummed on every read,
// against a memcpy of the same drop-map bytes. GB/s counts drop-map bytes
// (one per pixel and channel).

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "rip/driver/dropmap_spool.h"

namespace {

// A 23-inch sheet at 720 dpi (16560 px), five inks, blocks of 256 rows.
constexpr std::uint32_t kWidth = 16560;
constexpr std::uint32_t kBlockRows = 256;
constexpr std::uint32_t kBlocks = 8;
constexpr std::uint32_t kChannels = 5;
constexpr double kDropMapBytes = double{kWidth} * kBlockRows * kBlocks * kChannels;

dtf::FinalDropMapBundle random_block() {
  std::mt19937 rng(1);
  dtf::FinalDropMapBundle bundle;
  bundle.maps.resize(kChannels);
  for (dtf::DropMap& map : bundle.maps) {
    map.width = kWidth;
    map.height = kBlockRows;
    map.allocate();
    for (auto& level : map.data) level = static_cast<std::uint8_t>(rng() & 3);
  }
  return bundle;
}

std::string spool_folder() {
  const std::filesystem::path shm = "/dev/shm";
  std::error_code ec;
  return (std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path()).string();
}

std::uint64_t memory_budget() {
  return dtf::FinalDropMapSpool::estimate_memory_bytes(kWidth, kBlockRows * kBlocks, kChannels, kBlocks);
}

void fill(dtf::FinalDropMapSpool& spool, const dtf::FinalDropMapBundle& block) {
  for (std::uint32_t b = 0; b < kBlocks; ++b) spool.append_rows(block, 0, kBlockRows);
}

void set_rate(benchmark::State& state) {
  state.counters["GBps"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kDropMapBytes / 1e9, benchmark::Counter::kIsRate);
}

void BM_SpoolPack(benchmark::State& state) {
  const auto block = random_block();
  for (auto _ : state) {
    dtf::FinalDropMapSpool spool(spool_folder(), kWidth, kBlockRows * kBlocks, kChannels, memory_budget(), kBlocks);
    fill(spool, block);
    benchmark::DoNotOptimize(spool.bytes_appended());
  }
  set_rate(state);
}
BENCHMARK(BM_SpoolPack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpoolUnpackMemory(benchmark::State& state) {
  dtf::FinalDropMapSpool spool(spool_folder(), kWidth, kBlockRows * kBlocks, kChannels, memory_budget(), kBlocks);
  fill(spool, random_block());
  spool.finish();
  for (auto _ : state) {
    for (std::uint64_t b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(spool.read_block(b).maps.data());
  }
  set_rate(state);
}
BENCHMARK(BM_SpoolUnpackMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read, CRC-32 and unpack from an unlinked file in a RAM-backed folder.
void BM_SpoolUnpackDisk(benchmark::State& state) {
  dtf::FinalDropMapSpool spool(spool_folder(), kWidth, kBlockRows * kBlocks, kChannels, 0, 0);
  fill(spool, random_block());
  spool.finish();
  for (auto _ : state) {
    for (std::uint64_t b = 0; b < kBlocks; ++b) benchmark::DoNotOptimize(spool.read_block(b).maps.data());
  }
  set_rate(state);
  state.counters["read_ms"] = static_cast<double>(spool.read_ns()) / 1e6 / static_cast<double>(state.iterations());
  state.counters["checksum_ms"] =
      static_cast<double>(spool.checksum_ns()) / 1e6 / static_cast<double>(state.iterations());
  state.counters["decode_ms"] = static_cast<double>(spool.decode_ns()) / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpoolUnpackDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: copying the same drop-map bytes once.
void BM_MemcpyDropMaps(benchmark::State& state) {
  const auto block = random_block();
  dtf::FinalDropMapBundle copy = block;
  for (auto _ : state) {
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
      for (std::uint32_t c = 0; c < kChannels; ++c) {
        std::memcpy(copy.maps[c].data.data(), block.maps[c].data.data(), block.maps[c].data.size());
      }
    }
    benchmark::DoNotOptimize(copy.maps.data());
    benchmark::ClobberMemory();
  }
  set_rate(state);
}
BENCHMARK(BM_MemcpyDropMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
