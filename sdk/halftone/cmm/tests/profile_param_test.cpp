// Profile-use descriptions: which stages a source or destination use of a
// profile gets, in which order and which way round.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sdk/halftone/cmm/model/mg_profile_param.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;
using cmm_test::Tag;

struct Opened {
  Bytes bytes;
  ISM_CMIO io{};
  ISM_CMProfileEntry entry{nullptr, 0};
  explicit Opened(Bytes b) : bytes(std::move(b)), io(cmm_test::memory_io(bytes)) {
    EXPECT_EQ(mg_open_profile(&io, &entry), ISM_CM_OK);
  }
  ~Opened() {
    if (entry.profile != nullptr) mg_close_profile(entry.profile);
  }
};

struct Described {
  CMProfileParam param{};
  int32_t status = 0;
  Described(ISM_CMProfile source, uint32_t sourceIntent, ISM_CMProfile current, uint32_t intent, int32_t direction,
            int32_t flags = 0) {
    CMProfilePair pair{source, sourceIntent, current, intent};
    ISM_CMOption option{};
    option.flags = flags;
    status = mg_create_profile_param(&pair, direction, &option, &param);
  }
  ~Described() {
    if (param.stages != nullptr) mg_delete_profile_param(&param);
  }
  std::vector<int32_t> kinds() const {
    std::vector<int32_t> k;
    for (int32_t i = 0; i < param.stageCount; ++i) k.push_back(param.stages[i].kind);
    return k;
  }
};

Tag xyz(const char* sig) { return Tag{sig, cmm_test::xyz_element(0x6000, 0x4000, 0x2000)}; }
Tag curve(const char* sig) { return Tag{sig, cmm_test::curve_element({0x0100})}; }
Tag grdi_tag() {
  Bytes e;
  cmm_test::put_sig(e, 0, "grdi");
  cmm_test::put32(e, 4, 0);
  cmm_test::put16(e, 8, 0);
  cmm_test::put16(e, 10, 0);
  cmm_test::put16(e, 12, 2);
  cmm_test::put16(e, 14, 0);
  cmm_test::put16(e, 16, 255);
  return Tag{"grdi", e};
}

TEST(ProfileParam, SourceOfATableProfile) {
  Opened p(cmm_test::build_profile(
      "prtr", "CMYK", "Lab ",
      {Tag{"A2B0", cmm_test::lut16_element(4, 3, 2, 2, 2)}, Tag{"A2B1", cmm_test::lut16_element(4, 3, 3, 2, 2)},
       grdi_tag(), xyz("wtpt")}));
  Described absolute(nullptr, 0, p.entry.profile, 3, 0);
  ASSERT_EQ(absolute.status, ISM_CM_OK);
  EXPECT_EQ(absolute.kinds(), (std::vector<int32_t>{CM_STAGE_GRDI, CM_STAGE_LUT, CM_STAGE_WHITE}));
  const auto* lut = reinterpret_cast<const icc_lut16*>(absolute.param.stages[1].tags[0]->record);
  EXPECT_EQ(lut->gridPoints, 3) << "absolute colorimetry uses A2B1";
  EXPECT_EQ(absolute.param.stages[2].white.X.numerator, 0x6000);
  EXPECT_EQ(absolute.param.inputSpace, CM_SPACE_CMYK);
  EXPECT_EQ(absolute.param.outputSpace, CM_SPACE_LAB);
  EXPECT_EQ(absolute.param.matchType, CM_MATCH_LUT);
  EXPECT_EQ(absolute.param.pcsVersion, 2);
  EXPECT_EQ(absolute.param.illuminant[0].numerator, 0xF6D6);

  Described saturation(nullptr, 0, p.entry.profile, 2, 0);
  ASSERT_EQ(saturation.status, ISM_CM_OK);
  EXPECT_EQ(saturation.kinds(), (std::vector<int32_t>{CM_STAGE_GRDI, CM_STAGE_LUT}));
  EXPECT_EQ(reinterpret_cast<const icc_lut16*>(saturation.param.stages[1].tags[0]->record)->gridPoints, 2)
      << "no A2B2: the intent-0 table stands in";

  Described bad(nullptr, 0, p.entry.profile, 0, 2);
  EXPECT_EQ(bad.status, ISM_CM_ERR_ARGUMENT);
}

TEST(ProfileParam, MatrixProfilesWithoutTheIntentZeroTable) {
  Opened rgb(cmm_test::build_profile("mntr", "RGB ", "XYZ ",
                                     {Tag{"A2B1", cmm_test::lut16_element(3, 3, 2, 2, 2)}, xyz("rXYZ"), xyz("gXYZ"),
                                      xyz("bXYZ"), curve("rTRC"), curve("gTRC"), curve("bTRC")}));
  Described source(nullptr, 0, rgb.entry.profile, 1, 0);
  ASSERT_EQ(source.status, ISM_CM_OK);
  EXPECT_EQ(source.kinds(), (std::vector<int32_t>{CM_STAGE_TRC, CM_STAGE_COLORANTS}));
  EXPECT_EQ(source.param.stages[1].inverse, 0);
  EXPECT_EQ(source.param.matchType, CM_MATCH_MATRIX);

  Described dest(rgb.entry.profile, 1, rgb.entry.profile, 3, 1, ISM_CM_OPT_BPC);
  ASSERT_EQ(dest.status, ISM_CM_OK);
  EXPECT_EQ(dest.kinds(), (std::vector<int32_t>{CM_STAGE_WHITE, CM_STAGE_COLORANTS, CM_STAGE_TRC}));
  EXPECT_EQ(dest.param.stages[1].inverse, 1);
  EXPECT_EQ(dest.param.stages[2].inverse, 1);
  EXPECT_EQ(dest.param.inputSpace, CM_SPACE_XYZ);
  EXPECT_EQ(dest.param.outputSpace, CM_SPACE_RGB);

  Opened noTrc(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {xyz("rXYZ"), xyz("gXYZ"), xyz("bXYZ")}));
  Described only(nullptr, 0, noTrc.entry.profile, 0, 0);
  ASSERT_EQ(only.status, ISM_CM_OK);
  EXPECT_EQ(only.kinds(), (std::vector<int32_t>{CM_STAGE_COLORANTS}));

  Opened nothing(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {Tag{"A2B1", cmm_test::curve_element({})}}));
  EXPECT_EQ(Described(nullptr, 0, nothing.entry.profile, 0, 0).status, ISM_CM_ERR_PROFILE);
}

TEST(ProfileParam, GrayProfiles) {
  Opened gray(cmm_test::build_profile("mntr", "GRAY", "XYZ ", {curve("kTRC")}));
  Described source(nullptr, 0, gray.entry.profile, 3, 0);
  ASSERT_EQ(source.status, ISM_CM_OK);
  EXPECT_EQ(source.kinds(), (std::vector<int32_t>{CM_STAGE_GRAY, CM_STAGE_WHITE}));
  Described dest(gray.entry.profile, 0, gray.entry.profile, 0, 1);
  ASSERT_EQ(dest.status, ISM_CM_OK);
  EXPECT_EQ(dest.kinds(), (std::vector<int32_t>{CM_STAGE_GRAY}));
  EXPECT_EQ(dest.param.stages[0].inverse, 1);
}

TEST(ProfileParam, TagsOfTheWrongTypeAreNotEvaluated) {
  // An "rXYZ" holding a one-entry curve must not be read as XYZ numbers.
  Opened wrong(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {curve("rXYZ"), xyz("gXYZ"), xyz("bXYZ")}));
  EXPECT_EQ(Described(nullptr, 0, wrong.entry.profile, 0, 0).status, ISM_CM_ERR_PROFILE);
  // A "grdi" tag that is not of the private type is left out.
  Opened table(cmm_test::build_profile("prtr", "CMYK", "Lab ",
                                       {Tag{"A2B0", cmm_test::lut16_element(4, 3, 2, 2, 2)}, curve("grdi")}));
  Described d(nullptr, 0, table.entry.profile, 0, 0);
  ASSERT_EQ(d.status, ISM_CM_OK);
  EXPECT_EQ(d.kinds(), (std::vector<int32_t>{CM_STAGE_LUT, CM_STAGE_EMPTY}));
  // A table tag that holds a curve is refused.
  Opened curveTable(cmm_test::build_profile("prtr", "CMYK", "Lab ", {Tag{"A2B0", cmm_test::curve_element({})}}));
  EXPECT_EQ(Described(nullptr, 0, curveTable.entry.profile, 0, 0).status, ISM_CM_ERR_PROFILE);
}

TEST(ProfileParam, DeleteNeedsAStageArray) {
  EXPECT_EQ(mg_delete_profile_param(nullptr), -2200);
  CMProfileParam empty{};
  EXPECT_EQ(mg_delete_profile_param(&empty), -2200);
}

}  // namespace
