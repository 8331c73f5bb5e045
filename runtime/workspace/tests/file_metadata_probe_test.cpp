#include "runtime/workspace/file_metadata_probe.h"

#include <gtest/gtest.h>

#include "testing/fixtures/image_fixtures.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// A 100 x 60 opaque PNG at the given pixels per metre (0: no pHYs chunk).
fs::path png_at(const fs::path& folder, const std::string& name, std::uint32_t ppm_x, std::uint32_t ppm_y) {
  testing::PngSpec spec;
  spec.width = 100;
  spec.height = 60;
  spec.ppm_x = ppm_x;
  spec.ppm_y = ppm_y;
  const fs::path path = folder / name;
  testing::write_png(path.string(), spec, [](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 255u : 100u; });
  return path;
}

ImageProcessingSettings auto_crop(bool on) {
  ImageProcessingSettings settings;
  settings.auto_crop_enabled = on;
  return settings;
}

TEST(FileMetadataProbe, LayoutDpiSnapsToStandardsAndWholeNumbers) {
  testing::TempUserHomes homes;
  struct Case {
    std::uint32_t ppm;
    float dpi;
  };
  // ppm 11795 is 299.59 dpi, 2835 is 72.009, 15748 is 399.999 (layout 600 but kept).
  for (const Case& c : {Case{11795, 300.0f}, Case{2835, 72.0f}, Case{15748, 400.0f}}) {
    const fs::path path = png_at(homes.root(), "dpi" + std::to_string(c.ppm) + ".png", c.ppm, c.ppm);
    const RuntimeFilePreviewMeta meta = runtime_probe_file_preview_meta(path.string(), 0, auto_crop(false));
    EXPECT_TRUE(meta.valid) << c.ppm;
    EXPECT_NEAR(meta.dpi_x, c.dpi, 0.01f) << c.ppm;
    EXPECT_FLOAT_EQ(meta.print_width_in, 100.0f / meta.dpi_x);
  }
}

TEST(FileMetadataProbe, AlphaBoundsAreDetectedAndActiveOnlyWithAutoCrop) {
  testing::TempUserHomes homes;
  const testing::GeneratedArtwork art = testing::write_generated_artwork(homes.root() / "art");
  const RuntimeFilePreviewMeta off = runtime_probe_file_preview_meta(art.png8.string(), 0, auto_crop(false));
  EXPECT_EQ(off.detected_crop, (SourceCropRect{4, 4, 40, 24}));
  EXPECT_TRUE(off.active_crop.empty());
  EXPECT_FLOAT_EQ(off.print_width_in, 48.0f / 300.0f);
  EXPECT_TRUE(off.probed);
  const RuntimeFilePreviewMeta on = runtime_probe_file_preview_meta(art.png8.string(), 0, auto_crop(true));
  EXPECT_EQ(on.active_crop, (SourceCropRect{4, 4, 40, 24}));
  EXPECT_FLOAT_EQ(on.print_width_in, 40.0f / 300.0f);
  EXPECT_TRUE(on.source_identity.source_backed);
  EXPECT_EQ(on.source_identity.normalized_path, art.png8.string());
  EXPECT_TRUE(on.has_alpha);

  // A CMYK separation keeps its extra facts for the effects.
  const RuntimeFilePreviewMeta psd = runtime_probe_file_preview_meta(art.psd.string(), 0, auto_crop(true));
  EXPECT_TRUE(psd.valid);
  EXPECT_TRUE(psd.alpha_optimization_excluded);
}

TEST(FileMetadataProbe, UnreadableSourcesGiveAnInvalidRecordWithTheirIdentity) {
  testing::TempUserHomes homes;
  testing::write_file(homes.root() / "broken.png", "not a png");
  const RuntimeFilePreviewMeta meta =
      runtime_probe_file_preview_meta((homes.root() / "broken.png").string(), 0, auto_crop(true));
  EXPECT_FALSE(meta.valid);
  EXPECT_FALSE(meta.probed);
  EXPECT_EQ(meta.path, (homes.root() / "broken.png").string());
  EXPECT_TRUE(meta.source_identity.source_backed);
  EXPECT_EQ(meta.source_identity.size_bytes, 9u);
}

}  // namespace
}  // namespace dtf::gui::runtime
