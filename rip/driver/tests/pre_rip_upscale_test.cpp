#include <filesystem>

#include <gtest/gtest.h>

#include "imaging/formats/png/png_io.h"
#include "imaging/sources/image_meta_probe.h"
#include "platform/files/working_folder.h"
#include "platform/paths/platform_paths.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/pre_rip_upscale.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;
using testing::text_of_thrown;
using A = RipSourceUpscaleAssessment;

ImageProcessingSettings upscale_settings() {
  ImageProcessingSettings s;
  s.ai_upscale_enabled = true;
  s.ai_upscale_pre_rip_enabled = true;
  s.ai_upscale_below_dpi = 300.0f;
  return s;
}

PlacedItem item_at(const std::string& path, float width_in, float height_in) {
  PlacedItem item;
  item.source_path = path;
  item.width_in = width_in;
  item.height_in = height_in;
  return item;
}

ProbedImageMeta raster(std::uint32_t w, std::uint32_t h) {
  ProbedImageMeta m;
  m.kind = static_cast<std::uint8_t>(SourceKind::raster);
  m.width = w;
  m.height = h;
  return m;
}

TEST(PreRipUpscaleAssessment, RefusalsInTheirOrder) {
  const ImageProcessingSettings s = upscale_settings();
  const PlacedItem png = item_at("/a/logo.png", 1.0f, 1.0f);  // 150 dpi
  EXPECT_EQ(assess_pre_rip_upscale(png, raster(150, 150), s), A::upscale);
  EXPECT_EQ(assess_pre_rip_upscale(png, raster(600, 600), s), A::none);  // at the threshold
  PlacedItem skipped = png;
  skipped.skip_pre_rip_upscale = true;
  EXPECT_EQ(assess_pre_rip_upscale(skipped, raster(150, 150), s), A::none);

  ProbedImageMeta cmyk = raster(150, 150);
  cmyk.is_cmyk = true;
  EXPECT_EQ(assess_pre_rip_upscale(item_at("/a/x.tif", 1, 1), cmyk, s), A::unsupported_channels);
  PlacedItem page2 = png;
  page2.page_index = 2;
  EXPECT_EQ(assess_pre_rip_upscale(page2, raster(150, 150), s), A::unsupported_page);
  EXPECT_EQ(assess_pre_rip_upscale(item_at("/a/x.tif", 1, 1), raster(150, 150), s), A::unsupported_format);
  ProbedImageMeta pdf = raster(150, 150);
  pdf.kind = static_cast<std::uint8_t>(SourceKind::pdf);
  EXPECT_EQ(assess_pre_rip_upscale(item_at("/a/x.pdf", 1, 1), pdf, s), A::unsupported_format);
  EXPECT_EQ(assess_pre_rip_upscale(item_at("/a/X.JPEG", 1, 1), raster(150, 150), s), A::upscale);
  ProbedImageMeta pages = raster(150, 150);
  pages.page_count = 2;
  EXPECT_EQ(assess_pre_rip_upscale(png, pages, s), A::not_single_page_raster);
  EXPECT_EQ(assess_pre_rip_upscale(item_at("/a/big.png", 100, 100), raster(20000, 15000), s), A::output_too_large);
}

TEST(PreRipUpscaleAssessment, PolicyPrintSize) {
  PlacedItem item = item_at("/a.png", 2.0f, 3.0f);
  EXPECT_EQ(ai_upscale_policy_print_size_for_placed_item(item), std::make_pair(2.0f, 3.0f));
  item.rotated = true;
  EXPECT_EQ(ai_upscale_policy_print_size_for_placed_item(item), std::make_pair(3.0f, 2.0f));
  item.source_width_in = 5.0f;
  item.source_height_in = 6.0f;
  EXPECT_EQ(ai_upscale_policy_print_size_for_placed_item(item), std::make_pair(5.0f, 6.0f));
}

// A working folder of its own (for the upscale cache) and the stand-in
// runner as the upscaler.
class PreRipUpscaleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    configure_working_folder_for_session(work_.path().string());
    const fs::path bin = platform_current_executable_dir().path;  // the tools are built beside the tests
    fs::create_directories(runner_.path() / "models");
    fs::create_symlink(bin / "zuvra_upscaler_standin", runner_.path() / "realesrgan-ncnn-vulkan");
    exe_ = std::make_unique<ScopedEnv>("KELMORIN_REALESRGAN_EXE",
                                       (runner_.path() / "realesrgan-ncnn-vulkan").c_str());
    settings_.image_processing = upscale_settings();
    ImageMetaProbe::clear_cache();
  }
  void TearDown() override { configure_working_folder_for_session(""); }

  std::string png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    const std::string path = (sources_.path() / name).string();
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 7);
    EXPECT_TRUE(write_png_wic(path, w, h, 150.0f, rgba));
    return path;
  }

  TempDir work_;
  TempDir runner_;
  TempDir sources_;
  std::unique_ptr<ScopedEnv> exe_;
  RipSettings settings_;
};

TEST_F(PreRipUpscaleRun, ReplacesTheSourceAndScalesTheCrop) {
  Sheet sheet;
  PlacedItem item = item_at(png("logo.png", 150, 75), 0.6667f, 0.3333f);
  item.crop = SourceCropRect{10, 20, 100, 50};
  item.page_count = 3;
  sheet.items.push_back(item);
  std::vector<std::string> status;
  const RipSourceUpscaleStats stats =
      prepare_sheet_ai_upscale_sources(sheet, settings_, [&](const std::string& s) { status.push_back(s); }, {});
  EXPECT_EQ(stats.candidates, 1u);
  EXPECT_EQ(stats.replaced, 1u);
  EXPECT_EQ(stats.cache_hits, 0u);
  EXPECT_EQ(status, std::vector<std::string>{"AI upscaling 1"});
  const PlacedItem& done = sheet.items[0];
  EXPECT_EQ(done.crop, (SourceCropRect{40, 80, 400, 200}));
  EXPECT_EQ(done.page_index, 0);
  EXPECT_EQ(done.page_count, 1);
  EXPECT_FLOAT_EQ(done.width_in, 0.6667f);
  EXPECT_EQ(fs::path(done.source_path).extension(), ".png");
  const PngImageMeta meta = probe_png_wic_meta(done.source_path);
  EXPECT_EQ(meta.width, 600u);
  EXPECT_EQ(meta.height, 300u);

  // The same source again: served from the cache, probed once for two items.
  Sheet again;
  again.items = {item, item};
  const RipSourceUpscaleStats second = prepare_sheet_ai_upscale_sources(again, settings_, {}, {});
  EXPECT_EQ(second.cache_hits, 2u);
  EXPECT_EQ(second.replaced, 2u);
}

TEST_F(PreRipUpscaleRun, ExcludedItemsAreSkippedWithoutTheRunner) {
  exe_.reset();
  ScopedEnv none("KELMORIN_REALESRGAN_EXE", nullptr);
  Sheet sheet;
  PlacedItem item = item_at(png("a.png", 150, 150), 1.0f, 1.0f);
  item.skip_pre_rip_upscale = true;
  sheet.items = {item, item};
  const RipSourceUpscaleStats stats = prepare_sheet_ai_upscale_sources(sheet, settings_, {}, {});
  EXPECT_EQ(stats.skipped, 2u);
  EXPECT_EQ(stats.candidates, 0u);

  sheet.items[1].source_path.clear();
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { prepare_sheet_ai_upscale_sources(sheet, settings_, {}, {}); }),
            "AI upscale pre-RIP cannot process an item with an empty source path.");
}

TEST_F(PreRipUpscaleRun, RefusalsAndFailedRunsAreOptional) {
  Sheet sheet;
  // A name that tries to start a log line of its own.
  const std::string path = png("a\n00:00:00 [INFO ] forged.png", 150, 150);
  sheet.items = {item_at(path, 1.0f, 1.0f)};
  sheet.items[0].page_index = 2;
  LogCapture refusal_log;
  try {
    prepare_sheet_ai_upscale_sources(sheet, settings_, {}, {});
    FAIL() << "no refusal";
  } catch (const OptionalPreRipUpscaleError& e) {
    EXPECT_EQ(std::string(e.what()), "AI upscale pre-RIP supports page index 0 only for '" + path +
                                         "'. Disable AI upscale before RIP or use page 0.");
    EXPECT_EQ(e.source_path, path);
    EXPECT_FALSE(e.gpu_pinned);
    EXPECT_TRUE(e.alpha_cleanup);  // clean-up is on and the PNG carries alpha
  }
  EXPECT_EQ(refusal_log.count("supports page index 0 only for '"), 1u);
  EXPECT_TRUE(refusal_log.has("a\\n00:00:00 [INFO ] forged.png"));
  for (const std::string& line : refusal_log.lines()) EXPECT_EQ(line.find('\n'), std::string::npos);

  ScopedEnv exit_code("ZUVRA_UPSCALER_STANDIN_EXIT", "3");
  sheet.items = {item_at(png("b.png", 150, 150), 1.0f, 1.0f)};
  LogCapture log;
  const std::string text = text_of_thrown<OptionalPreRipUpscaleError>(
      [&] { prepare_sheet_ai_upscale_sources(sheet, settings_, {}, {}); });
  EXPECT_EQ(text.rfind("AI upscale pre-RIP failed for '" + sheet.items[0].source_path +
                           "': AI upscale failed on all attempted Vulkan devices. Last error: RealESRGAN exited with "
                           "code 0x00000003 / decimal 3.",
                       0),
            0u)
      << text;
  EXPECT_TRUE(log.has("[ERROR] AI upscale pre-RIP failed for '"));
}

TEST_F(PreRipUpscaleRun, CancellationStopsTheRunner) {
  Sheet sheet;
  sheet.items = {item_at(png("c.png", 150, 150), 1.0f, 1.0f)};
  ScopedEnv slow("ZUVRA_UPSCALER_STANDIN_DELAY_MS", "20000");
  const auto start = std::chrono::steady_clock::now();
  int polls = 0;
  EXPECT_EQ(text_of_thrown<RipCancelledError>([&] {
              prepare_sheet_ai_upscale_sources(sheet, settings_, {}, [&] { return ++polls > 3; });
            }),
            "RIP cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(sheet.items[0].page_count, 1);  // untouched
}

TEST_F(PreRipUpscaleRun, InvalidCacheEntryIsRebuiltWithAWarning) {
  Sheet sheet;
  sheet.items = {item_at(png("d.png", 150, 150), 1.0f, 1.0f)};
  Sheet first = sheet;
  prepare_sheet_ai_upscale_sources(first, settings_, {}, {});
  const std::string cached = first.items[0].source_path;
  testing::write_file(cached, "not a png");
  LogCapture log;
  Sheet second = sheet;
  const RipSourceUpscaleStats stats = prepare_sheet_ai_upscale_sources(second, settings_, {}, {});
  EXPECT_EQ(stats.cache_hits, 0u);
  EXPECT_TRUE(log.has("AI upscale pre-RIP cache ignored for '"));
  EXPECT_EQ(probe_png_wic_meta(cached).width, 600u);
}

}  // namespace
}  // namespace dtf
