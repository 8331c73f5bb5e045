#include "imaging/sources/image_input_formats_internal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/sources/image_loader.h"
#include "imaging/sources/image_meta_probe.h"
#include "imaging/sources/raster_sources.h"
#include "testing/fixtures/huge_claim_fixtures.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;

// One small file of each format the table reads, under a name whose
// extension is spelt in capitals: the whole-image loader, the probe and the
// raster source must find the same row for it and agree on what it is.
struct FormatFixture {
  const char* name;
  SourceKind kind;
  std::uint32_t width;
  std::uint32_t height;
};

void write_fixture(const std::string& path, const std::string& name) {
  if (name.ends_with(".TIF")) {
    testing::write_tiff(path, testing::TiffSpec{});
  } else if (name.ends_with(".PNG")) {
    testing::write_png(path, testing::PngSpec{}, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x * 9; });
  } else if (name.ends_with(".JPEG")) {
    testing::write_file(path, testing::as_string(testing::encode_jpeg(testing::JpegClaim{})));
  } else if (name.ends_with(".PDF")) {
    testing::write_file(path, testing::page_pdf(72, 36, "0.5 g 0 0 10 10 re f"));
  } else if (name.ends_with(".PSB")) {
    testing::PsdSpec recipe;
    recipe.version = 2;
    const auto bytes = testing::psd_bytes(recipe, [](std::uint32_t x, std::uint32_t, std::uint32_t) {
      return static_cast<std::uint8_t>(x);
    });
    testing::write_file(path, std::string(bytes.begin(), bytes.end()));
  }
}

TEST(ImageInputFormats, LoaderProbeAndSourceFindTheSameRow) {
  const FormatFixture fixtures[] = {
      {"scan.TIF", SourceKind::tiff, 4, 3},
      {"art.PNG", SourceKind::raster, 4, 3},
      {"photo.JPEG", SourceKind::raster, 16, 16},
      {"page.PDF", SourceKind::pdf, 300, 150},  // 72 x 36 pt at 300 dpi
      {"doc.PSB", SourceKind::photoshop, 3, 2},
  };
  TempDir dir;
  for (const FormatFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = (dir / f.name).string();
    write_fixture(path, f.name);
    const ImageInputFormat* format = find_image_input_format(path);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->kind, f.kind);

    const LoadedImage loaded = ImageLoader::load(path);
    const ProbedImageMeta probed = ImageMetaProbe::probe(path);
    const std::shared_ptr<RasterSource> source = open_raster_source(path);
    for (const std::uint8_t kind : {loaded.kind, probed.kind, source->meta().kind}) {
      EXPECT_EQ(kind, static_cast<std::uint8_t>(f.kind));
    }
    EXPECT_EQ(loaded.width, f.width);
    EXPECT_EQ(loaded.height, f.height);
    EXPECT_EQ(probed.width, f.width);
    EXPECT_EQ(probed.height, f.height);
    EXPECT_EQ(source->meta().width, f.width);
    EXPECT_EQ(source->meta().height, f.height);
    std::vector<std::uint8_t> rows;
    std::string error;
    ASSERT_TRUE(source->read_rows(0, f.height, rows, &error)) << error;
    EXPECT_EQ(rows, loaded.pixels);
  }
}

TEST(ImageInputFormats, AFileOfNoKnownFormatIsRefusedByEveryEntryPoint) {
  EXPECT_EQ(find_image_input_format("/x/file.gif"), nullptr);
  EXPECT_EQ(find_image_input_format("/x/tif"), nullptr);
  EXPECT_EQ(testing::error_of([] { ImageLoader::load("/x/file.gif"); }),
            "ImageLoader: unsupported image extension: /x/file.gif");
  EXPECT_EQ(testing::error_of([] { ImageMetaProbe::probe("/x/file.gif"); }),
            "ImageMetaProbe: unsupported image extension: /x/file.gif");
  EXPECT_EQ(testing::error_of([] { open_raster_source("/x/file.gif"); }),
            "RasterSource: unsupported image extension: /x/file.gif");
}

}  // namespace
}  // namespace dtf
