// The argument checks of the colour-management interface.

#include <gtest/gtest.h>

#include "sdk/halftone/cmm/interface/ism_cm.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

ISM_CMProfile fake_profile() { return reinterpret_cast<ISM_CMProfile>(uintptr_t{0x1000}); }

TEST(CmInterface, IoCheck) {
  uint8_t byte = 0;
  ISM_CMIO memoryEmpty{0, &byte, 0};
  ISM_CMIO pathNull{1, nullptr, 0};
  ISM_CMIO kind2{2, &byte, 1};
  ISM_CMIO memory{0, &byte, 1};
  ISM_CMIO path{1, "x.icc", 0};
  EXPECT_EQ(check_cmmio(nullptr), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_cmmio(&memoryEmpty), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_cmmio(&pathNull), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_cmmio(&kind2), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_cmmio(&memory), ISM_CM_OK);
  EXPECT_EQ(check_cmmio(&path), ISM_CM_OK);
  ISM_CMProfile out = fake_profile();
  EXPECT_EQ(ISM_CMOpenProfile(&kind2, &out), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(out, nullptr);
}

TEST(CmInterface, ProfileListCheck) {
  std::vector<ISM_CMProfileEntry> six(6, ISM_CMProfileEntry{fake_profile(), 1});
  EXPECT_EQ(check_ism_cmprofile(0x1, six.data(), 6), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_ism_cmprofile(0x1, six.data(), 5), ISM_CM_OK);
  EXPECT_EQ(check_ism_cmprofile(0x1, six.data(), 0), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_ism_cmprofile(0x1, nullptr, 1), ISM_CM_ERR_ARGUMENT);
  ISM_CMProfileEntry two[2] = {{fake_profile(), 1}, {fake_profile(), 4}};
  EXPECT_EQ(check_ism_cmprofile(0x1, two, 2), ISM_CM_ERR_ARGUMENT) << "intent 4";
  two[1] = {nullptr, 1};
  EXPECT_EQ(check_ism_cmprofile(0x1, two, 2), ISM_CM_ERR_ARGUMENT) << "null profile";
  two[1] = {fake_profile(), 3};
  EXPECT_EQ(check_ism_cmprofile(0x1000000, two, 2), ISM_CM_ERR_ARGUMENT);
  ISM_CMProfileEntry single{fake_profile(), 9};
  EXPECT_EQ(check_ism_cmprofile(0x1000000, &single, 1), ISM_CM_OK);
  EXPECT_EQ(check_ism_cmprofile(0x100, two, 2), ISM_CM_OK);
  two[0].intent = 0;
  EXPECT_EQ(check_ism_cmprofile(0x100, two, 2), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_ism_cmprofile(0x100, six.data(), 3), ISM_CM_ERR_ARGUMENT);
}

TEST(CmInterface, OptionCheck) {
  struct Row {
    int32_t flags;
    int32_t gamut;
    int32_t result;
    int32_t flagsAfter;
  };
  const Row rows[] = {
      {0, 0, ISM_CM_OK, 0},
      {0x100 | 0x1, 0, ISM_CM_OK, 0x100},
      {0x100, 256, ISM_CM_ERR_ARGUMENT, 0x100},
      {0x100, -2, ISM_CM_ERR_ARGUMENT, 0x100},
      {0x100, -1, ISM_CM_OK, 0x100},
      {0x100 | 0x1000000, 0, ISM_CM_ERR_ARGUMENT, 0x100 | 0x1000000},
      {0x1000, 0, ISM_CM_ERR_ARGUMENT, 0x1000},
      {0x1000 | 0x1, 0, ISM_CM_OK, 0x1001},
      {0x1000000, 0, ISM_CM_OK, 0x1000000},
      {0x1000000 | 0x2, 0, ISM_CM_ERR_ARGUMENT, 0x1000002},
      {0x1000000 | 0x2000000, 0, ISM_CM_ERR_ARGUMENT, 0x3000000},
      {0x2000000, 0, ISM_CM_OK, 0x2000000},
      {0x2000000 | 0x40, 0, ISM_CM_ERR_ARGUMENT, 0x2000040},
      {0x400, 0, ISM_CM_OK, 0x400},
  };
  for (const Row& r : rows) {
    ISM_CMOption o{};
    o.flags = r.flags;
    o.gamutValue = r.gamut;
    EXPECT_EQ(check_ism_cmoption(&o), r.result) << std::hex << r.flags;
    EXPECT_EQ(o.flags, r.flagsAfter) << std::hex << r.flags;
  }
  EXPECT_EQ(check_ism_cmoption(nullptr), ISM_CM_ERR_ARGUMENT);
}

TEST(CmInterface, BitmapAndMatchingChecks) {
  const ISM_CMBitmap good{4, 1, 12, 12, 0, 3, 0, 3};
  EXPECT_EQ(check_ism_cmbitmap(&good), ISM_CM_OK);
  ISM_CMBitmap b = good;
  b.height = 0;
  EXPECT_EQ(check_ism_cmbitmap(&b), ISM_CM_ERR_ARGUMENT);
  b = good;
  b.outChannels = 0;
  EXPECT_EQ(check_ism_cmbitmap(&b), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(check_ism_cmbitmap(nullptr), ISM_CM_ERR_ARGUMENT);
  ISM_CMMatch session = nullptr;
  auto* transform = reinterpret_cast<ISM_CMObj>(uintptr_t{0x1000});
  EXPECT_EQ(ISM_CMBeginMatchBitmap(transform, &good, 0x4, &session), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISM_CMBeginMatchBitmap(transform, &good, 0x100, &session), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISM_CMBeginMatchBitmap(nullptr, &good, 0, &session), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISM_CMEndMatchBitmap(nullptr), ISM_CM_OK);
  EXPECT_EQ(ISM_CMFreeCMObj(nullptr), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISM_CMCloseProfile(nullptr), ISM_CM_ERR_ARGUMENT);
  uint8_t line[12] = {};
  EXPECT_EQ(ISM_CMDoMatchBitmap(nullptr, 1, line, line), ISM_CM_ERR_ARGUMENT);
}

TEST(CmInterface, OpensAndClosesAProfileFromMemory) {
  const cmm_test::Bytes srgb = cmm_test::lcms_srgb();
  ASSERT_FALSE(srgb.empty());
  ISM_CMIO io = cmm_test::memory_io(srgb);
  ISM_CMProfile profile = nullptr;
  ASSERT_EQ(ISM_CMOpenProfile(&io, &profile), ISM_CM_OK);
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(ISM_CMCloseProfile(profile), ISM_CM_OK);
}

}  // namespace
