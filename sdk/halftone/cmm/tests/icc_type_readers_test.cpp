// The tag-type readers: the records of the types the profile model uses,
// checked field by field on elements laid out here and against what Little
// CMS reads from the same profile, and the refusal of elements shorter than
// their type's fixed part.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sdk/halftone/cmm/profile/icc_tags.h"
#include "sdk/halftone/cmm/profile/icc_types.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;
using cmm_test::put16;
using cmm_test::put32;
using cmm_test::put_sig;

// A decoded record in a block of exactly the size its reader asked for.
struct Decoded {
  std::unique_ptr<uint8_t[]> block;
  int32_t size = -1;
  ISMPS_Notices notices{};
  template <class T>
  const T& as() const {
    return *reinterpret_cast<const T*>(block.get());
  }
};

Decoded decode(ISMPS_TagReader reader, const Bytes& element, const ISMPS_ProfileHeader* header = nullptr) {
  Decoded d;
  ISMPS_ProfileHeader blank{};
  if (header == nullptr) header = &blank;
  d.size = reader(header, element.data(), static_cast<int32_t>(element.size()), nullptr, nullptr);
  if (d.size < 0) return d;
  d.block.reset(new uint8_t[static_cast<size_t>(d.size) + 1]());
  EXPECT_EQ(reader(header, element.data(), static_cast<int32_t>(element.size()), d.block.get(), &d.notices), d.size);
  return d;
}

double fixed_value(ISMPS_Fixed f) { return f.integer + f.fraction / 65536.0; }

Bytes para_element(uint16_t type, int32_t parameters, uint32_t gamma = 0x00026666) {
  Bytes e;
  put_sig(e, 0, "para");
  put32(e, 4, 0);
  put16(e, 8, type);
  put16(e, 10, 0);
  put32(e, 12, gamma);
  for (int32_t i = 1; i < parameters; ++i) put32(e, 12 + 4 * static_cast<size_t>(i), 0x00010000u * static_cast<uint32_t>(i));
  return e;
}

TEST(IccTypeReaders, Curves) {
  Decoded identity = decode(read_curveType, cmm_test::curve_element({}));
  ASSERT_GT(identity.size, 0);
  EXPECT_EQ(identity.as<icc_curve>().count, 0u);
  EXPECT_EQ(identity.as<icc_curve>().entries, nullptr);

  Decoded gamma1 = decode(read_curveType, cmm_test::curve_element({0x0100}));
  EXPECT_EQ(gamma1.as<icc_curve>().entries[0], 0x0100);
  EXPECT_EQ(gamma1.notices.count, 0);
  Decoded steep = decode(read_curveType, cmm_test::curve_element({0x0301}));
  ASSERT_EQ(steep.notices.count, 1);
  EXPECT_EQ(steep.notices.codes[0], ISMPS_NOTICE_STEEP_GAMMA);

  Decoded sampled = decode(read_curveType, cmm_test::curve_element({0, 0x8000, 0xFFFF}));
  EXPECT_EQ(sampled.as<icc_curve>().count, 3u);
  EXPECT_EQ(sampled.as<icc_curve>().entries[2], 0xFFFF);

  Bytes overlong = cmm_test::curve_element({1, 2});
  put32(overlong, 8, 0x7FFFFFFF);
  EXPECT_EQ(decode(read_curveType, overlong).size, -1);

  Decoded type3 = decode(read_parametricCurveType, para_element(3, 5));
  ASSERT_GT(type3.size, 0);
  EXPECT_EQ(type3.as<icc_parametric_curve>().parameterCount, 5);
  EXPECT_NEAR(fixed_value(type3.as<icc_parametric_curve>().parameters[0]), 2.4, 1e-4);
  EXPECT_EQ(type3.notices.count, 0);
  // An unknown function type takes its count from the element's size.
  Decoded type7 = decode(read_parametricCurveType, para_element(7, 5));
  EXPECT_EQ(type7.as<icc_parametric_curve>().parameterCount, 5);
  Decoded steepPara = decode(read_parametricCurveType, para_element(0, 1, 0x00030000));
  EXPECT_EQ(steepPara.notices.count, 1);
  Bytes shortPara = para_element(4, 7);
  shortPara.resize(shortPara.size() - 4);
  EXPECT_EQ(decode(read_parametricCurveType, shortPara).size, -1);
}

using cmm_test::lut16_element;

TEST(IccTypeReaders, Lut16Tables) {
  Decoded d = decode(read_lut16Type, lut16_element(3, 3, 17, 256, 4096));
  ASSERT_GT(d.size, 0);
  const auto& lut = d.as<icc_lut16>();
  EXPECT_EQ(lut.inputEntries, 256);
  EXPECT_EQ(lut.outputEntries, 4096);
  // 768 input entries, 14739 CLUT values, 12288 output entries, in file order.
  EXPECT_EQ(lut.clut - lut.inputTables, 768);
  EXPECT_EQ(lut.outputTables - lut.clut, 14739);
  EXPECT_EQ(lut.outputTables[12287], static_cast<uint16_t>(768 + 14739 + 12287));
  EXPECT_EQ(fixed_value(lut.matrix[0]), 1.0);

  Bytes truncated = lut16_element(3, 3, 2, 2, 2);
  truncated.pop_back();
  EXPECT_EQ(decode(read_lut16Type, truncated).size, -1);
  Bytes hugeGrid = lut16_element(3, 3, 2, 2, 2);
  hugeGrid[8] = 15;
  hugeGrid[10] = 255;
  EXPECT_EQ(decode(read_lut16Type, hugeGrid).size, -1);
}

Bytes lutab_element(const char* type, uint8_t in, uint8_t out, bool bOnly) {
  Bytes e;
  put_sig(e, 0, type);
  e.resize(32, 0);
  e[8] = in;
  e[9] = out;
  const bool aToB = std::strcmp(type, "mAB ") == 0;
  const uint8_t inner = aToB ? out : in;   // B and M curves
  const uint8_t outer = aToB ? in : out;   // A curves
  auto curves = [&](int count) {
    const auto at = static_cast<uint32_t>(e.size());
    for (int i = 0; i < count; ++i) {
      Bytes c = cmm_test::curve_element({0x0100});
      c.resize(16, 0);  // 14 bytes padded to 16
      e.insert(e.end(), c.begin(), c.end());
    }
    return at;
  };
  put32(e, 12, curves(inner));  // B
  if (bOnly) return e;
  const auto matrixAt = static_cast<uint32_t>(e.size());
  for (int i = 0; i < 12; ++i) put32(e, matrixAt + 4 * static_cast<size_t>(i), i % 4 == 0 ? 0x10000u : 0u);
  put32(e, 16, matrixAt);
  put32(e, 20, curves(inner));  // M
  const auto clutAt = static_cast<uint32_t>(e.size());
  e.resize(clutAt + 20, 0);
  size_t values = (aToB ? out : out);
  for (int i = 0; i < (aToB ? in : in); ++i) {
    e[clutAt + static_cast<size_t>(i)] = 2;
    values *= 2;
  }
  e[clutAt + 16] = 2;
  e.resize(clutAt + 20 + 2 * values, 0x11);
  while (e.size() % 4 != 0) e.push_back(0);
  put32(e, 24, clutAt);
  put32(e, 28, curves(outer));  // A
  return e;
}

TEST(IccTypeReaders, LutAtoBAndBtoA) {
  Decoded bOnly = decode(read_lutAtoBType, lutab_element("mAB ", 3, 3, true));
  ASSERT_GT(bOnly.size, 0);
  const auto& ab = bOnly.as<icc_lutAtoB>();
  EXPECT_EQ(ab.aCurves, nullptr);
  EXPECT_EQ(ab.clut, nullptr);
  EXPECT_EQ(ab.mCurves, nullptr);
  EXPECT_EQ(ab.matrix, nullptr);
  ASSERT_NE(ab.bCurves, nullptr);
  EXPECT_EQ(ab.pointers[4], ab.bCurves);
  const auto* curve = reinterpret_cast<const icc_curve*>(ab.bCurves[2]);
  EXPECT_EQ(std::memcmp(curve->head.signature, "curv", 4), 0);
  EXPECT_EQ(curve->entries[0], 0x0100);

  Decoded full = decode(read_lutBtoAType, lutab_element("mBA ", 3, 4, false));
  ASSERT_GT(full.size, 0);
  const auto& ba = full.as<icc_lutBtoA>();
  EXPECT_EQ(ba.pointers[0], ba.bCurves);
  EXPECT_EQ(ba.pointers[1], ba.matrix);
  EXPECT_EQ(ba.pointers[3], ba.clut);
  EXPECT_EQ(ba.pointers[4], ba.aCurves);
  ASSERT_NE(ba.clut, nullptr);
  EXPECT_EQ(ba.clut->valueBytes, 2 * 4 * 8);
  EXPECT_EQ(ba.clut->values16[0], 0x1111);
  EXPECT_EQ(fixed_value(ba.matrix->values[4]), 1.0);
  const auto* lastA = reinterpret_cast<const icc_curve*>(ba.aCurves[3]);
  EXPECT_EQ(lastA->count, 1u);
}

TEST(IccTypeReaders, ClutValueBytesCountZeroGridsAsOne) {
  Bytes e;
  put_sig(e, 0, "mAB ");
  e.resize(32, 0);
  e[8] = 4;
  e[9] = 3;
  put32(e, 24, 32);
  e.resize(52, 0);
  for (int i = 0; i < 4; ++i) e[32 + static_cast<size_t>(i)] = 9;
  e[48] = 2;
  e.resize(52 + 39366, 0);
  Decoded d = decode(read_lutAtoBType, e);
  ASSERT_GT(d.size, 0);
  EXPECT_EQ(d.as<icc_lutAtoB>().clut->valueBytes, 39366);
  e.resize(e.size() - 1);
  EXPECT_EQ(decode(read_lutAtoBType, e).size, -1) << "CLUT reaching past the element";
}

TEST(IccTypeReaders, XyzGrdiAndBlackPoints) {
  Decoded xyz = decode(read_XYZType, cmm_test::xyz_element(0xF6D6, 0x10000, 0xD32D));
  ASSERT_EQ(xyz.as<icc_XYZ>().count, 1);
  EXPECT_EQ(xyz.as<icc_XYZ>().values[0].X.fraction, 0xF6D6);

  Bytes grdi;
  put_sig(grdi, 0, "grdi");
  put32(grdi, 4, 0);
  put16(grdi, 8, 7);
  put16(grdi, 10, 9);
  put16(grdi, 12, 256);
  for (size_t i = 0; i < 256; ++i) put16(grdi, 14 + 2 * i, static_cast<uint16_t>(i));
  Decoded g = decode(read_GRDIType, grdi);
  ASSERT_GT(g.size, 0);
  const auto& rec = g.as<icc_grdi>();
  EXPECT_EQ(rec.count, 256);
  EXPECT_EQ(rec.values[255], 255);
  EXPECT_GE(reinterpret_cast<const uint8_t*>(rec.values), g.block.get());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(rec.values), g.block.get() + g.size);
  put16(grdi, 12, 300);
  EXPECT_EQ(decode(read_GRDIType, grdi).size, -1);

  Bytes tbbp;
  put_sig(tbbp, 0, "tbbp");
  for (size_t i = 0; i < 24; ++i) put32(tbbp, 8 + 4 * i, static_cast<uint32_t>(i) << 16);
  Decoded t = decode(read_BeforeBlackPointType, tbbp);
  EXPECT_EQ(t.as<icc_before_black_point>().values[23].integer, 23);
  tbbp.resize(100);
  EXPECT_EQ(decode(read_BeforeBlackPointType, tbbp).size, -1);
}

Bytes desc_element(const std::string& ascii, uint32_t language, const std::u16string& unicode) {
  Bytes e;
  put_sig(e, 0, "desc");
  put32(e, 4, 0);
  put32(e, 8, static_cast<uint32_t>(ascii.size()));
  e.insert(e.end(), ascii.begin(), ascii.end());
  const size_t at = e.size();
  put32(e, at, language);
  put32(e, at + 4, static_cast<uint32_t>(unicode.size()));
  for (size_t i = 0; i < unicode.size(); ++i) put16(e, at + 8 + 2 * i, unicode[i]);
  e.resize(e.size() + 3 + 67, 0);
  return e;
}

TEST(IccTypeReaders, TextDescriptions) {
  Decoded d = decode(read_textDescriptionType, desc_element(std::string("sRGB\0", 5), 0x656E5553, u"sR"));
  ASSERT_GT(d.size, 0);
  const auto& rec = d.as<icc_text_description>();
  EXPECT_STREQ(rec.ascii, "sRGB");
  EXPECT_EQ(rec.unicodeCount, 2);
  EXPECT_EQ(rec.unicode[1], u'R');
  EXPECT_EQ(rec.macLength, 67);
  EXPECT_EQ(d.notices.count, 0);

  Decoded notices = decode(read_textDescriptionType, desc_element("abc", 0, u""));
  ASSERT_EQ(notices.notices.count, 2);
  EXPECT_EQ(notices.notices.codes[0], ISMPS_NOTICE_UNTERMINATED_TEXT);
  EXPECT_EQ(notices.notices.codes[1], ISMPS_NOTICE_NO_LANGUAGE);

  Bytes tooLong = desc_element("abc", 0x656E5553, u"");
  put32(tooLong, 8, static_cast<uint32_t>(tooLong.size()));
  EXPECT_EQ(decode(read_textDescriptionType, tooLong).size, -1);
}

TEST(IccTypeReaders, NoticeListHoldsAtMostSevenCodes) {
  ISMPS_Notices full{};
  full.count = 7;
  const Bytes steep = cmm_test::curve_element({0x0400});
  const int32_t size = read_curveType(nullptr, steep.data(), static_cast<int32_t>(steep.size()), nullptr, nullptr);
  std::vector<uint8_t> record(static_cast<size_t>(size));
  read_curveType(nullptr, steep.data(), static_cast<int32_t>(steep.size()), record.data(), &full);
  EXPECT_EQ(full.count, 7);
  full.count = 6;
  read_curveType(nullptr, steep.data(), static_cast<int32_t>(steep.size()), record.data(), &full);
  EXPECT_EQ(full.count, 7);
  EXPECT_EQ(full.codes[6], ISMPS_NOTICE_STEEP_GAMMA);
}

TEST(IccTypeReaders, ElementsShorterThanTheirFixedPartAreRefused) {
  // Every reader refuses an element of 0 to 7 bytes before it looks at the
  // signature, and one that stops inside its fixed part.
  for (const ISMPS_TagFunction& f : tagFunctions) {
    for (int32_t size = 0; size < 8; ++size) {
      auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
      EXPECT_EQ(f.reader(nullptr, bytes.get(), size, nullptr, nullptr), -1) << f.index << " size " << size;
    }
  }
  for (const char* type : {"text", "ui08", "ui16", "sf32", "XYZ "}) {
    Bytes e;
    put_sig(e, 0, type);
    e.resize(8, 0);
    ISMPS_ProfileHeader h{};
    EXPECT_GE(read_tag_size(&h, e.data(), 8), kIsmpsTagDetailHead) << type << " with no data is empty, not negative";
  }
  Bytes data;
  put_sig(data, 0, "data");
  data.resize(10, 0);
  EXPECT_EQ(read_dataType(nullptr, data.data(), 10, nullptr, nullptr), -1);
  Bytes unknownPara = para_element(9, 0);
  unknownPara.resize(10);
  EXPECT_EQ(read_parametricCurveType(nullptr, unknownPara.data(), 10, nullptr, nullptr), -1);
}

TEST(IccTypeReaders, DispatchPicksTheReaderByType) {
  ISMPS_ProfileHeader h{};
  Bytes unknown;
  put_sig(unknown, 0, "zzzz");
  unknown.resize(16, 0);
  EXPECT_EQ(read_tag_size(&h, unknown.data(), 16), 0);
  const Bytes curve = cmm_test::curve_element({0x0100});
  const int32_t size = read_tag_size(&h, curve.data(), static_cast<int32_t>(curve.size()));
  ASSERT_GT(size, kIsmpsTagDetailHead);
  auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
  auto* detail = reinterpret_cast<ISMPS_TagDetail*>(block.get());
  ASSERT_EQ(read_tag(&h, curve.data(), static_cast<int32_t>(curve.size()), detail), detail);
  EXPECT_EQ(detail->type, ISMPS_TYPE_CURVE);
}

// The whole fetch the profile model runs, on a profile Little CMS wrote,
// compared with what Little CMS itself reads from it.
TEST(IccTypeReaders, FetchedTagsAgreeWithLittleCms) {
  const Bytes bytes = cmm_test::lcms_srgb();
  cmsHPROFILE reference = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  ASSERT_NE(reference, nullptr);
  ISM_CMIO io = cmm_test::memory_io(bytes);
  ISM_CMProfile profile = nullptr;
  ASSERT_EQ(ISMPS_OpenProfile(&io, &profile), ISM_CM_OK);
  int32_t count = 0;
  ASSERT_EQ(ISMPS_GetProfileCountElement(profile, &count), ISM_CM_OK);
  int checked = 0;
  for (int32_t i = 0; i < count; ++i) {
    ISMPS_ElementTag tag{};
    ASSERT_EQ(ISMPS_GetProfileElementTag(profile, i, &tag), ISM_CM_OK);
    std::vector<uint8_t> element(static_cast<size_t>(tag.size));
    ASSERT_EQ(ISMPS_GetProfileElement(profile, &tag, element.data()), ISM_CM_OK);
    int32_t size = 0;
    ASSERT_EQ(ISMPS_GetProfileDetailTagData(profile, tag.size, element.data(), &size, nullptr), ISM_CM_OK);
    ASSERT_GT(size, 0) << tag.signature;
    std::vector<uint64_t> storage((static_cast<size_t>(size) + 7) / 8);
    auto* detail = reinterpret_cast<ISMPS_TagDetail*>(storage.data());
    ASSERT_EQ(ISMPS_GetProfileDetailTagData(profile, tag.size, element.data(), &size, detail), ISM_CM_OK);
    int32_t tooSmall = size - 8;
    EXPECT_EQ(ISMPS_GetProfileDetailTagData(profile, tag.size, element.data(), &tooSmall, detail), ISM_CM_ERR_ARGUMENT);
    const auto sig = static_cast<cmsTagSignature>(ismps_sig_of(tag.signature));
    if (detail->type == ISMPS_TYPE_XYZ) {
      const auto* expected = static_cast<const cmsCIEXYZ*>(cmsReadTag(reference, sig));
      ASSERT_NE(expected, nullptr);
      const auto& rec = *reinterpret_cast<const icc_XYZ*>(detail->record);
      EXPECT_NEAR(fixed_value(rec.values[0].X), expected->X, 1e-4) << tag.signature;
      EXPECT_NEAR(fixed_value(rec.values[0].Y), expected->Y, 1e-4) << tag.signature;
      EXPECT_NEAR(fixed_value(rec.values[0].Z), expected->Z, 1e-4) << tag.signature;
      ++checked;
    } else if (detail->type == ISMPS_TYPE_PARAMETRIC) {
      const auto* expected = static_cast<const cmsToneCurve*>(cmsReadTag(reference, sig));
      ASSERT_NE(expected, nullptr);
      const auto& rec = *reinterpret_cast<const icc_parametric_curve*>(detail->record);
      EXPECT_EQ(rec.functionType, cmsGetToneCurveParametricType(expected) - 1);
      const cmsFloat64Number* params = cmsGetToneCurveParams(expected);
      for (int32_t k = 0; k < rec.parameterCount; ++k) EXPECT_NEAR(fixed_value(rec.parameters[k]), params[k], 1e-4);
      ++checked;
    }
  }
  EXPECT_GE(checked, 4);
  ISMPS_CloseProfile(profile);
  cmsCloseProfile(reference);
}

}  // namespace
