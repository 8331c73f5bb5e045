// The printer-command resource: the generated resources of both series, the
// format's edge cases, and hostile files.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/os_file.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/command_resource/command_resource.h"
#include "sdk/resgen/command_resource_writer.h"

namespace {

using namespace dtf::sdk_resgen;

struct Loaded {
  uint32_t read = 0;
  int32_t header = 0;
  std::unique_ptr<CQvCommandResource> resource;
};

Loaded load_file(const std::string& path) {
  Loaded out;
  out.resource = std::make_unique<CQvCommandResource>();
  COSFile file(path.c_str(), OS_FILE_MODE_RB);
  if (file.Open() == 0) return out;
  out.read = out.resource->ReadData(&file, nullptr, nullptr);
  out.header = out.resource->CheckFileHeader();
  return out;
}

Loaded load_bytes(const std::vector<uint8_t>& bytes) {
  sdk_test::TempDir dir;
  const std::string path = (dir / "res.bin").string();
  sdk_test::write_bytes(path, bytes);
  return load_file(path);
}

CommandResourceSpec one_phase(std::vector<CommandElementSpec> elements, const char* version = "110",
                              int32_t layout = 110) {
  CommandResourceSpec spec;
  spec.version_text = version;
  spec.layout = layout;
  spec.phases.push_back({2, {{std::move(elements)}}});
  return spec;
}

TEST(CommandResource, GeneratedResourcesBuildTheirTrees) {
  const Loaded r54 = load_file((sdk_test::bin_dir() / "TVHD_CM54.bin").string());
  ASSERT_GT(r54.read, 0u);
  EXPECT_EQ(r54.read, sdk_test::read_bytes(sdk_test::bin_dir() / "TVHD_CM54.bin").size());
  EXPECT_EQ(r54.header, 1);
  EXPECT_EQ(r54.resource->GetVersion(), 110);
  EXPECT_EQ(r54.resource->GetPhaseCount(), 6);
  const CQvPhase* job = r54.resource->GetPhase(2);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->GetCommandCount(), 3);
  const std::vector<CQvElementBase*>& header = *job->GetCommand(0)->GetElementArray();
  ASSERT_EQ(header.size(), 3u);
  EXPECT_EQ(header[0]->GetElementKind(), QV_ELEMENT_DIRECT);
  EXPECT_EQ(header[0]->GetDataType(), QV_DATA_BYTES);
  const auto* length = static_cast<const CQvElementCalcBase*>(header[1]);
  EXPECT_EQ(length->GetCalculation(), QV_CALC_LENGTH);
  EXPECT_EQ(length->GetRange().first, 2);
  EXPECT_EQ(length->GetElements(), job->GetCommand(0)->GetElementArray());
  const std::vector<CQvElementBase*>& resolution = *job->GetCommand(1)->GetElementArray();
  const auto* x = static_cast<const CQvElementReference*>(resolution[1]);
  EXPECT_EQ(x->GetReferenceId(), 770);
  EXPECT_EQ(x->GetByteOrder(), QV_BYTE_ORDER_MSB_FIRST);
  const auto* app = static_cast<const CQvElementReference*>((*job->GetCommand(2)->GetElementArray())[1]);
  EXPECT_EQ(app->GetLengthLimit(), 16);
  EXPECT_EQ(app->GetPadFlag(), 1);
  EXPECT_EQ(app->GetFillByte(), ' ');
  EXPECT_EQ(app->GetDefaultOutputType(), 1);
  const auto* fill = static_cast<const CQvElementRepetition*>((*r54.resource->GetPhase(3)->GetCommand(0)
                                                                     ->GetElementArray())[1]);
  EXPECT_EQ(fill->GetRepeatCount(), 16);
  EXPECT_EQ(r54.resource->GetPhase(10)->GetCommandCount(), 0);
  EXPECT_EQ(r54.resource->GetPhase(4), nullptr);

  // Version 101 carries no byte order: the 51-series resource reads it as 0.
  const Loaded r51 = load_file((sdk_test::bin_dir() / "TVHD_CM51.bin").string());
  ASSERT_GT(r51.read, 0u);
  EXPECT_EQ(r51.resource->GetVersion(), 101);
  const auto* x51 = static_cast<const CQvElementReference*>((*r51.resource->GetPhase(2)->GetCommand(1)
                                                                  ->GetElementArray())[1]);
  EXPECT_EQ(x51->GetByteOrder(), 0);
  EXPECT_EQ(x51->GetDataType(), 2);
}

TEST(CommandResource, EmptyResourceLoads) {
  CommandResourceSpec spec;
  const Loaded r = load_bytes(encode_command_resource(spec));
  EXPECT_EQ(r.read, 14u);
  EXPECT_EQ(r.header, 1);
  EXPECT_EQ(r.resource->GetPhase(0), nullptr);
}

struct VersionCase {
  const char* name;
  const char* text;
  bool accepted;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.text; }

class CommandResourceVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(CommandResourceVersion, HeaderFlagTellsAWrongHeader) {
  const VersionCase& c = GetParam();
  CommandResourceSpec spec;
  spec.version_text = c.text;
  const Loaded r = load_bytes(encode_command_resource(spec));
  EXPECT_EQ(r.read > 0, c.accepted);
  EXPECT_EQ(r.header, c.accepted ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandResourceVersion,
                         ::testing::Values(VersionCase{"V100", "100", true}, VersionCase{"V101", "101", true},
                                           VersionCase{"V110", "110", true}, VersionCase{"V109", "109", false},
                                           VersionCase{"V102", "102", false},
                                           VersionCase{"Negative", "-10", false},
                                           VersionCase{"LetterEndsScan", "1a0", false}),
                         [](const auto& info) { return info.param.name; });

TEST(CommandResource, HeaderFailures) {
  EXPECT_EQ(load_bytes({}).header, 0);
  EXPECT_EQ(load_bytes({'C', 'O', 'M'}).header, 0);
  EXPECT_EQ(load_bytes({'C', 'O', 'M', 'R', 'E', 'X', '_', '1', '1', '0', 0, 0, 0, 0}).header, 0);
  // A file that cannot be opened leaves the flag alone.
  const Loaded missing = load_file("/no/such/TVHD_CM54.bin");
  EXPECT_EQ(missing.read, 0u);
  EXPECT_EQ(missing.resource->CheckFileHeader(), 1);
}

TEST(CommandResource, BodyFailuresKeepTheHeaderFlag) {
  struct Case {
    const char* name;
    CommandResourceSpec spec;
  };
  CommandResourceSpec minus_one;
  minus_one.phases.push_back({-1, {}});
  CommandResourceSpec empty_direct = one_phase({direct_element({})});
  CommandResourceSpec bad_kind = one_phase({direct_element({1})});
  bad_kind.phases[0].commands[0].elements[0].kind = 4;
  CommandResourceSpec bad_calc = one_phase({direct_element({1}), calc_element(2, 0, 0, 0)});
  CommandResourceSpec negative_range = one_phase({calc_element(0, -1, 0, 0)});
  CommandResourceSpec range_outside = one_phase({calc_element(0, 0, 1, 0)});
  const Case cases[] = {{"PhaseMinusOne", minus_one},       {"DirectOfLengthZero", empty_direct},
                        {"UnknownElementKind", bad_kind},   {"UnknownCalculation", bad_calc},
                        {"NegativeRange", negative_range},  {"RangeOutsideCommand", range_outside}};
  for (const Case& c : cases) {
    const Loaded r = load_bytes(encode_command_resource(c.spec));
    EXPECT_EQ(r.read, 0u) << c.name;
    EXPECT_EQ(r.header, 1) << c.name;
  }
}

TEST(CommandResource, LayoutRulesOfTheFormat) {
  // A calculation may name elements that follow it.
  const Loaded later = load_bytes(encode_command_resource(
      one_phase({calc_element(0, 1, 2, 0), direct_element({1, 2}), direct_element({3})})));
  EXPECT_GT(later.read, 0u);
  // Bytes after the last phase are not read.
  std::vector<uint8_t> bytes = encode_command_resource(one_phase({direct_element({9})}));
  const size_t size = bytes.size();
  bytes.insert(bytes.end(), {0xDE, 0xAD});
  EXPECT_EQ(load_bytes(bytes).read, size);
  // The first of two phases with one number is the one found.
  CommandResourceSpec twice = one_phase({direct_element({1})});
  twice.phases.push_back({2, {}});
  const Loaded r = load_bytes(encode_command_resource(twice));
  EXPECT_EQ(r.resource->GetPhase(2)->GetCommandCount(), 1);
  // Version 100 element headers hold kind and data type only.
  const Loaded v100 = load_bytes(encode_command_resource(one_phase({direct_element({1}, 1)}, "100", 100)));
  ASSERT_GT(v100.read, 0u);
  EXPECT_EQ((*v100.resource->GetPhase(2)->GetCommand(0)->GetElementArray())[0]->GetDefaultOutputType(), 0);
}

// Lengths the file cannot hold are refused before anything is allocated.
TEST(CommandResourceRobustness, HugeLengthsAndCounts) {
  std::vector<uint8_t> huge = encode_command_resource(one_phase({direct_element({1, 2, 3})}));
  // The direct element's length field follows the phase and command counts
  // and the element header: 10 + 4 + 4 + 4 + 4 + 16.
  huge[42] = 0xFF;
  huge[43] = 0xFF;
  huge[44] = 0xFF;
  huge[45] = 0x7F;
  EXPECT_EQ(load_bytes(huge).read, 0u);
  CommandResourceSpec many;
  std::vector<uint8_t> counts = encode_command_resource(many);
  counts[10] = 0xFF;
  counts[11] = 0xFF;
  counts[12] = 0xFF;
  counts[13] = 0x7F;
  EXPECT_EQ(load_bytes(counts).read, 0u);
}

TEST(CommandResourceRobustness, MutatedResourcesNeverCrash) {
  const std::vector<uint8_t> original = sdk_test::read_bytes(sdk_test::bin_dir() / "TVHD_CM54.bin");
  ASSERT_FALSE(original.empty());
  sdk_test::TempDir dir;
  const std::string path = (dir / "mutated.bin").string();
  std::mt19937 random(7);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bytes = original;
    if (round % 10 == 0) {
      bytes.resize(random() % bytes.size());
    } else {
      for (int e = 0; e < 3; ++e) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    }
    sdk_test::write_bytes(path, bytes);
    const Loaded r = load_file(path);
    EXPECT_LE(r.read, bytes.size());
    EXPECT_TRUE(r.header == 0 || r.header == 1);
  }
}

}  // namespace
