// The ICC profile reader: header decoding, the tag directory, the element
// cache and services, and the tag-manager entries, on profiles laid out
// byte for byte and on profiles Little CMS writes.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "sdk/halftone/cmm/profile/icc_profile.h"
#include "sdk/halftone/cmm/profile/icc_tags.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;
using cmm_test::Tag;

// Keeps its own copy of the bytes: a memory profile reads its block until closed.
struct Opened {
  Bytes bytes;
  ISM_CMProfile profile = nullptr;
  int32_t status = 0;
  ISM_CMIO io{};
  explicit Opened(Bytes b) : bytes(std::move(b)), io(cmm_test::memory_io(bytes)) {
    status = ISMPS_OpenProfile(&io, &profile);
  }
  ~Opened() {
    if (profile != nullptr) ISMPS_CloseProfile(profile);
  }
};

Bytes two_tag_profile() {
  return cmm_test::build_profile("mntr", "RGB ", "XYZ ",
                                 {Tag{"wtpt", cmm_test::xyz_element(0xF6D6, 0x10000, 0xD32D)},
                                  Tag{"rTRC", cmm_test::curve_element({0x0100})}});
}

TEST(IccReader, DecodesTheHeader) {
  Bytes b = cmm_test::build_profile("prtr", "CMYK", "Lab ", {}, 0x04, 0x30);
  cmm_test::put32(b, 64, 1);  // relative colorimetric
  Opened o(b);
  ASSERT_EQ(o.status, ISM_CM_OK);
  ISMPS_ProfileHeader h{};
  ASSERT_EQ(ISMPS_GetProfileHeader(o.profile, &h), ISM_CM_OK);
  EXPECT_EQ(ismps_major_version(h), 4);
  EXPECT_EQ(h.size, b.size());
  EXPECT_EQ(std::memcmp(h.deviceClass, "prtr", 4), 0);
  EXPECT_EQ(std::memcmp(h.colourSpace, "CMYK", 4), 0);
  EXPECT_EQ(std::memcmp(h.pcs, "Lab ", 4), 0);
  EXPECT_EQ(h.dateTime[0], 2026);
  EXPECT_EQ(h.intentHigh, 0);
  const uint8_t stored[2] = {0, 1};
  EXPECT_EQ(std::memcmp(&h.intentLow, stored, 2), 0) << "intent halves are kept as stored";
  EXPECT_EQ(h.illuminant[0].integer, 0);
  EXPECT_EQ(h.illuminant[0].fraction, 63190);
  EXPECT_EQ(h.illuminant[1].integer, 1);
  EXPECT_EQ(h.illuminant[1].fraction, 0);
  EXPECT_EQ(h.illuminant[2].fraction, 54061);
  EXPECT_EQ(o.profile->summary.version, 0x0430u);
  EXPECT_EQ(ISMPS_GetProfileHeader(o.profile, nullptr), ISM_CM_ERR_ARGUMENT);

  Opened v2(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {}, 0x02, 0x10));
  ASSERT_EQ(v2.status, ISM_CM_OK);
  ASSERT_EQ(ISMPS_GetProfileHeader(v2.profile, &h), ISM_CM_OK);
  EXPECT_EQ(ismps_major_version(h), 2);
}

TEST(IccReader, ConvertersAgreeFromTheFirstCall) {
  const uint32_t first = byteorder_uint_lsb2host(0x01020304u);
  EXPECT_EQ(first, 0x01020304u);
  EXPECT_EQ(byteorder_uint_msb2host(0x01020304u), 0x04030201u);
  EXPECT_EQ(byteorder_uint_lsb2host(0x01020304u), first);
  EXPECT_EQ(byteorder_ushort_msb2host(0x0102), 0x0201);
  EXPECT_EQ(byteorder_ushort_host2lsb(0x0102), 0x0102);
}

TEST(IccReader, OpenFailures) {
  Bytes shortFile(64, 0);
  cmm_test::put_sig(shortFile, 36, "acsp");
  EXPECT_EQ(Opened(shortFile).status, ISM_CM_ERR_PROFILE) << "header shorter than 128 bytes";
  Bytes notIcc = two_tag_profile();
  cmm_test::put_sig(notIcc, 36, "xxxx");
  EXPECT_EQ(Opened(notIcc).status, ISM_CM_ERR_PROFILE);
  Opened named(cmm_test::build_profile("nmcl", "RGB ", "XYZ ", {}));
  EXPECT_EQ(named.status, ISM_CM_ERR_UNSUPPORTED);
  EXPECT_EQ(named.profile, nullptr);
  ISM_CMIO missing{1, "/nonexistent/zuvra/x.icc", 0};
  ISM_CMProfile p = reinterpret_cast<ISM_CMProfile>(uintptr_t{1});
  EXPECT_EQ(ISMPS_OpenProfile(&missing, &p), ISM_CM_ERR_OPEN);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ISMPS_OpenProfile(nullptr, &p), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISMPS_CloseProfile(nullptr), ISM_CM_ERR_ARGUMENT);
}

TEST(IccReader, ProfileWithoutTagsOpensEmpty) {
  Opened o(cmm_test::build_profile("mntr", "RGB ", "XYZ ", {}));
  ASSERT_EQ(o.status, ISM_CM_OK);
  int32_t count = -1;
  ASSERT_EQ(ISMPS_GetProfileCountElement(o.profile, &count), ISM_CM_OK);
  EXPECT_EQ(count, 0);
  ISMPS_ElementTag tag{};
  EXPECT_EQ(ISMPS_GetProfileElementTag(o.profile, 0, &tag), ISM_CM_ERR_ARGUMENT);
}

TEST(IccReader, ElementTagsAndElements) {
  const Bytes b = two_tag_profile();
  Opened o(b);
  ASSERT_EQ(o.status, ISM_CM_OK);
  int32_t count = 0;
  ASSERT_EQ(ISMPS_GetProfileCountElement(o.profile, &count), ISM_CM_OK);
  ASSERT_EQ(count, 2);
  ISMPS_ElementTag tag{};
  ASSERT_EQ(ISMPS_GetProfileElementTag(o.profile, 0, &tag), ISM_CM_OK);
  EXPECT_STREQ(tag.signature, "wtpt");
  EXPECT_EQ(tag.size, 20);
  EXPECT_EQ(static_cast<uint32_t>(tag.offset), cmm_test::get32(b, 136));
  std::vector<uint8_t> element(static_cast<size_t>(tag.size));
  ASSERT_EQ(ISMPS_GetProfileElement(o.profile, &tag, element.data()), ISM_CM_OK);
  EXPECT_EQ(std::memcmp(element.data(), &b[static_cast<size_t>(tag.offset)], element.size()), 0);
  EXPECT_EQ(o.profile->elements->items[0].data, nullptr) << "bytes are released after the copy";
  EXPECT_EQ(ISMPS_GetProfileElementTag(o.profile, 2, &tag), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISMPS_GetProfileElementTag(o.profile, -1, &tag), ISM_CM_ERR_ARGUMENT);
  EXPECT_EQ(ISMPS_GetProfileElement(o.profile, nullptr, element.data()), ISM_CM_ERR_ARGUMENT);
}

TEST(IccReader, DuplicateSignatureLoadsTheEntryAskedFor) {
  // The first "desc" is 12 bytes, the second 40: copying the second's size
  // out of the first's bytes would read past them.
  Bytes small(12, 0);
  cmm_test::put_sig(small, 0, "text");
  Bytes large(40, 0x41);
  cmm_test::put_sig(large, 0, "text");
  const Bytes b = cmm_test::build_profile("mntr", "RGB ", "XYZ ", {Tag{"desc", small}, Tag{"desc", large}});
  Opened o(b);
  ASSERT_EQ(o.status, ISM_CM_OK);
  ISMPS_ElementTag tag{};
  ASSERT_EQ(ISMPS_GetProfileElementTag(o.profile, 1, &tag), ISM_CM_OK);
  ASSERT_EQ(tag.size, 40);
  std::vector<uint8_t> element(40);
  ASSERT_EQ(ISMPS_GetProfileElement(o.profile, &tag, element.data()), ISM_CM_OK);
  EXPECT_EQ(std::memcmp(element.data(), large.data(), 40), 0);
  // The cache's own lookup by signature still finds the first entry.
  icc_tagged_item* item = icc_tagged_data_get_item(o.profile->elements, &tag);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->size, 12);
  icc_tagged_data_release_item(item);
}

TEST(IccReader, ElementPastTheEndFailsInsteadOfReadingHeapBytes) {
  Bytes b = two_tag_profile();
  cmm_test::put32(b, 132 + 12 + 8, 4000);  // rTRC claims 4000 bytes
  Opened o(b);
  ASSERT_EQ(o.status, ISM_CM_OK);
  ISMPS_ElementTag tag{};
  ASSERT_EQ(ISMPS_GetProfileElementTag(o.profile, 1, &tag), ISM_CM_OK);
  std::vector<uint8_t> element(4000);
  EXPECT_EQ(ISMPS_GetProfileElement(o.profile, &tag, element.data()), ISM_CM_ERR_PROFILE);
  EXPECT_EQ(icc_tagged_data_get_item_at(o.profile->elements, 1), nullptr);
}

TEST(IccReader, HugeTagCountIsRefused) {
  const Bytes original = two_tag_profile();
  // One entry more than the bytes after the header can hold.
  const auto oneTooMany = static_cast<uint32_t>((original.size() - 132) / 12 + 1);
  for (uint32_t count : {0x15555556u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, oneTooMany}) {
    Bytes b = original;
    cmm_test::put32(b, 128, count);
    EXPECT_EQ(Opened(b).status, ISM_CM_ERR_OPEN) << std::hex << count;
  }
}

TEST(IccReader, TagManagerEntries) {
  Opened o(two_tag_profile());
  ASSERT_EQ(o.status, ISM_CM_OK);
  ISM_CMProfile p = o.profile;
  EXPECT_EQ(p->counttag(p), 2);
  uint32_t sig = 0;
  uint32_t size = 0;
  ASSERT_EQ(p->findfirsttag(p, &sig, &size), 0);
  EXPECT_EQ(std::memcmp(&sig, "wtpt", 4), 0);
  EXPECT_EQ(size, 20u);
  ASSERT_EQ(p->findnexttag(p, &sig, &size), 0);
  EXPECT_EQ(std::memcmp(&sig, "rTRC", 4), 0);
  EXPECT_EQ(p->findnexttag(p, &sig, &size), 1);
  EXPECT_EQ(p->findnexttag(p, &sig, &size), 1);
  EXPECT_EQ(p->findfirsttag(p, &sig, &size), 0);
  uint32_t wanted = 0;
  std::memcpy(&wanted, "rTRC", 4);
  EXPECT_EQ(p->jumptotagelement(p, wanted), 0);
  std::memcpy(&wanted, "gTRC", 4);
  EXPECT_EQ(p->jumptotagelement(p, wanted), 1);

  struct Row {
    uint8_t in[3];
    uint8_t out[3];
    bool toLab;
  };
  const Row rows[] = {
      {{255, 255, 255}, {255, 128, 128}, true},
      {{255, 128, 128}, {255, 255, 255}, false},
      {{255, 255, 128}, {255, 255, 255}, false},
      {{0, 128, 128}, {0, 0, 0}, false},
  };
  for (const Row& r : rows) {
    uint8_t out[3] = {};
    if (r.toLab) {
      p->XYZtoLAB(p, r.in, out);
    } else {
      p->LABtoXYZ(p, r.in, out);
    }
    EXPECT_EQ(std::memcmp(out, r.out, 3), 0) << int(out[0]) << " " << int(out[1]) << " " << int(out[2]);
  }
  uint8_t l[3];
  const uint8_t ys[5][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
  const uint8_t expected[5] = {0, 9, 18, 26, 33};
  for (int i = 0; i < 5; ++i) {
    p->XYZtoLAB(p, ys[i], l);
    EXPECT_EQ(l[0], expected[i]) << i;
  }
}

TEST(IccReader, ReadsLittleCmsProfiles) {
  for (const Bytes& b : {cmm_test::lcms_srgb(), cmm_test::lcms_lab_v4(), cmm_test::lcms_lab_v2()}) {
    ASSERT_FALSE(b.empty());
    Opened o(b);
    ASSERT_EQ(o.status, ISM_CM_OK);
    int32_t count = 0;
    ASSERT_EQ(ISMPS_GetProfileCountElement(o.profile, &count), ISM_CM_OK);
    EXPECT_EQ(static_cast<uint32_t>(count), cmm_test::get32(b, 128));
    for (int32_t i = 0; i < count; ++i) {
      ISMPS_ElementTag tag{};
      ASSERT_EQ(ISMPS_GetProfileElementTag(o.profile, i, &tag), ISM_CM_OK);
      std::vector<uint8_t> element(static_cast<size_t>(tag.size));
      ASSERT_EQ(ISMPS_GetProfileElement(o.profile, &tag, element.data()), ISM_CM_OK) << tag.signature;
      EXPECT_EQ(std::memcmp(element.data(), &b[static_cast<size_t>(tag.offset)], element.size()), 0);
    }
  }
}

}  // namespace
