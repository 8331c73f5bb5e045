#include <gtest/gtest.h>

#include <stdexcept>

#include "imaging/colour/icc_converter.h"
#include "rip/compositor/strip_compositor.h"
#include "testing/fixtures/icc_test_profiles.h"
#include "testing/rip/compositor_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using compositor_testing::cmykw_config;
using compositor_testing::error_text;
using compositor_testing::place;
using compositor_testing::Rgba;
using compositor_testing::sheet_of;
using compositor_testing::solid_png;
using compositor_testing::write_rgba_png;
using testing::LogCapture;
using testing::TempDir;

IccSettings managed(const std::string& output) {
  IccSettings icc;
  icc.enabled = true;
  icc.output_profile = output;
  return icc;
}

TEST(CompositorIcc, ConvertersNeedActiveColourManagement) {
  StripCompositor c(cmykw_config());
  std::string error;
  EXPECT_FALSE(c.ensure_rgb_icc_converter(nullptr, &error));
  EXPECT_EQ(error, "ICC disabled or output profile is empty");
  c.set_icc(managed(""));
  StripCompositor::BlitIccContext ctx;
  EXPECT_FALSE(c.ensure_rgb_icc_converter(&ctx, &error));
  EXPECT_EQ(error, "ICC disabled or output profile is empty");
  EXPECT_FALSE(ctx.rgb_attempted) << "nothing is built";
  c.set_icc(managed("/printer.icc"));
  EXPECT_FALSE(c.ensure_cmyk_icc_converter(&ctx, &error));
  EXPECT_EQ(error, "ICC disabled or CMYK/output profile is empty");
  EXPECT_EQ(c.rgb_icc_output_channels(nullptr), 4u);
}

TEST(CompositorIcc, BrokenProfileFailsOnceAndClosed) {
  TempDir dir;
  testing::write_file(dir / "broken.icc", "not an ICC profile at all");
  StripCompositor c(cmykw_config());
  c.set_icc(managed((dir / "broken.icc").string()));
  StripCompositor::BlitIccContext ctx;
  std::string first, second;
  EXPECT_FALSE(c.ensure_rgb_icc_converter(&ctx, &first));
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(ctx.rgb_attempted);
  ctx.rgb_error = "stored reason";  // a second call reports the stored text without a new attempt
  EXPECT_FALSE(c.ensure_rgb_icc_converter(&ctx, &second));
  EXPECT_EQ(second, "stored reason");

  // Drawing an RGB item through the broken profile stops the strip.
  const std::string art = solid_png(dir / "art.png", 4, 4, {1, 2, 3, 255});
  c.set_sheet(sheet_of({place(art, 0, 0, 0.1f, 0.1f)}));
  c.set_icc(managed((dir / "broken.icc").string()));
  LogCapture log;
  const std::string text = error_text<std::runtime_error>([&] { c.compose_strip(0, 10); });
  ASSERT_EQ(text.rfind("ICC/profile conversion failed: ", 0), 0u) << text;
  EXPECT_TRUE(log.has("StripCompositor: ICC/profile fail-closed: " + text.substr(31))) << log.text();
}

TEST(CompositorIcc, EnabledWithoutOutputProfileFailsClosed) {
  TempDir dir;
  const std::string art = solid_png(dir / "art.png", 4, 4, {1, 2, 3, 255});
  StripCompositor c(cmykw_config());
  c.set_sheet(sheet_of({place(art, 0, 0, 0.1f, 0.1f)}));
  c.set_icc(managed(""));
  LogCapture log;
  EXPECT_EQ(error_text<std::runtime_error>([&] { c.compose_strip(0, 10); }),
            "ICC/profile conversion failed: ICC is enabled but output profile is empty");
  EXPECT_TRUE(log.has("StripCompositor: ICC/profile fail-closed: ICC is enabled but output profile is empty"));
}

// Items of a managed sheet carry the converter's ink, whether drawn on one
// thread with the shared converters or on parallel lanes with their own.
TEST(CompositorIcc, ManagedItemsCarryTheConvertersInk) {
  TempDir dir;
  const std::vector<std::uint8_t> profile = testing::printer_profile(testing::PrinterProfileSpec{});
  testing::write_file(dir / "cmyk.icc", std::string(profile.begin(), profile.end()));
  const IccSettings icc = managed((dir / "cmyk.icc").string());
  IccConverter reference;
  ASSERT_TRUE(reference.init_rgb_to_cmyk(icc, nullptr));
  const std::uint8_t rgb[3] = {10, 200, 30};
  std::uint8_t ink[4];
  ASSERT_TRUE(reference.convert_rgb_to_output(rgb, ink, 1));

  const std::string art = solid_png(dir / "art.png", 8, 8, {10, 200, 30, 255});
  for (const char* lanes : {"off", "force"}) {
    testing::ScopedEnv mode("KELMORIN_PARALLEL_COMPOSE_ITEMS", lanes);
    StripCompositor c(cmykw_config());
    c.set_sheet(sheet_of({place(art, 0, 0, 0.1f, 0.1f), place(art, 0.5f, 0, 0.1f, 0.1f)}));
    c.set_icc(icc);
    const StripBuffer strip = c.compose_strip(0, 10);
    for (std::size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(compositor_testing::at(strip, p, 5, 5), ink[p]) << lanes << " plane " << p;
      EXPECT_EQ(compositor_testing::at(strip, p, 55, 5), ink[p]) << lanes << " plane " << p;
    }
  }
}

TEST(CompositorIcc, ForcedCmykFailureAndEmptyFailClosedMessage) {
  StripCompositor c(cmykw_config());
  c.debug_force_cmyk_icc_runtime_failure(true);
  EXPECT_TRUE(c.ensure_cmyk_icc_converter(nullptr, nullptr));
  const std::uint8_t cmyk[4] = {1, 2, 3, 4};
  std::uint8_t out[4];
  LogCapture log;
  EXPECT_EQ(error_text<std::runtime_error>([&] { c.convert_cmyk_to_cmyk_icc_or_throw(nullptr, cmyk, out, 1); }),
            "ICC/profile conversion failed: CMYK->CMYK ICC conversion failed at runtime");
  EXPECT_TRUE(log.has("StripCompositor: ICC/profile fail-closed: CMYK->CMYK ICC conversion failed at runtime"));
  EXPECT_EQ(error_text<std::runtime_error>([] { StripCompositor::throw_icc_fail_closed(""); }),
            "ICC/profile conversion failed: unknown ICC/profile error");
}

TEST(CompositorIcc, ExtraOutputChannelsGoToTheirSpotPlanes) {
  using A = OutputChannelAssignment;
  IccSettings icc;
  icc.output_profile_extra_channel_map = {"Spot2", "Spot7", "", "W"};
  const std::vector<A> planes = {A::C, A::M, A::Y, A::K, A::W, A::Spot2};
  const IccExtraOutputPlan six = build_icc_extra_output_plan(icc, planes, 6);
  EXPECT_EQ(six.output_channels, 6u);
  EXPECT_EQ(six.plane_for_channel, (std::vector<std::int32_t>{-1, -1, -1, -1, 5, -1}));
  icc.output_profile_extra_channel_map = {"Spot2", "Spot2"};
  const IccExtraOutputPlan eight = build_icc_extra_output_plan(icc, planes, 8);
  EXPECT_EQ(eight.plane_for_channel, (std::vector<std::int32_t>{-1, -1, -1, -1, 5, 5, -1, -1}));
  EXPECT_EQ(build_icc_extra_output_plan(icc, planes, 3).output_channels, 4u);
}

TEST(CompositorIcc, PngDeclaredColourOnlyWithoutAnInputProfile) {
  IccSettings icc = managed("/printer.icc");
  icc.input_rgb_profile = "/in.icc";
  EXPECT_FALSE(declared_png_colour(icc, "/art.png"));
  EXPECT_FALSE(declared_png_colour(managed("/printer.icc"), "/art.tif"));
  EXPECT_FALSE(declared_png_colour(IccSettings{}, "/art.png"));
}

TEST(CompositorIcc, PdfWhiteIsRefusedOnlyForModesThatUseIt) {
  CompositorConfig config = cmykw_config();
  LogCapture log;
  EXPECT_THROW(require_supported_pdf_white(config, 2, "walk failed"), std::runtime_error);
  EXPECT_TRUE(log.has("StripCompositor: "));
  EXPECT_NO_THROW(require_supported_pdf_white(config, 1, "fine"));
  config.white_generation_mode = WhiteGenerationMode::Alpha;
  EXPECT_NO_THROW(require_supported_pdf_white(config, 2, "walk failed"));
  config.white_generation_mode = WhiteGenerationMode::SpotOnly;
  config.output_slots = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                         OutputChannelAssignment::K, OutputChannelAssignment::Off};
  config.channels = 5;
  EXPECT_NO_THROW(require_supported_pdf_white(config, 2, "x")) << "no white plane, no need for the PDF's White";
}

TEST(CompositorWhiteKind, TwoLevelAndSoftCoverage) {
  TempDir dir;
  const std::string hard = write_rgba_png(dir / "hard.png", 8, 8, [](std::uint32_t x, std::uint32_t) {
    return Rgba{0, 0, 0, static_cast<std::uint8_t>(x < 4 ? x : 251 + (x - 4))};
  });
  const std::string soft = write_rgba_png(dir / "soft.png", 8, 8, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{0, 0, 0, static_cast<std::uint8_t>(x == 3 && y == 5 ? 128 : 255)};
  });
  StripCompositor c(cmykw_config());
  c.set_profile_enabled(true);
  auto classify = [&](const std::string& path, WhiteGenerationMode mode) {
    const auto key = c.make_source_cache_key({path, 0}, true);
    const auto image = c.get_or_load_image({path, 0}, key, true);
    return c.get_or_classify_white_kind_for_source(key, image.get(), nullptr, mode, true);
  };
  EXPECT_TRUE(classify(hard, WhiteGenerationMode::Auto));
  EXPECT_FALSE(classify(soft, WhiteGenerationMode::Auto));
  EXPECT_TRUE(classify(soft, WhiteGenerationMode::None));
  EXPECT_TRUE(classify(soft, WhiteGenerationMode::SpotOnly)) << "no white channel: nothing tested";
  EXPECT_FALSE(classify(soft, WhiteGenerationMode::Auto));
  EXPECT_EQ(c.profile_stats().white_classify_hits, 1u);
  EXPECT_EQ(c.profile_stats().white_classify_misses, 4u);

  const StripCompositor::SourceCacheKey uncacheable{"x", false};
  const auto image = c.get_or_load_image({soft, 0}, c.make_source_cache_key({soft, 0}, true), true);
  c.get_or_classify_white_kind_for_source(uncacheable, image.get(), nullptr, WhiteGenerationMode::Auto, true);
  c.get_or_classify_white_kind_for_source(uncacheable, image.get(), nullptr, WhiteGenerationMode::Auto, true);
  EXPECT_EQ(c.profile_stats().white_classify_misses, 6u) << "an uncacheable key is classified every time";
}

}  // namespace
}  // namespace dtf
