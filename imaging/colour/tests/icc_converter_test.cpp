#include "imaging/colour/icc_converter.h"

#include <lcms2.h>

#include <random>

#include <gtest/gtest.h>

#include "testing/fixtures/icc_test_profiles.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::TempDir;

// A profile header with the given space and class, and an optional
// colorant table; the inspection reads nothing else.
std::string profile_bytes(cmsColorSpaceSignature space, cmsProfileClassSignature cls,
                          const std::vector<std::string>& colorants) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetColorSpace(p, space);
  cmsSetDeviceClass(p, cls);
  cmsSetPCS(p, cmsSigLabData);
  if (!colorants.empty()) {
    cmsNAMEDCOLORLIST* list = cmsAllocNamedColorList(nullptr, static_cast<cmsUInt32Number>(colorants.size()), 0, "", "");
    for (const auto& name : colorants) {
      cmsUInt16Number pcs[3] = {0, 0, 0};
      cmsAppendNamedColor(list, name.c_str(), pcs, nullptr);
    }
    cmsWriteTag(p, cmsSigColorantTableOutTag, list);
    cmsFreeNamedColorList(list);
  }
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

TEST(IccOutputProfile, AcceptsCmykAndNamedMultiInk) {
  TempDir dir;
  struct Case {
    cmsColorSpaceSignature space;
    cmsProfileClassSignature cls;
    std::vector<std::string> colorants;
    bool ok;
    std::uint32_t channels;
    bool four_channel_output;
    std::string error;
  };
  const Case cases[] = {
      {cmsSigCmykData, cmsSigOutputClass, {}, true, 4, true, ""},
      {cmsSigCmykData, cmsSigDisplayClass, {}, true, 4, false, ""},
      {cmsSig6colorData, cmsSigOutputClass, {"Cyan", "Magenta", "Yellow", "Black", "White", "Orange"}, true, 6, false, ""},
      {cmsSigMCH5Data, cmsSigOutputClass, {"c", "m", "y", "Key", "W"}, true, 5, false, ""},
      {cmsSig6colorData, cmsSigOutputClass, {"Cyan", "Magenta", "Orange", "Black", "White", "Y"}, false, 0, false,
       "Printer output ICC with additional channels must explicitly identify its first four colorants as C, M, Y, and K; "
       "channel 3 is not a proven CMYK base channel."},
      {cmsSig5colorData, cmsSigOutputClass, {}, false, 0, false,
       "Printer output ICC with additional channels must explicitly identify its first four colorants as C, M, Y, and K; "
       "channel 1 is not a proven CMYK base channel."},
      {cmsSigRgbData, cmsSigOutputClass, {}, false, 0, false,
       "Printer output ICC must use CMYK or CMYK with additional color channels; profile color space is RGB (3 channels)."},
  };
  for (const Case& c : cases) {
    const auto path = dir / "p.icc";
    dtf::testing::write_file(path, profile_bytes(c.space, c.cls, c.colorants));
    IccOutputProfileInfo info;
    std::string error;
    EXPECT_EQ(IccConverter::inspect_output_profile(path.string(), info, &error), c.ok) << error;
    EXPECT_EQ(info.channel_count, c.channels);
    EXPECT_EQ(info.is_four_channel_cmyk_output, c.four_channel_output);
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      EXPECT_EQ(info.has_profile_colorants, !c.colorants.empty());
      EXPECT_EQ(info.colorant_names.size(), c.channels);
    }
  }
}

TEST(IccOutputProfile, UnreadableFiles) {
  TempDir dir;
  IccOutputProfileInfo info;
  std::string error;
  EXPECT_FALSE(IccConverter::inspect_output_profile("", info, &error));
  EXPECT_EQ(error, "Cannot open output profile: : path is empty");
  dtf::testing::write_file(dir / "empty.icc", "");
  EXPECT_FALSE(IccConverter::inspect_output_profile((dir / "empty.icc").string(), info, &error));
  EXPECT_EQ(error, "Cannot open output profile: " + (dir / "empty.icc").string() + ": profile file is empty");
  dtf::testing::write_file(dir / "junk.icc", "not a profile at all");
  EXPECT_FALSE(IccConverter::inspect_output_profile((dir / "junk.icc").string(), info, &error));
  EXPECT_EQ(error, "Cannot open output profile: " + (dir / "junk.icc").string());
  EXPECT_FALSE(IccConverter::inspect_output_profile(dir.path().string(), info, nullptr));
}

TEST(IccOutputProfile, RobustnessDamagedProfilesAreRefusedCleanly) {
  TempDir dir;
  const std::string good = profile_bytes(cmsSig6colorData, cmsSigOutputClass, {"Cyan", "Magenta", "Yellow", "Black", "W", "O"});
  std::mt19937 rng(5);
  for (int trial = 0; trial < 200; ++trial) {
    std::string bytes = good;
    if (trial % 2 == 0) {
      bytes.resize(1 + rng() % good.size());
    } else {
      for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
    dtf::testing::write_file(dir / "p.icc", bytes);
    IccOutputProfileInfo info;
    std::string error;
    if (!IccConverter::inspect_output_profile((dir / "p.icc").string(), info, &error)) {
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(info.channel_count, 0u);
    }
  }
}

// ---------------------------------------------------------------------------
// Transforms

class IccConverterTest : public ::testing::Test {
 protected:
  std::string profile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_ / name;
    dtf::testing::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path.string();
  }
  std::string cmyk() { return profile("cmyk.icc", dtf::testing::printer_profile({})); }
  std::string six() {
    dtf::testing::PrinterProfileSpec recipe;
    recipe.space = cmsSigMCH6Data;
    recipe.channels = 6;
    recipe.colorants = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
    return profile("six.icc", dtf::testing::printer_profile(recipe));
  }
  IccSettings settings(const std::string& output, const std::string& input_cmyk = {}) {
    IccSettings s;
    s.enabled = true;
    s.output_profile = output;
    s.input_cmyk_profile = input_cmyk;
    return s;
  }

  TempDir dir_;
};

TEST_F(IccConverterTest, RgbToPrinterChannelsFromSrgbWhenNoInputProfileIsSet) {
  const std::string out = cmyk();
  IccConverter converter;
  EXPECT_EQ(converter.description(), "not initialized");
  dtf::testing::LogCapture log;
  std::string error;
  ASSERT_TRUE(converter.init_rgb_to_cmyk(settings(out), &error)) << error;
  EXPECT_EQ(log.single_message(), "IccConverter: RGB->output [sRGB -> " + out + ", 4 channels]");
  EXPECT_EQ(converter.description(), "RGB->output 4ch");
  EXPECT_EQ(converter.output_colorant_names(), (std::vector<std::string>{"C", "M", "Y", "K"}));
  const std::uint8_t rgb[9] = {255, 255, 255, 0, 0, 0, 0, 255, 255};
  std::uint8_t ink[12] = {};
  ASSERT_TRUE(converter.convert_rgb_to_output(rgb, ink, 3));
  for (int c = 0; c < 4; ++c) EXPECT_LE(ink[c], 3) << "white, channel " << c;
  // Black is mostly K, cyan mostly C (the test profile's grid is coarse).
  EXPECT_GE(ink[7], 240);
  EXPECT_GE(ink[8], 180);
  EXPECT_LE(ink[9] + ink[10] + ink[11], 40);
  std::uint8_t again[12] = {};
  ASSERT_TRUE(converter.convert_rgb_to_cmyk(rgb, again, 3));
  EXPECT_EQ(std::vector<std::uint8_t>(again, again + 12), std::vector<std::uint8_t>(ink, ink + 12));

  // 16-bit input gives the same ink for the same colours.
  const std::uint16_t rgb16[9] = {65535, 65535, 65535, 0, 0, 0, 0, 65535, 65535};
  std::uint8_t ink16[12] = {};
  ASSERT_TRUE(converter.convert_rgb16_to_output(rgb16, ink16, 3));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(ink16[i], ink[i], 1) << i;
  EXPECT_FALSE(converter.convert_rgb_to_output(rgb, ink, 0));
  EXPECT_FALSE(converter.convert_output_cmyk_to_srgb(rgb, ink, 1));
}

TEST_F(IccConverterTest, ExtraInksGetTheirOwnOutputChannels) {
  const std::string out = six();
  IccConverter converter;
  std::string error;
  ASSERT_TRUE(converter.init_rgb_to_cmyk(settings(out), &error)) << error;
  EXPECT_EQ(converter.description(), "RGB->output 6ch");
  EXPECT_EQ(converter.output_channel_count(), 6u);
  EXPECT_EQ(converter.output_colorant_names()[4], "Orange");
  const std::uint8_t rgb[3] = {0, 0, 0};
  std::uint8_t ink[6] = {};
  EXPECT_TRUE(converter.convert_rgb_to_output(rgb, ink, 1));
  EXPECT_GE(ink[3], 250);
  EXPECT_FALSE(converter.convert_rgb_to_cmyk(rgb, ink, 1));  // four-channel output only

  // CMYK to the six inks, from the four-channel profile.
  ASSERT_TRUE(converter.init_cmyk_to_cmyk(settings(out, cmyk()), &error)) << error;
  EXPECT_EQ(converter.description(), "CMYK->output 6ch");
  const std::uint8_t paper[4] = {0, 0, 0, 0};
  EXPECT_TRUE(converter.convert_cmyk_to_output(paper, ink, 1));
  EXPECT_LE(ink[0] + ink[1] + ink[2] + ink[3], 8);
  EXPECT_FALSE(converter.convert_rgb16_to_output(reinterpret_cast<const std::uint16_t*>(paper), ink, 1));
}

TEST_F(IccConverterTest, OutputProfilesThatCannotDriveThePrinterAreRefused) {
  dtf::testing::PrinterProfileSpec unnamed;
  unnamed.space = cmsSigMCH6Data;
  unnamed.channels = 6;
  const std::string no_colorants = profile("unnamed.icc", dtf::testing::printer_profile(unnamed));
  const std::string rgb = profile("rgb.icc", dtf::testing::rgb_output_profile());
  dtf::testing::PrinterProfileSpec empty;
  empty.with_luts = false;
  const std::string header_only = profile("header.icc", dtf::testing::printer_profile(empty));
  IccConverter converter;
  std::string error;
  EXPECT_FALSE(converter.init_rgb_to_cmyk(settings(no_colorants), &error));
  EXPECT_EQ(error,
            "Printer output ICC with additional channels must explicitly identify its first four colorants as C, M, "
            "Y, and K; channel 1 is not a proven CMYK base channel.");
  EXPECT_FALSE(converter.init_rgb_to_cmyk(settings(rgb), &error));
  EXPECT_EQ(error,
            "Printer output ICC must use CMYK or CMYK with additional color channels; profile color space is RGB (3 "
            "channels).");
  EXPECT_FALSE(converter.init_rgb_to_cmyk(settings(header_only), &error));
  EXPECT_EQ(error.rfind("Cannot create RGB->4-channel ICC transform (intent Relative Colorimetric, black point "
                        "compensation on). LittleCMS error ",
                        0),
            0u)
      << error;
  IccSettings perceptual_no_bpc = settings(header_only);
  perceptual_no_bpc.intent = 0;
  perceptual_no_bpc.use_bpc = false;
  EXPECT_FALSE(converter.init_rgb_to_cmyk(perceptual_no_bpc, &error));
  EXPECT_NE(error.find("(intent Perceptual, black point compensation off)"), std::string::npos) << error;
  EXPECT_EQ(converter.description(), "not initialized");
  EXPECT_EQ(converter.output_channel_count(), 4u);

  IccSettings wrong_input = settings(cmyk());
  wrong_input.input_rgb_profile = cmyk();
  EXPECT_FALSE(converter.init_rgb_to_cmyk(wrong_input, &error));
  EXPECT_EQ(error, "Selected input RGB profile is not an RGB ICC profile: " + wrong_input.input_rgb_profile);
  wrong_input.input_rgb_profile = (dir_ / "missing.icc").string();
  EXPECT_FALSE(converter.init_rgb_to_cmyk(wrong_input, &error));
  EXPECT_EQ(error, "Cannot open input RGB profile: " + wrong_input.input_rgb_profile +
                       ": file does not exist or is not a regular file");
  EXPECT_FALSE(converter.init_cmyk_to_cmyk(settings(cmyk()), &error));
  EXPECT_EQ(error, "Input CMYK profile not specified");
  EXPECT_FALSE(converter.init_cmyk_to_cmyk(settings(cmyk(), rgb), &error));
  EXPECT_EQ(error, "Input profile is not CMYK: " + rgb);
}

TEST_F(IccConverterTest, OutputCmykBackToSrgbForPngExport) {
  IccConverter converter;
  std::string error;
  ASSERT_TRUE(converter.init_output_cmyk_to_srgb(settings(cmyk()), &error)) << error;
  EXPECT_EQ(converter.description(), "output CMYK->sRGB");
  EXPECT_EQ(converter.output_channel_count(), 3u);
  EXPECT_TRUE(converter.output_colorant_names().empty());
  const std::uint8_t cmyk_px[8] = {0, 0, 0, 0, 0, 0, 0, 255};
  std::uint8_t rgb[6] = {};
  ASSERT_TRUE(converter.convert_output_cmyk_to_srgb(cmyk_px, rgb, 2));
  EXPECT_GE(rgb[0], 250);
  EXPECT_LE(rgb[3], 8);
  EXPECT_FALSE(converter.convert_rgb16_to_output(reinterpret_cast<const std::uint16_t*>(cmyk_px), rgb, 1));
  EXPECT_FALSE(converter.init_output_cmyk_to_srgb(settings(six()), &error));
  EXPECT_EQ(error, "PNG export requires a four-channel CMYK output profile: " + (dir_ / "six.icc").string());
  EXPECT_FALSE(converter.init_output_cmyk_to_srgb(settings(""), &error));
  EXPECT_EQ(error, "Output CMYK profile not specified");
}

// A model that reads its pixels as sRGB and counts the transforms asked of it.
class CountingPngColour final : public PngDeviceColour {
 public:
  cmsHTRANSFORM create_transform(cmsContext context, cmsHPROFILE output, cmsUInt32Number format,
                                 cmsUInt32Number intent, cmsUInt32Number flags, bool wide) const override {
    ++created;
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    cmsHTRANSFORM t = cmsCreateTransformTHR(context, srgb, wide ? TYPE_RGB_16 : TYPE_RGB_8, output, format, intent, flags);
    cmsCloseProfile(srgb);
    return t;
  }
  void convert(cmsHTRANSFORM transform, const std::uint8_t* rgb8, const std::uint16_t* rgb16, std::uint8_t* out,
               std::uint32_t count, std::uint32_t) const override {
    cmsDoTransform(transform, rgb16 ? static_cast<const void*>(rgb16) : rgb8, out, count);
  }
  mutable int created = 0;
};

TEST_F(IccConverterTest, PngTransformsAreKeptPerModelAndSourceDepth) {
  IccConverter converter;
  std::string error;
  ASSERT_TRUE(converter.init_rgb_to_cmyk(settings(cmyk()), &error)) << error;
  auto model = std::make_shared<CountingPngColour>();
  const std::uint8_t rgb8[3] = {0, 255, 255};
  const std::uint16_t rgb16[3] = {0, 65535, 65535};
  std::uint8_t ink[4] = {};
  EXPECT_TRUE(converter.convert_png_to_output(model, rgb8, nullptr, ink, 1));
  EXPECT_TRUE(converter.convert_png_to_output(model, rgb8, nullptr, ink, 1));
  EXPECT_EQ(model->created, 1);
  EXPECT_GE(ink[0], 180);
  EXPECT_TRUE(converter.convert_png_to_output(model, rgb8, rgb16, ink, 1));
  EXPECT_EQ(model->created, 2);
  EXPECT_GE(ink[0], 180);
  EXPECT_TRUE(converter.convert_png_to_output(model, rgb8, nullptr, ink, 1));
  EXPECT_EQ(model->created, 3);
  auto other = std::make_shared<CountingPngColour>();
  EXPECT_TRUE(converter.convert_png_to_output(other, rgb8, nullptr, ink, 1));
  EXPECT_EQ(other->created, 1);
  EXPECT_FALSE(converter.convert_png_to_output(nullptr, rgb8, nullptr, ink, 1));
  EXPECT_FALSE(converter.convert_png_to_output(model, rgb8, nullptr, ink, 0));
  // The converter keeps the model it built its transform for.
  std::weak_ptr<CountingPngColour> watched = other;
  other.reset();
  EXPECT_FALSE(watched.expired());
  converter.cleanup();
  EXPECT_TRUE(watched.expired());
}

TEST_F(IccConverterTest, TotalAreaCoverageOfOutputProfiles) {
  double tac = -1;
  std::string error;
  ASSERT_TRUE(IccConverter::detect_output_profile_total_area_coverage(cmyk(), tac, &error)) << error;
  EXPECT_GT(tac, 90.0);
  EXPECT_LE(tac, 400.0);
  dtf::testing::PrinterProfileSpec dry;
  dry.zero_ink = true;
  const std::string none = profile("dry.icc", dtf::testing::printer_profile(dry));
  EXPECT_FALSE(IccConverter::detect_output_profile_total_area_coverage(none, tac, &error));
  EXPECT_EQ(error, "Profile TAC is unavailable: " + none);
  EXPECT_EQ(tac, 0.0);
  cmsHPROFILE display = cmsCreate_sRGBProfile();
  const std::string srgb = profile("srgb.icc", dtf::testing::save_profile(display));
  cmsCloseProfile(display);
  EXPECT_FALSE(IccConverter::detect_output_profile_total_area_coverage(srgb, tac, &error));
  EXPECT_EQ(error, "Profile is not an output profile: " + srgb);
}

TEST_F(IccConverterTest, ProfileFilesAreReadUpToThirtyTwoMebibytes) {
  std::vector<std::uint8_t> bytes = dtf::testing::printer_profile({});
  bytes.resize(33554432, 0);  // the header's own size still says where the profile ends
  const std::string at_cap = profile("cap.icc", bytes);
  IccOutputProfileInfo info;
  std::string error;
  EXPECT_TRUE(IccConverter::inspect_output_profile(at_cap, info, &error)) << error;
  bytes.push_back(0);
  const std::string over = profile("over.icc", bytes);
  EXPECT_FALSE(IccConverter::inspect_output_profile(over, info, &error));
  EXPECT_EQ(error, "Cannot open output profile: " + over + ": profile file exceeds size cap (33554433 bytes > 33554432)");
}

TEST(IccFallback, FixedFormulaAndOutputFormats) {
  const struct {
    std::uint8_t rgb[3];
    std::uint8_t cmyk[4];
  } cases[] = {
      {{255, 128, 0}, {0, 127, 255, 0}},
      {{100, 50, 50}, {0, 128, 128, 155}},
      {{0, 0, 0}, {0, 0, 0, 255}},
      {{255, 255, 255}, {0, 0, 0, 0}},
      {{1, 0, 0}, {0, 255, 255, 254}},
  };
  for (const auto& c : cases) {
    std::uint8_t out[4] = {9, 9, 9, 9};
    IccConverter::fallback_rgb_to_cmyk(c.rgb, out, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), std::vector<std::uint8_t>(c.cmyk, c.cmyk + 4));
  }
  EXPECT_EQ(IccConverter::pipeline_output_lcms_format(4), static_cast<cmsUInt32Number>(TYPE_CMYK_8));
  EXPECT_EQ(IccConverter::pipeline_output_lcms_format(5), static_cast<cmsUInt32Number>(TYPE_CMYK5_8));
  EXPECT_EQ(IccConverter::pipeline_output_lcms_format(12), static_cast<cmsUInt32Number>(TYPE_CMYK12_8));
  EXPECT_EQ(IccConverter::pipeline_output_lcms_format(3), 0u);
  EXPECT_EQ(IccConverter::pipeline_output_lcms_format(13), 0u);
  EXPECT_EQ(IccConverter::pipeline_cmyk_lcms_format(), static_cast<cmsUInt32Number>(TYPE_CMYK_8));
}

}  // namespace
}  // namespace dtf
