// The dot-count libraries through their C interface (loaded as the plug-in
// loads them), their resource reader and their log.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "sdk/common/md5.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/dot_count/an_interface.h"
#include "sdk/dot_count/omvela.h"
#include "sdk/dot_count/omvela_logger.h"
#include "sdk/dot_count/rsc_file.h"
#include "sdk/resgen/dot_count_resource.h"
#include "sdk/resgen/resource_set.h"

namespace {

using dtf::sdk_resgen::DotCountRecord;
using dtf::sdk_resgen::DotCountResource;
namespace resgen = dtf::sdk_resgen;

// One loaded build of the library with its eleven functions bound by name.
struct AnLib {
  explicit AnLib(const char* name) {
    handle = ::dlopen((sdk_test::bin_dir() / name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(::dlerror());
#define BIND(f) f = reinterpret_cast<decltype(&::f)>(::dlsym(handle, #f))
    BIND(AnCreateInstance);
    BIND(AnDeleteInstance);
    BIND(AnStartJob);
    BIND(AnEndJob);
    BIND(AnStartPage);
    BIND(AnEndPage);
    BIND(AnSetValue);
    BIND(AnGetValue);
    BIND(AnAddDotCount);
    BIND(AnStartRepeatMode);
    BIND(AnEndRepeatMode);
#undef BIND
  }
  ~AnLib() { ::dlclose(handle); }
  void* handle;
  decltype(&::AnCreateInstance) AnCreateInstance;
  decltype(&::AnDeleteInstance) AnDeleteInstance;
  decltype(&::AnStartJob) AnStartJob;
  decltype(&::AnEndJob) AnEndJob;
  decltype(&::AnStartPage) AnStartPage;
  decltype(&::AnEndPage) AnEndPage;
  decltype(&::AnSetValue) AnSetValue;
  decltype(&::AnGetValue) AnGetValue;
  decltype(&::AnAddDotCount) AnAddDotCount;
  decltype(&::AnStartRepeatMode) AnStartRepeatMode;
  decltype(&::AnEndRepeatMode) AnEndRepeatMode;

  std::vector<int32_t> Ints(Omvela* o, AnParamId id) {
    int count = 64;
    std::vector<int32_t> values(64);
    EXPECT_EQ(AnGetValue(o, id, values.data(), &count), 0u);
    values.resize(static_cast<size_t>(std::min(count, 64)));
    return values;
  }
  // An instance on the file with the caller's ink order set.
  Omvela* Open(const std::filesystem::path& file, std::vector<int32_t> inks) {
    Omvela* o = nullptr;
    if (AnCreateInstance(&o, file.c_str()) != 0) throw std::runtime_error("no instance on " + file.string());
    Set(o, ANIDS32_AN_INK_ORDER, std::move(inks));
    return o;
  }
  void Set(Omvela* o, AnParamId id, std::vector<int32_t> values) {
    ASSERT_EQ(AnSetValue(o, id, values.data(), static_cast<int>(values.size())), 0u);
  }
};

// The older form both builds read: one-byte value counts.
DotCountResource OldForm(int calc_type) {
  DotCountResource resource = resgen::synthetic_dot_count_resource(calc_type);
  resource.major = 1;
  return resource;
}

struct ResourceFile {
  explicit ResourceFile(const DotCountResource& resource) { Write(resource); }
  void Write(const DotCountResource& resource) { sdk_test::write_bytes(path, resgen::encode_dot_count_resource(resource)); }
  sdk_test::TempDir dir;
  std::filesystem::path path = dir / "tvan.rsc";
};

// The dynamic symbol table of a library file, read straight from its ELF
// sections.
std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = sdk_test::read_bytes(path);
  std::set<std::string> names;
  auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t s = 1; s < count; ++s) {
      if (symbols[s].st_shndx == SHN_UNDEF) continue;
      if (ELF64_ST_TYPE(symbols[s].st_info) != STT_FUNC && ELF64_ST_TYPE(symbols[s].st_info) != STT_OBJECT) continue;
      names.insert(reinterpret_cast<const char*>(bytes.data() + strings.sh_offset + symbols[s].st_name));
    }
  }
  return names;
}

const std::set<std::string> kInterface = {"AnCreateInstance", "AnDeleteInstance", "AnStartJob",    "AnEndJob",
                                          "AnStartPage",      "AnEndPage",        "AnSetValue",    "AnGetValue",
                                          "AnAddDotCount",    "AnStartRepeatMode", "AnEndRepeatMode"};

TEST(DotCountLibrary, ExportsOnlyItsCInterface) {
  for (const char* name : {"libtvan024.so", "libtvan019.so"}) {
    EXPECT_EQ(DefinedDynamicSymbols(sdk_test::bin_dir() / name), kInterface) << name;
  }
}

TEST(DotCountLibrary, VersionDiffersByBuild) {
  ResourceFile file(OldForm(0));
  for (auto [name, version] : {std::pair{"libtvan024.so", 10500}, std::pair{"libtvan019.so", 10302}}) {
    AnLib lib(name);
    Omvela* o = nullptr;
    ASSERT_EQ(lib.AnCreateInstance(&o, file.path.c_str()), 0u);
    int32_t value = 0;
    int count = 0;
    EXPECT_EQ(lib.AnGetValue(o, ANIDS32_AN_VERSION, &value, &count), 0u);
    EXPECT_EQ(count, 0);  // no room: nothing changes
    count = 1;
    EXPECT_EQ(lib.AnGetValue(o, ANIDS32_AN_VERSION, &value, &count), 0u);
    EXPECT_EQ(value, version);
    EXPECT_EQ(count, 1);
    lib.AnDeleteInstance(o);
  }
}

TEST(DotCountLibrary, StatesOrderTheCalls) {
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  AnLib lib("libtvan024.so");
  Omvela* o = lib.Open(file.path, {1, 2, 3, 4});
  uint64_t counts[12] = {};
  // Init: only StartJob moves on.
  EXPECT_EQ(lib.AnStartPage(o), 4u);
  EXPECT_EQ(lib.AnEndPage(o), 4u);
  EXPECT_EQ(lib.AnAddDotCount(o, 4, counts), 4u);
  EXPECT_EQ(lib.AnEndJob(o), 4u);
  EXPECT_EQ(lib.AnStartRepeatMode(o), 4u);
  EXPECT_EQ(lib.AnStartJob(o), 0u);
  EXPECT_EQ(lib.AnStartJob(o), 4u);
  EXPECT_EQ(lib.AnEndRepeatMode(o), 4u);
  EXPECT_EQ(lib.AnStartPage(o), 0u);
  EXPECT_EQ(lib.AnEndJob(o), 4u);  // page open
  EXPECT_EQ(lib.AnStartRepeatMode(o), 4u);
  EXPECT_EQ(lib.AnAddDotCount(o, 4, counts), 0u);
  EXPECT_EQ(lib.AnEndPage(o), 0u);
  EXPECT_EQ(lib.AnStartRepeatMode(o), 0u);
  EXPECT_EQ(lib.AnEndJob(o), 4u);  // in repeat mode
  EXPECT_EQ(lib.AnStartPage(o), 0u);
  EXPECT_EQ(lib.AnEndRepeatMode(o), 4u);
  EXPECT_EQ(lib.AnAddDotCount(o, 4, counts), 0u);
  EXPECT_EQ(lib.AnEndPage(o), 0u);
  EXPECT_EQ(lib.AnEndRepeatMode(o), 0u);
  EXPECT_EQ(lib.AnEndJob(o), 0u);
  EXPECT_EQ(lib.AnStartJob(o), 0u);  // the next job on the same instance
  lib.AnDeleteInstance(o);

  // A null instance.
  EXPECT_EQ(lib.AnStartJob(nullptr), 2u);
  EXPECT_EQ(lib.AnEndJob(nullptr), 2u);
  EXPECT_EQ(lib.AnStartPage(nullptr), 2u);
  EXPECT_EQ(lib.AnEndPage(nullptr), 2u);
  EXPECT_EQ(lib.AnSetValue(nullptr, ANIDS32_AN_PRINT_UNIT, nullptr, 0), 2u);
  EXPECT_EQ(lib.AnGetValue(nullptr, ANIDS32_AN_PRINT_UNIT, nullptr, nullptr), 2u);
  EXPECT_EQ(lib.AnAddDotCount(nullptr, 0, nullptr), 2u);
  EXPECT_EQ(lib.AnStartRepeatMode(nullptr), 2u);
  EXPECT_EQ(lib.AnEndRepeatMode(nullptr), 2u);
  EXPECT_EQ(lib.AnDeleteInstance(nullptr), 0u);
}

TEST(DotCountLibrary, ParametersAreStoredByTypedId) {
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  AnLib lib("libtvan024.so");
  Omvela* o = nullptr;
  ASSERT_EQ(lib.AnCreateInstance(&o, file.path.c_str()), 0u);
  int32_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(lib.AnSetValue(o, ANIDS32_AN_PRINT_PASS, five, 5), 0u);
  int32_t two[2] = {};
  int count = 2;
  EXPECT_EQ(lib.AnGetValue(o, ANIDS32_AN_PRINT_PASS, two, &count), 0u);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  count = 0;
  EXPECT_EQ(lib.AnGetValue(o, ANIDS32_AN_PRINT_PASS, nullptr, &count), 0u);
  EXPECT_EQ(count, 5);
  // Setting again replaces the whole list; zero values erase it.
  ASSERT_EQ(lib.AnSetValue(o, ANIDS32_AN_PRINT_PASS, five + 3, 1), 0u);
  EXPECT_EQ(lib.Ints(o, ANIDS32_AN_PRINT_PASS), std::vector<int32_t>{4});
  ASSERT_EQ(lib.AnSetValue(o, ANIDS32_AN_PRINT_PASS, five, 0), 0u);
  EXPECT_TRUE(lib.Ints(o, ANIDS32_AN_PRINT_PASS).empty());
  // Type byte 0 is no type; a negative count stores nothing.
  EXPECT_EQ(lib.AnSetValue(o, 0x01000001u, five, 1), 2u);
  EXPECT_EQ(lib.AnSetValue(o, ANIDS32_AN_PRINT_PASS, five, -1), 0xFFFFFFFFu);
  EXPECT_TRUE(lib.Ints(o, ANIDS32_AN_PRINT_PASS).empty());
  // A double table read as double; reading an int table under a double id fails.
  double gravity[4] = {};
  count = 4;
  EXPECT_EQ(lib.AnGetValue(o, ANIDS32_RSC_INK_GRAVITY, gravity, &count), 0u);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(gravity[3], 1.0);
  // Reset reloads the resource and drops the caller's values.
  lib.Set(o, ANIDS32_RSC_NOZZLE_NUM, {7});
  lib.Set(o, ANIDS32_AN_PRINT_UNIT, {7});
  EXPECT_EQ(lib.AnSetValue(o, ANIDS32_AN_PARAM_RESET, nullptr, 0), 0u);
  EXPECT_EQ(lib.Ints(o, ANIDS32_RSC_NOZZLE_NUM), std::vector<int32_t>{100});
  EXPECT_TRUE(lib.Ints(o, ANIDS32_AN_PRINT_UNIT).empty());
  lib.AnDeleteInstance(o);
}

TEST(DotCountLibrary, CreationFailuresLeaveTheOutPointer) {
  AnLib lib("libtvan024.so");
  sdk_test::TempDir dir;
  Omvela* o = reinterpret_cast<Omvela*>(0x1);
  EXPECT_EQ(lib.AnCreateInstance(&o, (dir / "missing.rsc").c_str()), 2u);
  EXPECT_EQ(lib.AnCreateInstance(&o, dir.str().c_str()), 2u);  // a folder
  DotCountResource resource = resgen::synthetic_dot_count_resource(5);  // no such calculator
  ResourceFile file(resource);
  EXPECT_EQ(lib.AnCreateInstance(&o, file.path.c_str()), 1u);
  EXPECT_EQ(o, reinterpret_cast<Omvela*>(0x1));
  EXPECT_EQ(lib.AnCreateInstance(nullptr, file.path.c_str()), 2u);
  EXPECT_EQ(lib.AnCreateInstance(&o, nullptr), 2u);
}

TEST(DotCountLibrary, LoadsTheGeneratedResourceOfItsSeries) {
  for (auto [name, series] : {std::pair{"libtvan024.so", resgen::Series::ru54}, std::pair{"libtvan019.so", resgen::Series::za51}}) {
    AnLib lib(name);
    Omvela* o = lib.Open(sdk_test::bin_dir() / resgen::dot_count_resource_name(series), {1, 2, 3, 4});
    EXPECT_EQ(lib.Ints(o, ANIDS32_RSC_DOT_CODES), (std::vector<int32_t>{257, 258, 259})) << name;
    lib.AnDeleteInstance(o);
  }
}

// ---- the resource file

uint32_t LoadCode(const DotCountResource& resource, const omvela::Variant& variant) {
  ResourceFile file(resource);
  omvela::ParamDict dict;
  try {
    omvela::RscLoader::Load(file.path.string(), dict, variant);
    return 0;
  } catch (const omvela::Except& e) {
    return e.Code();
  }
}

std::string LoadMessage(const std::vector<uint8_t>& bytes, const omvela::Variant& variant) {
  sdk_test::TempDir dir;
  sdk_test::write_bytes(dir / "r", bytes);
  omvela::ParamDict dict;
  try {
    omvela::RscLoader::Load((dir / "r").string(), dict, variant);
    return "";
  } catch (const omvela::Except& e) {
    return e.what();
  }
}

TEST(DotCountResource, BothByteOrdersLoadTheSameTables) {
  DotCountResource resource = resgen::synthetic_dot_count_resource(1);
  resource.records.push_back(DotCountRecord{0x01040020u, 3, {65, 66}});
  resource.records.push_back(DotCountRecord{0x01050020u, 4, {0.5, -2.25}});
  for (bool big : {true, false}) {
    resource.big_endian = big;
    ResourceFile file(resource);
    omvela::ParamDict dict;
    ASSERT_EQ(omvela::RscLoader::Load(file.path.string(), dict, omvela::kVariant024), 0);
    EXPECT_EQ(*dict.GetParams<int32_t>(ANIDS32_RSC_DOT_CODES), (std::vector<int32_t>{257, 258, 259}));
    EXPECT_EQ(dict.GetParams<double>(ANIDS32_RSC_PASS_TIME)->at(0), 0.5);
    EXPECT_EQ(*dict.GetParams<char>(0x01040020u), (std::vector<char>{'A', 'B'}));
    EXPECT_EQ(*dict.GetParams<float>(0x01050020u), (std::vector<float>{0.5f, -2.25f}));
  }
}

TEST(DotCountResource, ChecksRejectBadFiles) {
  DotCountResource good = resgen::synthetic_dot_count_resource(0);
  std::vector<uint8_t> bytes = resgen::encode_dot_count_resource(good);
  std::vector<uint8_t> flipped = bytes;
  flipped[200] ^= 0x40;
  EXPECT_EQ(LoadMessage(flipped, omvela::kVariant024), "Resource checksum is mismuch.");
  std::vector<uint8_t> signature = bytes;
  signature[3] = 'X';
  EXPECT_EQ(LoadMessage(signature, omvela::kVariant024), "File signature mismatch.");
  EXPECT_EQ(LoadMessage({}, omvela::kVariant024), "File signature mismatch.");

  DotCountResource unknown = good;
  unknown.records.push_back(DotCountRecord{0x01010030u, 6, {1}});
  EXPECT_EQ(LoadMessage(resgen::encode_dot_count_resource(unknown), omvela::kVariant024),
            "resource conteins uknown data type.");

  DotCountResource newer = good;
  newer.major = 3;
  EXPECT_EQ(LoadMessage(resgen::encode_dot_count_resource(newer), omvela::kVariant024),
            "Not support this resource file version.");
  // The 51-series build reads one-byte counts whatever the version.
  newer.major = 1;
  std::vector<uint8_t> old_form = resgen::encode_dot_count_resource(newer);
  old_form[18] = 3;
  uint8_t digest[16];
  ukt::MD5::CalculateDigest(digest, old_form.data(), old_form.size() - 16);
  std::memcpy(old_form.data() + old_form.size() - 16, digest, 16);
  EXPECT_EQ(LoadMessage(old_form, omvela::kVariant019), "");
  EXPECT_NE(LoadMessage(resgen::encode_dot_count_resource(good), omvela::kVariant019), "");

  DotCountResource lowest = good;
  lowest.records[0].values = {10500};
  EXPECT_EQ(LoadCode(lowest, omvela::kVariant024), 0u);
  lowest.records[0].values = {10501};
  EXPECT_EQ(LoadMessage(resgen::encode_dot_count_resource(lowest), omvela::kVariant024),
            "Resource lowest versionn is 10501, but SDK vesion is 10500.");
}

// Counts and offsets that point far beyond the file, mutated bytes and
// truncations: each is refused before anything is sized from it.
TEST(DotCountResource, RobustnessAgainstMutatedFiles) {
  std::vector<uint8_t> bytes = resgen::encode_dot_count_resource(resgen::synthetic_dot_count_resource(2));
  auto reseal = [](std::vector<uint8_t> b) {
    if (b.size() >= 16) {
      uint8_t digest[16];
      ukt::MD5::CalculateDigest(digest, b.data(), b.size() - 16);
      std::memcpy(b.data() + b.size() - 16, digest, 16);
    }
    return b;
  };
  // A huge record count with a valid digest.
  std::vector<uint8_t> huge = bytes;
  huge[64] = huge[65] = huge[66] = huge[67] = 0xFF;
  EXPECT_NE(LoadMessage(reseal(huge), omvela::kVariant024), "");
  // A header that claims a 4 GB file.
  std::vector<uint8_t> claims = bytes;
  claims[20] = claims[21] = claims[22] = claims[23] = 0xFF;
  EXPECT_EQ(LoadMessage(reseal(claims), omvela::kVariant024), "Resource checksum is mismuch.");
  std::mt19937 random(48);
  for (int round = 0; round < 600; ++round) {
    std::vector<uint8_t> mutated = bytes;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
    if (round % 3 == 0) mutated.resize(random() % mutated.size());
    (void)LoadMessage(round % 2 == 0 ? reseal(mutated) : mutated, omvela::kVariant024);
    (void)LoadMessage(reseal(mutated), omvela::kVariant019);
  }
}

TEST(DotCountResource, Md5MatchesThePublishedVectors) {
  auto hex = [](const std::string& text) {
    uint8_t digest[16];
    ukt::MD5::CalculateDigest(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::string out;
    char two[3];
    for (uint8_t b : digest) {
      std::snprintf(two, sizeof two, "%02x", b);
      out += two;
    }
    return out;
  };
  EXPECT_EQ(hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

// ---- ink amounts

// Flushing of the synthetic printer per ink, in amount units: start 100 x 20
// x 10 x 1, interval 100 x 5 x 10 x 2, NVT 100 x 1 x 10 x 3, and periodic
// 100 x 10 x 10 per flushing.
constexpr double kJobFlushing = 20000 + 10000 + 3000;
constexpr double kPeriodic = 10000;

int32_t Units(double amount) { return static_cast<int32_t>(std::round(amount / 1e9 * 100)); }

TEST(DotCountInk, CountsPerInkAndDropSizeBecomeAmountsInTheCallersOrder) {
  ResourceFile file(OldForm(0));
  for (const char* name : {"libtvan024.so", "libtvan019.so"}) {
    AnLib lib(name);
    Omvela* o = nullptr;
    ASSERT_EQ(lib.AnCreateInstance(&o, file.path.c_str()), 0u);
    lib.Set(o, ANIDS32_AN_PRINT_UNIT, {7});
    lib.Set(o, ANIDS32_AN_PRINT_VSD, {1});
    lib.Set(o, ANIDS32_AN_INK_ORDER, {4, 3, 2, 1});  // the resource's reversed
    ASSERT_EQ(lib.AnStartJob(o), 0u);
    // Caller ink Y (4): 30M large, 0 medium, 100M small; M (3): none;
    // C (2): 20M medium; K (1): 100M large, in two bands.
    uint64_t band1[12] = {30000000, 0, 100000000, 0, 0, 0, 0, 20000000, 0, 50000000, 0, 0};
    uint64_t band2[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 50000000, 0, 0};
    for (uint64_t* band : {band1, band2}) {
      ASSERT_EQ(lib.AnStartPage(o), 0u);
      ASSERT_EQ(lib.AnAddDotCount(o, 4, band), 0u);
      ASSERT_EQ(lib.AnEndPage(o), 0u);
    }
    ASSERT_EQ(lib.AnEndJob(o), 0u);
    // No image size: length 0, so 3 passes (head height 4), 6 strokes and one
    // periodic flushing per page (interval 2 s over passes of 0.5 s).
    double flushing = kJobFlushing + 2 * kPeriodic;
    std::vector<int32_t> expected = {Units(30e6 * 10 + 100e6 * 2 + flushing), Units(flushing),
                                     Units(20e6 * 5 + flushing), Units(100e6 * 10 + flushing)};
    EXPECT_EQ(lib.Ints(o, ANIDS32_AN_INK_AMOUNT), expected) << name;
    EXPECT_EQ(expected, (std::vector<int32_t>{50, 0, 10, 100}));
    lib.AnDeleteInstance(o);
  }
}

TEST(DotCountInk, UnknownInksAndShortCountLists) {
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  AnLib lib("libtvan024.so");
  Omvela* o = lib.Open(file.path, {1, 2, 3, 9});  // 9 is no ink of the printer
  ASSERT_EQ(lib.AnStartJob(o), 0u);
  ASSERT_EQ(lib.AnStartPage(o), 0u);
  uint64_t counts[12] = {100000000, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  EXPECT_EQ(lib.AnAddDotCount(o, 4, counts), 1u);  // reaches ink 9: nothing is added
  EXPECT_EQ(lib.AnAddDotCount(o, 1, counts), 0u);  // only K
  ASSERT_EQ(lib.AnEndPage(o), 0u);
  ASSERT_EQ(lib.AnEndJob(o), 0u);
  double flushing = kJobFlushing + kPeriodic;
  EXPECT_EQ(lib.Ints(o, ANIDS32_AN_INK_AMOUNT),
            (std::vector<int32_t>{Units(100e6 * 10 + flushing), 0, 0, 0}));
  lib.AnDeleteInstance(o);
}

TEST(DotCountInk, AFailedJobTotalLeavesNoEarlierFigures) {
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  AnLib lib("libtvan024.so");
  Omvela* o = lib.Open(file.path, {1, 2, 3, 4});
  ASSERT_EQ(lib.AnStartJob(o), 0u);
  ASSERT_EQ(lib.AnEndJob(o), 0u);
  EXPECT_EQ(lib.Ints(o, ANIDS32_AN_INK_AMOUNT).size(), 4u);
  double gravity[3] = {1, 1, 1};
  ASSERT_EQ(lib.AnSetValue(o, ANIDS32_RSC_INK_GRAVITY, gravity, 3), 0u);
  ASSERT_EQ(lib.AnStartJob(o), 0u);
  EXPECT_EQ(lib.AnEndJob(o), 1u);
  EXPECT_TRUE(lib.Ints(o, ANIDS32_AN_INK_AMOUNT).empty());
  // The next job starts clean.
  double good[4] = {1, 1, 1, 1};
  ASSERT_EQ(lib.AnSetValue(o, ANIDS32_RSC_INK_GRAVITY, good, 4), 0u);
  ASSERT_EQ(lib.AnStartJob(o), 0u);
  ASSERT_EQ(lib.AnEndJob(o), 0u);
  EXPECT_EQ(lib.Ints(o, ANIDS32_AN_INK_AMOUNT), (std::vector<int32_t>(4, Units(kJobFlushing))));
  lib.AnDeleteInstance(o);
}

// The pass model of each calculator type on one page 2 inches long and
// 10 inches wide at 100 dpi: periodic flushings of the page, read back from
// the ink the page adds.
TEST(DotCountInk, PeriodicFlushingFollowsTheCalculatorType) {
  struct Case {
    int type;
    double interval;
    int bidirectional;
    int64_t flushings;
  };
  // Type 0: passes ceil(50.8 / 25.4) + 4 - 1 = 5, strokes 10 (5 bidi), one
  // flushing per 4 strokes. Type 1: passes 2, strokes 4 (2); print time per
  // stroke (254 mm) / 500 mm/s. Type 2: J = trunc((2 x 500 + 254) /
  // ((0.2 x 500 + 254) x 2) + 1) = 2.
  const Case cases[] = {
      {0, 2.0, 0, 10 / 4}, {0, 2.0, 1, 5 / 4}, {0, 0.0, 0, 10},  // no interval: once per stroke
      {1, 0.5, 0, 4},      {1, 0.5, 1, 2},     {1, 0.0, 0, 0},   // no interval: no periodic flushing
      {2, 2.0, 0, 2 / 2 + 1}, {2, 2.0, 1, 2 / 4 + 1}, {2, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    DotCountResource resource = resgen::synthetic_dot_count_resource(c.type);
    for (auto& record : resource.records)
      if (record.id == ANIDS32_RSC_PERIOD_FL_INTERVAL) record.values = {c.interval};
    // Start flushing of type 2 is per page; drop the job-level parts.
    for (auto& record : resource.records)
      if (record.id == ANIDS32_RSC_START_FL_NUM || record.id == ANIDS32_RSC_INTERVAL_FL_NUM ||
          record.id == ANIDS32_RSC_NVT_FL_NUM)
        record.values = {0};
    ResourceFile file(resource);
    AnLib lib("libtvan024.so");
    Omvela* o = lib.Open(file.path, {1, 2, 3, 4});
    lib.Set(o, ANIDS32_AN_SOURCE_RESOLUTION_X, {100});
    lib.Set(o, ANIDS32_AN_SOURCE_RESOLUTION_Y, {100});
    lib.Set(o, ANIDS32_AN_IMAGE_SIZE_X, {1000});
    lib.Set(o, ANIDS32_AN_IMAGE_SIZE_Y, {200});
    if (c.bidirectional) lib.Set(o, ANIDS32_AN_PRINT_BI_DIRECTION, {1});
    // A big gravity divisor-free read: scale the figures with the ink gravity.
    double gravity[4] = {1e-5, 1e-5, 1e-5, 1e-5};
    ASSERT_EQ(lib.AnSetValue(o, ANIDS32_RSC_INK_GRAVITY, gravity, 4), 0u);
    ASSERT_EQ(lib.AnStartJob(o), 0u);
    ASSERT_EQ(lib.AnStartPage(o), 0u);
    ASSERT_EQ(lib.AnEndPage(o), 0u);
    ASSERT_EQ(lib.AnEndJob(o), 0u);
    int32_t expected = static_cast<int32_t>(std::round(c.flushings * kPeriodic / 1e9 / 1e-5 * 100));
    EXPECT_EQ(lib.Ints(o, ANIDS32_AN_INK_AMOUNT), std::vector<int32_t>(4, expected))
        << "type " << c.type << " interval " << c.interval << " bidi " << c.bidirectional;
    lib.AnDeleteInstance(o);
  }
}

// The 54-series build takes the flushing shots and dot-count factors of the
// job's VSD and unit; the 51-series build reads the plain tables.
TEST(DotCountInk, SeriesDifferInPerVsdShotsAndPerUnitFactors) {
  DotCountResource resource = OldForm(0);
  for (auto& record : resource.records) {
    if (record.id == ANIDS32_RSC_VSD_LIST) record.values = {1, 2};
    if (record.id == ANIDS32_RSC_UNIT_LIST) record.values = {7, 8};
    if (record.id == ANIDS32_RSC_START_FL_NUM || record.id == ANIDS32_RSC_INTERVAL_FL_NUM ||
        record.id == ANIDS32_RSC_NVT_FL_NUM)
      record.values = {0};
  }
  for (uint32_t id : {ANIDS32_RSC_PRT_RES_Y, ANIDS32_RSC_CR_SPEED_GROUP, ANIDS32_RSC_BAND_PASS_NUM,
                      ANIDS32_RSC_FEED_DOTS})
    for (auto& record : resource.records)
      if (record.id == id) record.values.push_back(record.values[0]);
  // Periodic shots per VSD: VSD 1 fires 1 shot, VSD 2 fires 3.
  resource.records.push_back(DotCountRecord{ANIDS32_RSC_VSD_PERIOD_FL_SEG, 1, {1, 1, 1, 1, 3, 3, 3, 3}});
  // Unit 8 doubles ink 1's dots.
  resource.records.push_back(
      DotCountRecord{ANIDS32_RSC_UNIT_DOT_FACTOR, 5, {1, 1, 1, 1, 2, 1, 1, 1}});
  ResourceFile file(resource);
  struct Case {
    const char* library;
    int32_t shots;  // periodic shots read back after the page
    double factor;  // ink 1's dot-count factor
  };
  for (const Case& c : {Case{"libtvan024.so", 3, 2.0}, Case{"libtvan019.so", 10, 1.0}}) {
    AnLib lib(c.library);
    Omvela* o = lib.Open(file.path, {1, 2, 3, 4});
    lib.Set(o, ANIDS32_AN_PRINT_UNIT, {8});
    lib.Set(o, ANIDS32_AN_PRINT_VSD, {2});
    ASSERT_EQ(lib.AnStartJob(o), 0u);
    ASSERT_EQ(lib.AnStartPage(o), 0u);
    // VSD 2's large drop (code 515) is not in the dot codes: only VSD 1 has
    // weights, so count nothing and read the periodic flushing alone.
    uint64_t counts[12] = {};
    ASSERT_EQ(lib.AnAddDotCount(o, 4, counts), 0u);
    ASSERT_EQ(lib.AnEndPage(o), 0u);
    EXPECT_EQ(lib.Ints(o, ANIDS32_RSC_PERIOD_FL_SEG), std::vector<int32_t>(4, c.shots)) << c.library;
    ASSERT_EQ(lib.AnEndJob(o), 0u);
    lib.AnDeleteInstance(o);
  }
  // The factors, through the calculator of each build.
  for (const Case& c : {Case{"libtvan024.so", 3, 2.0}, Case{"libtvan019.so", 10, 1.0}}) {
    omvela::ParamDict dict;
    const omvela::Variant& variant = std::string(c.library) == "libtvan024.so" ? omvela::kVariant024 : omvela::kVariant019;
    omvela::RscLoader::Load(file.path.string(), dict, variant);
    int32_t unit = 8;
    dict.SetParams(ANIDS32_AN_PRINT_UNIT, &unit, 1);
    omvela::C1Calculator_DTF calculator(dict, variant);
    EXPECT_EQ(calculator.GetDotCountFactors(), (std::vector<double>{c.factor, 1, 1, 1})) << c.library;
  }
}

TEST(DotCountInk, MissingSourceResolutionFailsThePageNotTheInstance) {
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  AnLib lib("libtvan024.so");
  Omvela* o = lib.Open(file.path, {1, 2, 3, 4});
  lib.Set(o, ANIDS32_AN_IMAGE_SIZE_Y, {200});
  ASSERT_EQ(lib.AnStartJob(o), 0u);
  ASSERT_EQ(lib.AnStartPage(o), 0u);
  EXPECT_EQ(lib.AnEndPage(o), 2u);
  EXPECT_EQ(lib.AnStartPage(o), 0u);  // already back in the job
  lib.AnDeleteInstance(o);
}

// ---- the log

TEST(DotCountLog, WritesOnlyIntoAPrivateFolderOfItsOwn) {
  sdk_test::TempDir home;
  sdk_test::ScopedEnv env("ZUVRA_LOG_HOME", home.str().c_str());
  omvela::Logger::Close();
  std::filesystem::path folder = home / "ZUVRA" / "omvela_log";
  ResourceFile file(resgen::synthetic_dot_count_resource(0));
  // Without the folder nothing is written.
  {
    std::unique_ptr<Omvela> o = omvela::OmvelaFactory::CreateInstance(file.path.string(), omvela::kVariant024);
    EXPECT_EQ(omvela::Logger::CurrentFile(), "");
    EXPECT_FALSE(std::filesystem::exists(folder));
  }
  // A folder others can reach does not switch logging on.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  { auto o = omvela::OmvelaFactory::CreateInstance(file.path.string(), omvela::kVariant024); }
  EXPECT_EQ(omvela::Logger::CurrentFile(), "");
  ::chmod(folder.c_str(), 0700);
  auto o = omvela::OmvelaFactory::CreateInstance(file.path.string(), omvela::kVariant024);
  std::string path = omvela::Logger::CurrentFile();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
  EXPECT_EQ(o->SetValue(0x01000001u, nullptr, 1), 2u);
  omvela::Logger::Close();
  std::string text = sdk_test::read_text(path);
  EXPECT_NE(text.find("[error] Error Code:2, What:unknown paramid 16777217."), std::string::npos) << text;
  EXPECT_EQ(text.find("[trace]"), std::string::npos);
}

}  // namespace
