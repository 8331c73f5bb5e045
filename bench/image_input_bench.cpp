// Streaming row reads of large generated PNG and TIFF files through their
// raster sources, next to a memcpy of the same bytes. Besides Mpx/s each
// source reports how much its peak resident memory grew while it streamed
// the whole image (peak_growth_MiB), to compare with the PNG source's row
// cache budget (8 MiB) plus one strip of output. libtiff maps the file it
// reads, so the TIFF figure includes the mapped file pages it touched.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/sources/raster_sources.h"

namespace {

constexpr std::uint32_t kWidth = 8192;
constexpr std::uint32_t kHeight = 4096;
constexpr std::uint32_t kStripRows = 64;

std::uint8_t sample(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>((x * 3 + y * 5 + c * 71) ^ (x >> 4) ^ (y >> 3));
}

struct Files {
  std::filesystem::path dir;
  std::string png;
  std::string tiff;

  Files() {
    dir = std::filesystem::temp_directory_path() / ("zuvra-image-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    png = (dir / "large.png").string();
    tiff = (dir / "large.tif").string();
    std::string error;
    dtf::write_png_libpng_rows(
        png, kWidth, kHeight, 300, 300,
        [](std::uint32_t y, std::vector<std::uint8_t>& row, std::string&) {
          row.resize(static_cast<std::size_t>(kWidth) * 4);
          for (std::uint32_t x = 0; x < kWidth; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c) row[x * 4 + c] = c == 3 ? 255 : sample(x, y, c);
          }
          return true;
        },
        &error, dtf::PngWriteCompression::fast);
    TIFF* t = TIFFOpen(tiff.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kWidth) * 3);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        for (std::uint32_t c = 0; c < 3; ++c) row[x * 3 + c] = sample(x, y, c);
      }
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Files& files() {
  static const Files f;
  return f;
}

using bench_memory::reset_peak_rss;
using bench_memory::status_kib;

void stream_source(benchmark::State& state, const std::string& path) {
  std::vector<std::uint8_t> strip;
  double peak_growth_mib = 0;
  for (auto _ : state) {
    reset_peak_rss();
    const long before = status_kib("VmRSS:");
    auto source = dtf::open_raster_source(path);
    for (std::uint32_t y = 0; y < kHeight; y += kStripRows) {
      if (!source->read_rows(y, std::min(kStripRows, kHeight - y), strip)) state.SkipWithError("row read failed");
      benchmark::DoNotOptimize(strip.data());
    }
    peak_growth_mib = std::max(peak_growth_mib, (status_kib("VmHWM:") - before) / 1024.0);
    source.reset();
    std::vector<std::uint8_t>().swap(strip);
  }
  const double mpx = static_cast<double>(kWidth) * kHeight / 1e6;
  state.counters["Mpx"] = benchmark::Counter(mpx * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_growth_MiB"] = peak_growth_mib;
  state.counters["strip_MiB"] = static_cast<double>(kWidth) * kStripRows * 4 / (1 << 20);
}

void BM_PngSourceRows(benchmark::State& state) { stream_source(state, files().png); }
void BM_TiffSourceRows(benchmark::State& state) { stream_source(state, files().tiff); }

// The same number of RGBA bytes copied strip by strip: the ceiling.
void BM_MemcpyBaseline(benchmark::State& state) {
  const std::size_t strip_bytes = static_cast<std::size_t>(kWidth) * kStripRows * 4;
  std::vector<std::uint8_t> src(strip_bytes, 1), dst(strip_bytes);
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < kHeight; y += kStripRows) {
      std::memcpy(dst.data(), src.data(), strip_bytes);
      benchmark::DoNotOptimize(dst.data());
    }
  }
  const double mpx = static_cast<double>(kWidth) * kHeight / 1e6;
  state.counters["Mpx"] = benchmark::Counter(mpx * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngSourceRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TiffSourceRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
