// The profile model: which profiles open, header codes, tag lookup, match
// type, and the media white point.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "sdk/halftone/cmm/model/mg_profile.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;
using cmm_test::Tag;

struct Model {
  Bytes bytes;
  ISM_CMIO io{};
  ISM_CMProfileEntry entry{nullptr, 0};
  int32_t status = 0;
  explicit Model(Bytes b) : bytes(std::move(b)), io(cmm_test::memory_io(bytes)) {
    status = mg_open_profile(&io, &entry);
  }
  ~Model() {
    if (entry.profile != nullptr) mg_close_profile(entry.profile);
  }
  ISM_CMProfile p() const { return entry.profile; }
};

Tag xyz_tag(const char* sig, uint32_t x = 0x8000, uint32_t y = 0x8000, uint32_t z = 0x8000) {
  return Tag{sig, cmm_test::xyz_element(x, y, z)};
}

TEST(ProfileModel, WhichProfilesOpen) {
  struct Row {
    const char* cls;
    const char* space;
    const char* pcs;
    int32_t status;
  };
  const Row rows[] = {
      {"nmcl", "RGB ", "XYZ ", ISM_CM_ERR_UNSUPPORTED}, {"mntr", "XYZ ", "XYZ ", ISM_CM_ERR_UNSUPPORTED},
      {"mntr", "2CLR", "XYZ ", ISM_CM_ERR_UNSUPPORTED}, {"abst", "Lab ", "Lab ", ISM_CM_OK},
      {"link", "RGB ", "CMYK", ISM_CM_OK},              {"link", "RGB ", "ACLR", ISM_CM_ERR_UNSUPPORTED},
      {"prtr", "FCLR", "Lab ", ISM_CM_OK},              {"prtr", "CMYK", "9CLR", ISM_CM_OK},
      {"xxxx", "RGB ", "XYZ ", ISM_CM_ERR_UNSUPPORTED}, {"scnr", "YCbr", "XYZ ", ISM_CM_ERR_UNSUPPORTED},
  };
  for (const Row& r : rows) {
    Model m(cmm_test::build_profile(r.cls, r.space, r.pcs, {}));
    EXPECT_EQ(m.status, r.status) << r.cls << " " << r.space << " " << r.pcs;
    EXPECT_EQ(m.p() == nullptr, r.status != ISM_CM_OK);
  }
  // The interface reaches the same checks.
  const Bytes named = cmm_test::build_profile("nmcl", "RGB ", "XYZ ", {});
  ISM_CMIO io = cmm_test::memory_io(named);
  ISM_CMProfile out = nullptr;
  EXPECT_EQ(ISM_CMOpenProfile(&io, &out), ISM_CM_ERR_UNSUPPORTED);
  EXPECT_EQ(out, nullptr);
}

TEST(ProfileModel, HeaderCodes) {
  Model m(cmm_test::build_profile("prtr", "CMYK", "Lab ", {}, 0x04, 0x20));
  ASSERT_EQ(m.status, ISM_CM_OK);
  int32_t v = -1;
  EXPECT_EQ(mg_get_header_info(m.p(), 0, &v), ISM_CM_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(mg_get_header_info(m.p(), 1, &v), ISM_CM_OK);
  EXPECT_EQ(v, CM_SPACE_CMYK);
  EXPECT_EQ(mg_get_header_info(m.p(), 2, &v), ISM_CM_OK);
  EXPECT_EQ(v, CM_SPACE_LAB);
  v = 77;
  EXPECT_EQ(mg_get_header_info(m.p(), 5, &v), ISM_CM_OK);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(get_header_info_profile_version(m.p(), &v), ISM_CM_OK);
  EXPECT_EQ(v, 4);

  struct Space {
    const char* sig;
    int32_t code;
  };
  for (const Space& s : {Space{"RGB ", 1}, Space{"GRAY", 2}, Space{"Lab ", 3}, Space{"CMYK", 4}, Space{"XYZ ", 5},
                         Space{"2CLR", 6}, Space{"3CLR", 7}, Space{"HSV ", 7}, Space{"4CLR", 8}, Space{"9CLR", 13},
                         Space{"ACLR", 14}, Space{"FCLR", 19}, Space{"GCLR", 0}, Space{"abcd", 0}}) {
    EXPECT_EQ(get_color_info(s.sig), s.code) << s.sig;
  }
  EXPECT_EQ(convert_ps_ret_code(-1100), ISM_CM_ERR_OTHER);
  EXPECT_EQ(convert_ps_ret_code(-1201), -1201);
  EXPECT_EQ(convert_ps_ret_code(-1), ISM_CM_ERR_OTHER);
}

TEST(ProfileModel, MatchTypes) {
  Model matrix(cmm_test::build_profile(
      "mntr", "RGB ", "XYZ ",
      {Tag{"A2B1", cmm_test::curve_element({})}, Tag{"A2B2", cmm_test::curve_element({})}, xyz_tag("rXYZ"),
       xyz_tag("gXYZ"), xyz_tag("bXYZ")}));
  ASSERT_EQ(matrix.status, ISM_CM_OK);
  EXPECT_EQ(check_match_type(matrix.p(), 0), CM_MATCH_MATRIX);
  EXPECT_EQ(check_match_type(matrix.p(), 2), CM_MATCH_NONE);

  Model lut(cmm_test::build_profile("prtr", "GRAY", "Lab ",
                                    {Tag{"kTRC", cmm_test::curve_element({})}, Tag{"A2B0", cmm_test::curve_element({})}}));
  ASSERT_EQ(lut.status, ISM_CM_OK);
  EXPECT_EQ(check_match_type(lut.p(), 0), CM_MATCH_LUT);
  EXPECT_EQ(check_match_type(lut.p(), 1), CM_MATCH_GRAY);
  EXPECT_EQ(check_tag_exist(lut.p(), "kTRC"), 1);
  EXPECT_EQ(check_tag_exist(lut.p(), "rTRC"), 0);
  EXPECT_EQ(is_clut(lut.p(), 0, 0), 0) << "A2B0 holds a curve, not a table";

  char a2b[5];
  char b2a[5];
  get_tag_table_name(3, a2b, b2a);
  EXPECT_STREQ(a2b, "A2B1");
  EXPECT_STREQ(b2a, "B2A1");
  get_tag_table_name(2, a2b, b2a);
  EXPECT_STREQ(a2b, "A2B2");
}

TEST(ProfileModel, TagLookupDecodesTheFirstTagOfASignature) {
  Model m(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {xyz_tag("rXYZ", 1, 2, 3), xyz_tag("rXYZ", 4, 5, 6)}));
  ASSERT_EQ(m.status, ISM_CM_OK);
  ISMPS_TagDetail* d = nullptr;
  ASSERT_EQ(get_tag_info(m.p(), "rXYZ", &d), ISM_CM_OK);
  EXPECT_EQ(d->type, ISMPS_TYPE_XYZ);
  EXPECT_EQ(reinterpret_cast<const icc_XYZ*>(d->record)->values[0].X.fraction, 1);
  ISMCM_Heap_Free(d);
  EXPECT_EQ(get_tag_info(m.p(), "gXYZ", &d), ISM_CM_ERR_PROFILE);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(get_tag_info_of_type(m.p(), "rXYZ", ISMPS_TYPE_CURVE, &d), ISM_CM_ERR_PROFILE);
  EXPECT_EQ(d, nullptr);

  Model empty(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {}));
  EXPECT_EQ(get_tag_info(empty.p(), "rXYZ", &d), ISM_CM_ERR_PROFILE);
}

TEST(ProfileModel, WhitePoint) {
  Model none(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {}));
  CMWhitePoint w{};
  ASSERT_EQ(get_white_point(none.p(), &w), ISM_CM_OK);
  EXPECT_EQ(w.X.numerator, 0xF6D6);
  EXPECT_EQ(w.Y.numerator, 0x10000);
  EXPECT_EQ(w.Z.numerator, 0xD32D);
  EXPECT_EQ(w.X.denominator, 65536);

  Model own(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {xyz_tag("wtpt", 0xF351, 0x10000, 0x116CC)}));
  ASSERT_EQ(get_white_point(own.p(), &w), ISM_CM_OK);
  EXPECT_EQ(w.X.numerator, 0xF351);
  EXPECT_EQ(w.Z.numerator, 0x116CC);

  // A "wtpt" that holds a curve is not read as an XYZ triple: D50 stands.
  Model wrongType(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {Tag{"wtpt", cmm_test::curve_element({1})}}));
  ASSERT_EQ(get_white_point(wrongType.p(), &w), ISM_CM_OK);
  EXPECT_EQ(w.X.numerator, 0xF6D6);

  // Against Little CMS on its own sRGB profile.
  const Bytes srgb = cmm_test::lcms_srgb();
  Model lcms(srgb);
  ASSERT_EQ(lcms.status, ISM_CM_OK);
  ASSERT_EQ(get_white_point(lcms.p(), &w), ISM_CM_OK);
  cmsHPROFILE ref = cmsOpenProfileFromMem(srgb.data(), static_cast<cmsUInt32Number>(srgb.size()));
  const auto* white = static_cast<const cmsCIEXYZ*>(cmsReadTag(ref, cmsSigMediaWhitePointTag));
  ASSERT_NE(white, nullptr);
  EXPECT_NEAR(w.X.numerator / 65536.0, white->X, 1e-4);
  EXPECT_NEAR(w.Z.numerator / 65536.0, white->Z, 1e-4);
  cmsCloseProfile(ref);
  EXPECT_EQ(check_match_type(lcms.p(), 0), CM_MATCH_MATRIX);
}

}  // namespace
