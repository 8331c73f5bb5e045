#include "imaging/sources/image_meta_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using testing::TempDir;

class ImageMetaProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { ImageMetaProbe::reset_stats_for_tests(); }
  void TearDown() override { ImageMetaProbe::reset_stats_for_tests(); }

  std::string png(const std::string& name, std::uint32_t ppm = 0) {
    testing::PngSpec recipe;
    recipe.width = 5;
    recipe.height = 3;
    recipe.ppm_x = recipe.ppm_y = ppm;
    const std::string path = (dir_ / name).string();
    testing::write_png(path, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 200u; });
    return path;
  }

  TempDir dir_;
};

TEST_F(ImageMetaProbeTest, TenThreadsProbingOneFileShareOneProbe) {
  testing::TiffSpec recipe;
  recipe.width = 640;
  recipe.height = 480;
  const std::string path = (dir_ / "shared.tif").string();
  testing::write_tiff(path, recipe);
  std::vector<ProbedImageMeta> results(10);
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) threads.emplace_back([&, i] { results[i] = ImageMetaProbe::probe(path); });
  for (std::thread& t : threads) t.join();
  for (const ProbedImageMeta& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_EQ(results[0].width, 640u);
  EXPECT_EQ(results[0].channel_count, 3);
  const ImageMetaProbeStats stats = ImageMetaProbe::stats_snapshot();
  EXPECT_EQ(stats.cache_misses, 1u);
  EXPECT_EQ(stats.cache_hits, 9u);
  EXPECT_EQ(stats.tiff_probes, 1u);
}

TEST_F(ImageMetaProbeTest, ANewVersionOfTheFileIsProbedAgain) {
  const std::string path = png("a.png");
  ImageMetaProbe::probe(path);
  ImageMetaProbe::probe(path);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 1u);

  // Touched: a new modification time, the same bytes.
  const auto time = std::filesystem::last_write_time(path) + std::chrono::seconds(10);
  std::filesystem::last_write_time(path, time);
  ImageMetaProbe::probe(path);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 2u);

  // Replaced by other bytes of the same size and time.
  std::string bytes = testing::read_file(path);
  bytes[bytes.size() - 20] ^= 1;
  testing::write_file(path, bytes);
  std::filesystem::last_write_time(path, time);
  ImageMetaProbe::probe(path);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 3u);

  // Failures are never cached.
  const std::string bad = (dir_ / "bad.tif").string();
  testing::write_file(bad, "II*\0garbage");
  EXPECT_THROW(ImageMetaProbe::probe(bad), std::runtime_error);
  EXPECT_THROW(ImageMetaProbe::probe(bad), std::runtime_error);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 5u);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_hits, 1u);
}

TEST_F(ImageMetaProbeTest, TheLeastRecentlyUsedEntryIsEvictedAtTheLimit) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i <= ImageMetaProbe::kCacheEntries; ++i) paths.push_back(png("f" + std::to_string(i) + ".png"));
  for (std::size_t i = 0; i < ImageMetaProbe::kCacheEntries; ++i) ImageMetaProbe::probe(paths[i]);
  ImageMetaProbe::probe(paths[0]);   // a hit moves f0 to the front
  ImageMetaProbe::probe(paths[64]);  // the 65th entry evicts f1
  ImageMetaProbeStats before = ImageMetaProbe::stats_snapshot();
  EXPECT_EQ(before.cache_misses, 65u);
  ImageMetaProbe::probe(paths[0]);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_hits, before.cache_hits + 1);
  ImageMetaProbe::probe(paths[1]);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, before.cache_misses + 1);

  // clear_cache keeps the counters, reset_stats_for_tests zeroes them.
  ImageMetaProbe::clear_cache();
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().raster_probes, 66u);
  ImageMetaProbe::probe(paths[0]);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 67u);
  ImageMetaProbe::reset_stats_for_tests();
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 0u);
}

TEST_F(ImageMetaProbeTest, KeysArePathAndPdfPage) {
  testing::TiffSpec recipe;
  const std::string tif = (dir_ / "p.tif").string();
  testing::write_tiff(tif, recipe);
  EXPECT_EQ(ImageMetaProbe::probe(tif, 3).page_index, 0u);
  ImageMetaProbe::probe((dir_.path() / "." / "p.tif").string(), 5);  // another spelling, another page: one key
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().cache_misses, 1u);

  const std::string pdf = testing::write_pdf(dir_, "two.pdf", testing::pages_pdf(2));
  const ProbedImageMeta first = ImageMetaProbe::probe(pdf, 0);
  const ProbedImageMeta second = ImageMetaProbe::probe(pdf, 1);
  EXPECT_EQ(ImageMetaProbe::stats_snapshot().pdf_probes, 2u);
  EXPECT_EQ(second.page_index, 1u);
  EXPECT_EQ(first.page_count, 2u);
  EXPECT_EQ(first.kind, 3);
  EXPECT_EQ(first.width, 417u);  // 100 pt at 300 dpi
  EXPECT_EQ(first.channel_count, 4);
  EXPECT_TRUE(first.has_alpha);
  EXPECT_FALSE(first.has_white);
}

TEST_F(ImageMetaProbeTest, ResolutionsChannelsAndFlagsPerKind) {
  const ProbedImageMeta no_phys = ImageMetaProbe::probe(png("n.png"));
  EXPECT_FLOAT_EQ(no_phys.dpi_x, 72);  // the PNG reader's own default
  EXPECT_EQ(no_phys.channel_count, 4);
  EXPECT_EQ(no_phys.kind, 2);
  EXPECT_EQ(no_phys.file_name, "n.png");
  EXPECT_FLOAT_EQ(no_phys.effective_dpi, 72);

  // A platform-decoded raster without a resolution.
  testing::TiffSpec plain;
  testing::write_tiff((dir_ / "t.tif").string(), plain);
  std::filesystem::copy_file(dir_ / "t.tif", dir_ / "photo.jpg");
  const ProbedImageMeta jpg = ImageMetaProbe::probe((dir_ / "photo.jpg").string());
  EXPECT_FLOAT_EQ(jpg.dpi_x, 96);
  EXPECT_FLOAT_EQ(jpg.dpi_y, 96);
  EXPECT_EQ(jpg.channel_count, 3);

  testing::PsdSpec recipe;
  recipe.channels = 9;
  recipe.mode = 7;
  const auto bytes = testing::psd_bytes(recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 0; });
  testing::write_file(dir_ / "nine.psd", std::string(bytes.begin(), bytes.end()));
  const ProbedImageMeta psd = ImageMetaProbe::probe((dir_ / "nine.psd").string());
  EXPECT_EQ(psd.kind, 4);
  EXPECT_FLOAT_EQ(psd.dpi_x, 300);
  EXPECT_EQ(psd.channel_count, 9);
  EXPECT_TRUE(psd.has_white);
  EXPECT_TRUE(psd.has_extra_channels);
  EXPECT_TRUE(psd.is_cmyk);

  const std::string white = testing::write_pdf(dir_, "white.pdf", testing::white_separation_pdf());
  const ProbedImageMeta page = ImageMetaProbe::probe(white);
  EXPECT_EQ(page.channel_count, 5);
  EXPECT_TRUE(page.has_white && page.has_extra_channels);

  EXPECT_EQ(testing::error_of([] { ImageMetaProbe::probe("/x/y.gif"); }),
            "ImageMetaProbe: unsupported image extension: /x/y.gif");
  EXPECT_TRUE(ImageMetaProbe::is_supported_file("Y.PSB"));
  const ImageMetaProbeStats stats = ImageMetaProbe::stats_snapshot();
  EXPECT_EQ(stats.raster_probes, 2u);
  EXPECT_EQ(stats.psd_probes, 1u);
  EXPECT_EQ(stats.pdf_probes, 1u);
}

}  // namespace
}  // namespace dtf
