#include "core/settings/icc_converter.h"

#include <lcms2.h>

#include <random>

#include <gtest/gtest.h>

#include "core/tests/test_support.h"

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

}  // namespace
}  // namespace dtf
