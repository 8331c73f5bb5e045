// A source 20,000 pixels wide is traced in bounded reads: the memory the
// extraction needs stays near the read budget however large the decoded
// image is.

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>

#include "nesting/outline/contour_extraction.h"
#include "testing/support/child_peak_memory.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

// One band of at most 16 MiB, the reader's strip and row buffers and the
// grid; nothing near the decoded image. AddressSanitizer keeps freed blocks
// in quarantine (256 MiB by default) and its allocator keeps more, so there
// every band the reader frees stays resident a while longer; the sanitized
// run still tells a 1.6 GB image from one band.
constexpr std::uint64_t kBands = 64ULL << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kAllowance = kBands + (512ULL << 20);
#else
constexpr std::uint64_t kAllowance = kBands;
#endif

// An RGBA TIFF (Deflate, 32 rows per strip) of an opaque ellipse filling
// the image on a transparent ground, written row by row. The file is small:
// the reader maps it, and mapped file pages count as resident memory too.
void write_ellipse_tiff(const std::string& path, std::uint32_t width, std::uint32_t height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const double dy = (y + 0.5) / height * 2.0 - 1.0;
    const double half = std::sqrt(std::max(0.0, 1.0 - dy * dy)) * width / 2.0;
    const auto from = static_cast<std::uint32_t>(std::max(0.0, std::ceil(width / 2.0 - half)));
    const auto to = static_cast<std::uint32_t>(std::min<double>(width, std::floor(width / 2.0 + half)));
    for (std::uint32_t x = from; x < to; ++x) row[static_cast<std::size_t>(x) * 4 + 3] = 255;
    ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
  }
  TIFFClose(tif);
}

class ContourStreaming : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(ContourStreaming, WideSourceIsTracedWithinTheReadBudget) {
  const std::uint32_t width = 20000;
  const std::uint32_t height = GetParam();
  dtf::testing::TempDir dir;
  const std::string path = (dir / "wide.tif").string();
  write_ellipse_tiff(path, width, height);
  const std::uint64_t decoded = std::uint64_t{width} * height * 4;

  const dtf::testing::ChildRun run = dtf::testing::run_measured_in_child([&] {
    ContourExtractionSource source;
    source.image.path = path;
    source.width_in = 100.0;
    source.height_in = 100.0 * height / width;
    const ContourExtractionResult r = extract_contour_from_alpha_coverage(source, {});
    if (r.used_fallback) throw std::runtime_error(r.message);
    if (r.region_reads < 2 || r.grid_width != 256) throw std::runtime_error("not read in bands onto the grid");
  });
  ASSERT_TRUE(run.finished);
  EXPECT_FALSE(run.threw) << run.message;
  EXPECT_LT(run.peak_rise_bytes, kAllowance) << "decoded image: " << decoded;
  EXPECT_GT(decoded, 3 * kBands);
}

INSTANTIATE_TEST_SUITE_P(Tall, ContourStreaming, ::testing::Values(3000U));
INSTANTIATE_TEST_SUITE_P(Slow, ContourStreaming, ::testing::Values(20000U));

}  // namespace
}  // namespace dtf
