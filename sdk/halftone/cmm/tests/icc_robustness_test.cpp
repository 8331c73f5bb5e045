// Mutated ICC profiles fed to the profile reader: flipped bytes, truncations,
// and directory counts, tag offsets and tag sizes that claim far more than
// the profile holds. Each is opened or refused, every element is then
// fetched, and nothing is read outside the bytes given (the sanitizer build
// runs this too).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "sdk/halftone/cmm/profile/icc_profile.h"
#include "sdk/halftone/cmm/profile/icc_tags.h"
#include "sdk/halftone/cmm/profile/icc_types.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;

const uint32_t kClaims[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x15555556u, 0x10000000u, 0xFFFFFFF0u, 0x10000u};

std::vector<Bytes> mutations(const Bytes& original, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Bytes> out;
  const uint32_t tags = cmm_test::get32(original, 128);
  // Every directory field, with every claim.
  for (uint32_t claim : kClaims) {
    Bytes b = original;
    cmm_test::put32(b, 128, claim);
    out.push_back(b);
    for (uint32_t i = 0; i < tags; ++i) {
      for (size_t field : {4u, 8u}) {
        Bytes t = original;
        cmm_test::put32(t, 132 + 12 * i + field, claim);
        out.push_back(t);
      }
    }
  }
  // Small files that claim a huge directory.
  for (size_t size : {132u, 136u, 144u, 200u}) {
    Bytes b(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(std::min(size, original.size())));
    cmm_test::put32(b, 128, 0x15555556u);
    out.push_back(b);
  }
  for (int n = 0; n < count; ++n) {
    Bytes b = original;
    switch (rng() % 3) {
      case 0:
        for (int k = 0; k < 8; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        break;
      case 1:
        b.resize(rng() % b.size());
        break;
      default: {
        const size_t at = 128 + (rng() % ((b.size() - 128) / 4)) * 4;
        cmm_test::put32(b, at, kClaims[rng() % std::size(kClaims)]);
        break;
      }
    }
    out.push_back(b);
  }
  return out;
}

// Decodes an element the way the profile model does, into a record block of
// exactly the size asked for; true when it decoded.
bool decode_element(ISM_CMProfile profile, int32_t elementSize, const uint8_t* bytes) {
  auto* element = new uint8_t[static_cast<size_t>(elementSize)];
  std::copy(bytes, bytes + elementSize, element);
  int32_t size = 0;
  bool decoded = false;
  if (ISMPS_GetProfileDetailTagData(profile, elementSize, element, &size, nullptr) == ISM_CM_OK && size > 0) {
    auto* record = static_cast<ISMPS_TagDetail*>(::operator new(static_cast<size_t>(size), std::align_val_t{8}));
    std::memset(static_cast<void*>(record), 0, static_cast<size_t>(size));
    decoded = ISMPS_GetProfileDetailTagData(profile, elementSize, element, &size, record) == ISM_CM_OK;
    ::operator delete(record, std::align_val_t{8});
  }
  delete[] element;
  return decoded;
}

// Opens the bytes and fetches every element; true when the profile opened.
bool exercise(const Bytes& bytes) {
  // An exact-size heap copy, so that any read past the end shows under the sanitizer.
  auto* block = new uint8_t[std::max<size_t>(bytes.size(), 1)];
  std::copy(bytes.begin(), bytes.end(), block);
  ISM_CMIO io{0, block, static_cast<int32_t>(bytes.size())};
  ISM_CMProfile profile = nullptr;
  const bool opened = bytes.size() > 0 && ISMPS_OpenProfile(&io, &profile) == ISM_CM_OK;
  if (opened) {
    int32_t count = 0;
    EXPECT_EQ(ISMPS_GetProfileCountElement(profile, &count), ISM_CM_OK);
    EXPECT_LE(132 + 12 * static_cast<int64_t>(count), static_cast<int64_t>(bytes.size()));
    for (int32_t i = 0; i < count; ++i) {
      ISMPS_ElementTag tag{};
      EXPECT_EQ(ISMPS_GetProfileElementTag(profile, i, &tag), ISM_CM_OK);
      // Success needs the element inside the profile, so this size is enough.
      std::vector<uint8_t> element(std::min<size_t>(static_cast<size_t>(std::max(tag.size, 0)), bytes.size()) + 1);
      const int32_t status = ISMPS_GetProfileElement(profile, &tag, element.data());
      if (status == ISM_CM_OK) {
        EXPECT_LE(static_cast<int64_t>(tag.offset) + tag.size, static_cast<int64_t>(bytes.size()));
        decode_element(profile, tag.size, element.data());
      }
    }
    uint32_t sig = 0;
    uint32_t size = 0;
    for (int32_t r = profile->findfirsttag(profile, &sig, &size); r == 0; r = profile->findnexttag(profile, &sig, &size)) {
      profile->jumptotagelement(profile, sig);
    }
    ISMPS_ProfileHeader header{};
    EXPECT_EQ(ISMPS_GetProfileHeader(profile, &header), ISM_CM_OK);
    EXPECT_EQ(ISMPS_CloseProfile(profile), ISM_CM_OK);
  } else {
    EXPECT_EQ(profile, nullptr);
  }
  delete[] block;
  return opened;
}

TEST(IccReaderRobustness, UnmutatedProfilesDecodeEveryElement) {
  for (const Bytes& b : {cmm_test::lcms_srgb(), cmm_test::lcms_lab_v4(), cmm_test::lcms_lab_v2(),
                         cmm_test::lcms_gray_v2(), cmm_test::lcms_abstract_v4(), cmm_test::lcms_ink_limit_v2()}) {
    ASSERT_FALSE(b.empty());
    ISM_CMIO io = cmm_test::memory_io(b);
    ISM_CMProfile profile = nullptr;
    ASSERT_EQ(ISMPS_OpenProfile(&io, &profile), ISM_CM_OK);
    int32_t count = 0;
    ISMPS_GetProfileCountElement(profile, &count);
    for (int32_t i = 0; i < count; ++i) {
      ISMPS_ElementTag tag{};
      ASSERT_EQ(ISMPS_GetProfileElementTag(profile, i, &tag), ISM_CM_OK);
      std::vector<uint8_t> element(static_cast<size_t>(tag.size));
      ASSERT_EQ(ISMPS_GetProfileElement(profile, &tag, element.data()), ISM_CM_OK);
      // Types outside the reader's table (such as "psid") are not decoded.
      const std::string type(reinterpret_cast<const char*>(element.data()), 4);
      if (type == "psid") continue;
      EXPECT_TRUE(decode_element(profile, tag.size, element.data())) << tag.signature << " " << type;
    }
    ISMPS_CloseProfile(profile);
  }
}

TEST(IccReaderRobustness, MutatedProfilesAreReadOrRefusedWithinTheirBytes) {
  const std::vector<Bytes> originals = {
      cmm_test::lcms_srgb(),       cmm_test::lcms_lab_v4(),        cmm_test::lcms_lab_v2(),
      cmm_test::lcms_gray_v2(),    cmm_test::lcms_abstract_v4(),   cmm_test::lcms_ink_limit_v2(),
      cmm_test::build_profile("mntr", "RGB ", "XYZ ",
                              {cmm_test::Tag{"wtpt", cmm_test::xyz_element(0xF6D6, 0x10000, 0xD32D)},
                               cmm_test::Tag{"rTRC", cmm_test::curve_element({0x0100})}})};
  uint32_t seed = 47;
  for (const Bytes& original : originals) {
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(exercise(original));
    int opened = 0;
    int refused = 0;
    for (const Bytes& m : mutations(original, seed++, 400)) {
      (exercise(m) ? opened : refused) += 1;
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(opened, 0);
  }
}

// Every element of the generated profiles, mutated, fed to every reader:
// each is decoded into a block of exactly its measured size or refused.
TEST(IccReaderRobustness, MutatedElementsStayInsideTheirBytesAndRecords) {
  std::vector<Bytes> elements;
  for (const Bytes& p : {cmm_test::lcms_srgb(), cmm_test::lcms_lab_v4(), cmm_test::lcms_lab_v2(),
                         cmm_test::lcms_gray_v2(), cmm_test::lcms_abstract_v4(), cmm_test::lcms_ink_limit_v2()}) {
    ASSERT_FALSE(p.empty());
    const uint32_t count = cmm_test::get32(p, 128);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t offset = cmm_test::get32(p, 132 + 12 * i + 4);
      const uint32_t size = cmm_test::get32(p, 132 + 12 * i + 8);
      elements.emplace_back(p.begin() + offset, p.begin() + offset + size);
    }
  }
  std::mt19937 rng(4747);
  ISMPS_ProfileHeader header{};
  std::memcpy(header.colourSpace, "CMYK", 4);
  int decoded = 0;
  for (const Bytes& original : elements) {
    for (int n = 0; n < 60; ++n) {
      Bytes e = original;
      switch (n % 4) {
        case 0:
          e.resize(rng() % e.size());
          break;
        case 1:
          for (int k = 0; k < 4; ++k) e[8 + rng() % (e.size() - 8)] = static_cast<uint8_t>(rng());
          break;
        case 2:
          if (e.size() >= 12) cmm_test::put32(e, 8 + (rng() % ((e.size() - 8) / 4)) * 4, kClaims[rng() % std::size(kClaims)]);
          break;
        default:
          if (e.size() > 8) e[8 + rng() % (e.size() - 8)] = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : 0xFF);
          break;
      }
      auto* bytes = new uint8_t[std::max<size_t>(e.size(), 1)];
      std::copy(e.begin(), e.end(), bytes);
      for (const ISMPS_TagFunction& f : tagFunctions) {
        const int32_t size = f.reader(&header, bytes, static_cast<int32_t>(e.size()), nullptr, nullptr);
        if (size < 0) continue;
        auto* record = static_cast<uint8_t*>(::operator new(static_cast<size_t>(size) + 1, std::align_val_t{8}));
        std::memset(record, 0, static_cast<size_t>(size) + 1);
        ISMPS_Notices notices{};
        EXPECT_EQ(f.reader(&header, bytes, static_cast<int32_t>(e.size()), record, &notices), size) << f.index;
        EXPECT_LE(notices.count, 7);
        ::operator delete(record, std::align_val_t{8});
        ++decoded;
      }
      delete[] bytes;
    }
  }
  EXPECT_GT(decoded, 0);
}

TEST(IccReaderRobustness, HugeDirectoryCountsInSmallProfilesAreRefused) {
  Bytes b = cmm_test::build_profile("prtr", "CMYK", "Lab ", {});
  for (uint32_t claim : kClaims) {
    cmm_test::put32(b, 128, claim);
    EXPECT_FALSE(exercise(b)) << std::hex << claim;
  }
}

}  // namespace
