// ICC-profile facts and the calibration resource: header reads, the
// description, whether a calibration applies to a media profile, and
// hostile profiles whose tag table, offsets or lengths reach past the block.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/calib_file.h"
#include "sdk/common/lut_cache.h"
#include "sdk/common/os_memory.h"

namespace {

void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct ProfileSpec {
  const char* device_class = "prtr";
  const char* colour_space = "CMYK";
  uint16_t date[6] = {2024, 5, 17, 10, 30, 0};
  std::string description = "Glossy film";
  uint32_t tag_count = 1;
};

// A profile: header, a tag table with one "desc" entry, the tag itself.
std::vector<uint8_t> profile(const ProfileSpec& s = {}) {
  std::vector<uint8_t> b(132 + 12, 0);
  std::memcpy(&b[12], s.device_class, 4);
  std::memcpy(&b[16], s.colour_space, 4);
  for (int i = 0; i < 6; ++i) {
    b[24 + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s.date[i] >> 8);
    b[25 + 2 * static_cast<size_t>(i)] = static_cast<uint8_t>(s.date[i]);
  }
  put_be32(b, 128, s.tag_count);
  const uint32_t offset = static_cast<uint32_t>(b.size());
  std::memcpy(&b[132], "desc", 4);
  put_be32(b, 136, offset);
  const uint32_t text = static_cast<uint32_t>(s.description.size() + 1);
  put_be32(b, 140, 12 + text);
  b.resize(b.size() + 12 + text, 0);
  std::memcpy(&b[offset], "desc", 4);
  put_be32(b, offset + 8, text);
  std::memcpy(&b[offset + 12], s.description.c_str(), text);
  put_be32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

// A calibration resource measured with the given profile.
std::vector<uint8_t> calibration(const std::vector<uint8_t>& icc, const std::string& name, size_t size = 800) {
  std::vector<uint8_t> b(size, 0);
  std::memcpy(b.data(), "TKCC", 4);
  std::memcpy(&b[CTCalibFile::kHeaderCopyAt], icc.data(), 128);
  std::memcpy(&b[CTCalibFile::kNameAt], name.c_str(), name.size() + 1);
  return b;
}

TEST(IccProfile, HeaderFactsAndDescription) {
  const std::vector<uint8_t> icc = profile();
  CIccProfileInfo info(icc.data(), static_cast<uint32_t>(icc.size()));
  EXPECT_EQ(info.IsExistProfileData(), 1);
  uint32_t size = 0;
  ASSERT_EQ(info.GetProfileSize(&size), 0);
  EXPECT_EQ(size, icc.size());
  char space[4];
  int32_t length = 3;
  EXPECT_EQ(info.GetProfileColorSpace(space, &length), 0x02000000);
  EXPECT_EQ(length, 4);
  ASSERT_EQ(info.GetProfileColorSpace(space, &length), 0);
  EXPECT_EQ(std::string(space, 4), "CMYK");
  uint16_t year = 0;
  uint16_t minutes = 0;
  ASSERT_EQ(info.GetProfileCreateDate(&year, nullptr, nullptr, nullptr, &minutes, nullptr), 0);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(minutes, 30);
  char name[64];
  length = 4;
  EXPECT_EQ(info.GetProfileName(name, &length), 0x02000000);
  EXPECT_EQ(length, 12);
  ASSERT_EQ(info.GetProfileName(name, &length), 0);
  EXPECT_STREQ(name, "Glossy film");
  CIccProfileInfo none;
  EXPECT_EQ(none.GetProfileSize(&size), 0x0A000000);
  EXPECT_EQ(info.GetProfileName(name, nullptr), 0x0A000000);
  ProfileSpec monitor;
  monitor.device_class = "mntr";
  const std::vector<uint8_t> m = profile(monitor);
  EXPECT_EQ(CIccProfileInfo(m.data(), static_cast<uint32_t>(m.size())).IsExistProfileData(), 0);
}

TEST(CalibrationFile, SizeAndSignature) {
  const std::vector<uint8_t> icc = profile();
  CTCalibFile calib;
  std::vector<uint8_t> short_one = calibration(icc, "Glossy film", 768);
  calib.SetCalibDataPtr(short_one.data(), static_cast<uint32_t>(short_one.size()));
  EXPECT_EQ(calib.IsExistCalibData(), 0);
  std::vector<uint8_t> enough = calibration(icc, "Glossy film", 769);
  calib.SetCalibDataPtr(enough.data(), static_cast<uint32_t>(enough.size()));
  EXPECT_EQ(calib.IsExistCalibData(), 1);
  enough[0] = 'X';
  EXPECT_EQ(calib.IsExistCalibData(), 0);
  char message[256];
  EXPECT_GT(calib.GetDebugMes(message, sizeof(message)), 0);
  EXPECT_STREQ(message, "CALIB:Calib Resource is illegal data.!\n");
  EXPECT_EQ(calib.GetDebugMes(message, sizeof(message)), 0);  // once only
}

TEST(CalibrationFile, MediaProfileAcceptance) {
  CTCalibFile calib;
  char message[256];
  ProfileSpec monitor;
  monitor.device_class = "mntr";
  const std::vector<uint8_t> m = profile(monitor);
  EXPECT_EQ(calib.IsExistProfileData(m.data(), static_cast<uint32_t>(m.size()), 1, 1), 0);
  calib.GetDebugMes(message, sizeof(message));
  EXPECT_STREQ(message, "CALIB:Media Profile is illegal data.!\n");
  ProfileSpec rgb;
  rgb.colour_space = "RGB ";
  const std::vector<uint8_t> r = profile(rgb);
  EXPECT_EQ(calib.IsExistProfileData(r.data(), static_cast<uint32_t>(r.size()), 1, 0), 0);
  calib.GetDebugMes(message, sizeof(message));
  EXPECT_STREQ(message, "CALIB:Media Profile is illegal data(color spase).!\n");
  EXPECT_EQ(calib.IsExistProfileData(r.data(), static_cast<uint32_t>(r.size()), 0, 1), 1);
  ProfileSpec lab;
  lab.colour_space = "Lab ";
  const std::vector<uint8_t> l = profile(lab);
  EXPECT_EQ(calib.IsExistProfileData(l.data(), static_cast<uint32_t>(l.size()), 0, 0), 1);
}

struct StatusCase {
  const char* name;
  ProfileSpec measured;  // the profile the calibration was made with
  std::string calibration_name;
  int status;
  const char* message;
};

class EffectiveStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EffectiveStatus, ComparesHeaderAndName) {
  const StatusCase& c = GetParam();
  const std::vector<uint8_t> in_use = profile();
  std::vector<uint8_t> measured = profile(c.measured);
  const std::vector<uint8_t> data = calibration(measured, c.calibration_name);
  CTCalibFile calib;
  calib.SetCalibDataPtr(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(calib.GetEffectiveStatus(in_use.data(), static_cast<uint32_t>(in_use.size())), c.status);
  char message[256] = {};
  calib.GetDebugMes(message, sizeof(message));
  EXPECT_STREQ(message, c.message);
}

ProfileSpec with_space(const char* s) {
  ProfileSpec p;
  p.colour_space = s;
  return p;
}
ProfileSpec with_description(const char* d) {
  ProfileSpec p;
  p.description = d;
  return p;
}
ProfileSpec with_minute(uint16_t m) {
  ProfileSpec p;
  p.date[4] = m;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EffectiveStatus,
    ::testing::Values(
        StatusCase{"Matching", {}, "Glossy film", 1, ""},
        StatusCase{"ColourSpace", with_space("RGB "), "Glossy film", 0,
                   "CALIB:Color Space of Profile is different in Calib Resouce and Profile!\n"},
        // A longer description makes the measured profile larger.
        StatusCase{"Size", with_description("Glossy film 2"), "Glossy film", 0,
                   "CALIB:File size of Profile is different in Calib Resouce and Profile!\n"},
        StatusCase{"Date", with_minute(31), "Glossy film", 0,
                   "CALIB:Create date of Profile is different in Calib Resouce and Profile!\n"},
        StatusCase{"Name", {}, "Matte film!", 0,
                   "CALIB:File name of Profile is different in Calib Resouce and Profile!\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationFile, SevenByteSignatureAppliesToAnyProfile) {
  std::vector<uint8_t> data(800, 0);
  const uint8_t signature[7] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C};
  std::memcpy(data.data(), signature, 7);
  ProfileSpec other;
  other.colour_space = "RGB ";
  const std::vector<uint8_t> icc = profile(other);
  CTCalibFile calib;
  calib.SetCalibDataPtr(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(calib.GetEffectiveStatus(icc.data(), static_cast<uint32_t>(icc.size())), 1);
  EXPECT_EQ(calib.GetEffectiveStatus(nullptr, 0), 0);
}

TEST(CalibrationFile, NameOfTheMeasuredProfile) {
  const std::vector<uint8_t> data = calibration(profile(), "Glossy film");
  CTCalibFile calib;
  calib.SetCalibDataPtr(data.data(), static_cast<uint32_t>(data.size()));
  char name[32];
  int32_t length = 4;
  EXPECT_EQ(calib.GetProfileName(name, &length), 0x02000000);
  EXPECT_EQ(length, 12);
  ASSERT_EQ(calib.GetProfileName(name, &length), 0);
  EXPECT_STREQ(name, "Glossy film");
  EXPECT_EQ(calib.GetProfileName(name, nullptr), 0x0A000000);
}

// ---- hostile profiles

struct HostileCase {
  const char* name;
  void (*damage)(std::vector<uint8_t>&);
};

class IccProfileRobustness : public ::testing::TestWithParam<HostileCase> {};

TEST_P(IccProfileRobustness, DescriptionReadsStayInsideTheProfile) {
  std::vector<uint8_t> icc = profile();
  GetParam().damage(icc);
  // An exact-size copy, so a read past the end is a read past the block.
  std::vector<uint8_t> exact(icc);
  CIccProfileInfo info(exact.data(), static_cast<uint32_t>(exact.size()));
  char name[300];
  int32_t length = sizeof(name);
  EXPECT_EQ(info.GetProfileName(name, &length), 0x07000000);
  // The calibration check refuses such a profile by name, without reading.
  const std::vector<uint8_t> data = calibration(exact, "Glossy film");
  CTCalibFile calib;
  calib.SetCalibDataPtr(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_EQ(calib.GetEffectiveStatus(exact.data(), static_cast<uint32_t>(exact.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IccProfileRobustness,
    ::testing::Values(HostileCase{"HugeTagCount", [](std::vector<uint8_t>& b) { put_be32(b, 128, 0x15555556); }},
                      HostileCase{"TableLongerThanTheProfile", [](std::vector<uint8_t>& b) { put_be32(b, 128, 4); }},
                      HostileCase{"OffsetPastTheEnd",
                                  [](std::vector<uint8_t>& b) { put_be32(b, 136, static_cast<uint32_t>(b.size())); }},
                      HostileCase{"OffsetNearTheTop", [](std::vector<uint8_t>& b) { put_be32(b, 136, 0xFFFFFFF8); }},
                      HostileCase{"TextLongerThanTheProfile", [](std::vector<uint8_t>& b) { put_be32(b, 152, 4096); }},
                      HostileCase{"TextLengthThatWraps", [](std::vector<uint8_t>& b) { put_be32(b, 152, 0xFFFFFFF4); }},
                      HostileCase{"CutInsideTheText", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
                      HostileCase{"CutInsideTheTable", [](std::vector<uint8_t>& b) { b.resize(138); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IccProfileRobustness, MutatedProfilesAnswerWithCodes) {
  std::mt19937 random(0x1CC);
  const std::vector<uint8_t> original = profile();
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = original;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) bytes.resize(random() % bytes.size() + 1);
    CIccProfileInfo info(bytes.data(), static_cast<uint32_t>(bytes.size()));
    char name[64];
    int32_t length = sizeof(name);
    const int32_t code = info.GetProfileName(name, &length);
    EXPECT_TRUE(code == 0 || code == 0x02000000 || code == 0x07000000 || code == 0x0A000000) << std::hex << code;
    if (code == 0) {
      EXPECT_LE(length, static_cast<int32_t>(sizeof(name)));
    }
  }
}

// ---- the LUT edit cache

TEST(LutEditCache, ClearingFreesEverythingAndZeroesTheCounts) {
  CLut cache{};
  CLut::ClearSLut(&cache);  // nothing cached: nothing freed
  EXPECT_EQ(cache.resource_num, 0);
  cache.resource_num = 2;
  cache.resources[0] = {1, 8, static_cast<uint8_t*>(Mem_Alloc(8))};
  cache.resources[1] = {2, 8, static_cast<uint8_t*>(Mem_Alloc(8))};
  cache.edit.ink_count = 3;
  cache.edit.ink_order = static_cast<int32_t*>(Mem_Alloc(12));
  cache.edit.duty = static_cast<int32_t*>(Mem_Alloc(12));
  cache.edit.g0 = static_cast<int32_t*>(Mem_Alloc(12));
  cache.edit.g255 = static_cast<int32_t*>(Mem_Alloc(12));
  const uint8_t calib[4] = {};
  cache.calib = calib;
  cache.calib_size = 4;
  CLut::ClearSLut(&cache);
  EXPECT_EQ(cache.resource_num, 0);
  EXPECT_EQ(cache.resources[0].bytes, nullptr);
  EXPECT_EQ(cache.edit.ink_count, 0);
  EXPECT_EQ(cache.edit.g255, nullptr);
  EXPECT_EQ(cache.calib, nullptr);
  EXPECT_EQ(cache.calib_size, 0);
  CLut::ClearSLut(nullptr);
  // A count that was never valid does not walk past the array.
  cache.resource_num = 1000;
  CLut::ClearSLut(&cache);
  EXPECT_EQ(cache.resource_num, 0);
}

}  // namespace
