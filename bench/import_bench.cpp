// Importing a folder of 1,000 small artwork files: the background reading
// (plan, then every source's metadata probe, identity and SHA-256 version)
// on one and on four reader threads, and the GUI thread's application of
// the prepared items in 32-item slices. Next to them, the bare cost of
// opening and reading every file once in the same run. All report files
// per second.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/import/import_session.h"
#include "runtime/import/import_task.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

void write_small_png(const fs::path& path, int shade) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 16, 16, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  std::vector<png_byte> row(16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      row[x * 4] = static_cast<png_byte>(shade);
      row[x * 4 + 1] = static_cast<png_byte>(x * 16);
      row[x * 4 + 2] = static_cast<png_byte>(y * 16);
      row[x * 4 + 3] = 255;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

struct Folder {
  fs::path root;
  std::vector<std::string> files;
  Folder() {
    root = fs::temp_directory_path() / ("zuvra-import-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "batch");
    for (int i = 0; i < kFiles; ++i) {
      const fs::path path = root / "batch" / ("tile_" + std::to_string(10000 + i) + ".png");
      write_small_png(path, i % 256);
      files.push_back(path.string());
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Folder& folder() {
  static const Folder f;
  return f;
}

void report_files(benchmark::State& state, std::int64_t files) {
  state.SetItemsProcessed(state.iterations() * files);
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * files),
                                                     benchmark::Counter::kIsRate);
}

void BM_ReadEveryFileOnce(benchmark::State& state) {
  const Folder& f = folder();
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& path : f.files) {
      std::ifstream in(path, std::ios::binary);
      while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) total += in.gcount();
    }
    benchmark::DoNotOptimize(total);
  }
  report_files(state, kFiles);
}
BENCHMARK(BM_ReadEveryFileOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareFolderImport(benchmark::State& state) {
  const Folder& f = folder();
  dtf::gui::runtime::ProductGuiImportPreparationOptions options;
  options.reader_threads = static_cast<std::size_t>(state.range(0));
  std::size_t prepared_items = 0;
  for (auto _ : state) {
    const dtf::gui::runtime::ProductGuiPreparedImport prepared =
        dtf::gui::runtime::prepare_product_gui_import({(f.root / "batch").string()}, {}, {}, {}, options);
    prepared_items = prepared.containers.empty() ? 0 : prepared.containers.front().groups.size();
    benchmark::DoNotOptimize(prepared_items);
  }
  if (prepared_items != kFiles) state.SkipWithError("not every file was prepared");
  report_files(state, kFiles);
}
BENCHMARK(BM_PrepareFolderImport)->ArgName("reader_threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyPreparedImport(benchmark::State& state) {
  const Folder& f = folder();
  const dtf::gui::runtime::ProductGuiPreparedImport prepared =
      dtf::gui::runtime::prepare_product_gui_import({(f.root / "batch").string()}, {}, {}, {});
  dtf::gui::runtime::ProductGuiImportSession session;
  dtf::gui::runtime::ProductGuiImportSessionCallbacks callbacks;
  std::uint64_t next = 1;
  callbacks.add_file = [&next](const dtf::gui::FileImportSpec&) -> std::optional<std::string> {
    return "file:" + std::to_string(next++);
  };
  session.configure_callbacks(callbacks);
  for (auto _ : state) {
    session.begin_prepared(prepared, {}, false);
    while (!session.apply_next(32, false)) {
    }
  }
  report_files(state, kFiles);
}
BENCHMARK(BM_ApplyPreparedImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
