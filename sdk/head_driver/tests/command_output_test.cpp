// Command elements and phase output: the bytes each element kind writes,
// dropped commands, and a phase sent through the output spooler, from
// resources the generator writes.

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/command_resource/cmd.h"
#include "sdk/head_driver/spooler/output_spooler.h"
#include "sdk/resgen/command_resource_writer.h"

namespace {

using namespace dtf::sdk_resgen;
using Bytes = std::vector<uint8_t>;

// The parameter values the reference elements read: id → (kind, size, bytes).
struct Values {
  struct Value {
    int32_t kind;
    int32_t size;
    Bytes bytes;
  };
  std::map<int32_t, Value> by_id;

  static int32_t Callback(void* context, int32_t id, void** values, int32_t* size, int32_t* kind) {
    auto* self = static_cast<Values*>(context);
    *values = nullptr;
    *size = 0;
    *kind = 0;
    const auto it = self->by_id.find(id);
    if (it == self->by_id.end()) return 0;
    *kind = it->second.kind;
    *size = it->second.size;
    if (it->second.bytes.empty()) return 0;
    *values = it->second.bytes.data();
    return static_cast<int32_t>(it->second.bytes.size()) / it->second.size;
  }
};

struct Sink {
  std::vector<Bytes> blocks;
  int answer = 1;
  static int Take(void* context, signed char* data, int length) {
    auto* self = static_cast<Sink*>(context);
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    self->blocks.emplace_back(b, b + length);
    return self->answer;
  }
};

class PhaseOutput : public ::testing::Test {
 protected:
  // Sends phase 2 of a resource holding the given commands.
  int32_t Send(std::vector<CommandSpec> commands) {
    CommandResourceSpec spec;
    spec.phases.push_back({2, std::move(commands)});
    const std::string path = (dir_ / "res.bin").string();
    sdk_test::write_bytes(path, encode_command_resource(spec));
    cmd_ = std::make_unique<CCmd>();
    EXPECT_TRUE(cmd_->LoadResource(path.c_str(), &values_, &Values::Callback));
    return cmd_->SendPhaseCommands(2, &spooler_);
  }
  Bytes One(std::vector<CommandElementSpec> elements) {
    sink_.blocks.clear();
    EXPECT_EQ(Send({{std::move(elements)}}), 0);
    return sink_.blocks.size() == 1 ? sink_.blocks[0] : Bytes{};
  }

  sdk_test::TempDir dir_;
  Values values_;
  Sink sink_;
  COutputSpooler spooler_{0, reinterpret_cast<void*>(&Sink::Take), &sink_};
  std::unique_ptr<CCmd> cmd_;
};

TEST_F(PhaseOutput, LengthOverARangeOfElements) {
  const CommandElementSpec two = direct_element({1, 2});
  const CommandElementSpec five = direct_element({1, 2, 3, 4, 5});
  const CommandElementSpec four = direct_element({1, 2, 3, 4});
  EXPECT_EQ(One({calc_element(0, 1, 3, 2, 2), two, five, four}),
            (Bytes{0x00, 0x0B, 1, 2, 1, 2, 3, 4, 5, 1, 2, 3, 4}));
  EXPECT_EQ(One({calc_element(0, 1, 3, 2, 0), two, five, four}),
            (Bytes{0x0B, 0x00, 1, 2, 1, 2, 3, 4, 5, 1, 2, 3, 4}));
  // A length may cover elements after it and itself is left out.
  EXPECT_EQ(One({calc_element(0, 0, 1, 0), direct_element({9})}), (Bytes{1, 9}));
}

TEST_F(PhaseOutput, SumIsTruncatedToItsWidth) {
  EXPECT_EQ(One({direct_element({0xFF, 0x01}), calc_element(1, 0, 0, 0)}), (Bytes{0xFF, 0x01, 0x00}));
}

TEST_F(PhaseOutput, TextReferencesAreCutOrPadded) {
  values_.by_id[1282] = {-4, 1, {'A', 'B', 0}};
  struct Case {
    int32_t limit;
    uint8_t pad;
    Bytes expected;
  } cases[] = {{4, 1, {'A', 'B', '_', '_'}}, {4, 0, {'A', 'B'}}, {1, 0, {'A'}}, {0, 0, {'A', 'B'}}};
  for (const Case& c : cases) {
    EXPECT_EQ(One({reference_element(1282, 6, 0, c.limit, c.pad, '_')}), c.expected) << c.limit << "/" << int{c.pad};
  }
}

TEST_F(PhaseOutput, ReferencesWithoutAValue) {
  values_.by_id[300] = {-4, 1, {}};  // known to the table, no value
  EXPECT_EQ(One({direct_element({1}), reference_element(300, 6, 0, 3, 1, '-', 1)}), (Bytes{1, '-', '-', '-'}));
  sink_.blocks.clear();
  ASSERT_EQ(Send({{{direct_element({1}), reference_element(300, 6, 0, 3, 1, '-', 0)}}}), 0);
  EXPECT_TRUE(sink_.blocks.empty());
  // An id the table does not know drops the command either way.
  ASSERT_EQ(Send({{{direct_element({1}), reference_element(999, 6, 0, 3, 1, '-', 1)}}}), 0);
  EXPECT_TRUE(sink_.blocks.empty());
}

TEST_F(PhaseOutput, NumbersByKindAndDataType) {
  int32_t v = 0x01020304;
  values_.by_id[770] = {1, 4, Bytes(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4)};
  EXPECT_EQ(One({reference_element(770, 4, 2)}), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(One({reference_element(770, 4, 0)}), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(One({reference_element(770, 0, 0)}), (Bytes{4}));
  EXPECT_EQ(One({reference_element(770, 7, 0)}), (Bytes{4, 3, 2, 1, 0, 0, 0, 0}));
  // An integer written as a double is 0.0: values are not converted.
  EXPECT_EQ(One({reference_element(770, 9, 0)}), Bytes(8, 0));
  // A 16-bit parameter writes nothing, so its command is dropped.
  values_.by_id[771] = {5, 2, {1, 0}};
  sink_.blocks.clear();
  ASSERT_EQ(Send({{{direct_element({1}), reference_element(771, 2, 0)}}}), 0);
  EXPECT_TRUE(sink_.blocks.empty());
}

TEST_F(PhaseOutput, RepetitionsAndDroppedCommands) {
  EXPECT_EQ(One({repetition_element({0x20}, 5)}), Bytes(5, 0x20));
  CommandElementSpec none = repetition_element({0x20}, 0);
  none.default_output_type = 1;
  EXPECT_EQ(One({direct_element({7}), none}), (Bytes{7}));
  // A calculated byte string writes nothing: the first command is dropped,
  // the second still goes out.
  sink_.blocks.clear();
  ASSERT_EQ(Send({{{calc_element(0, 0, 0, 6)}}, {{direct_element({8})}}}), 0);
  EXPECT_EQ(sink_.blocks, std::vector<Bytes>{{8}});
}

// Pattern length × count beyond 32 bits is an element that cannot be made:
// the command is dropped instead of sizing a wrapped buffer.
TEST_F(PhaseOutput, RepetitionThatWrapsThirtyTwoBitsIsDropped) {
  sink_.blocks.clear();
  ASSERT_EQ(Send({{{repetition_element({1, 2, 3, 4, 5, 6, 7, 8}, 0x20000001)}}, {{direct_element({9})}}}), 0);
  EXPECT_EQ(sink_.blocks, std::vector<Bytes>{{9}});
}

TEST_F(PhaseOutput, CalculatedElementsCoveringEachOther) {
  // Two sums over each other end instead of recursing without end.
  const Bytes out = One({calc_element(1, 1, 1, 0), calc_element(1, 0, 0, 0), direct_element({5})});
  EXPECT_EQ(out.size(), 3u);
}

// A command the spooler does not take makes the phase fail with the
// spooler's code: output that never arrived is not success.
TEST_F(PhaseOutput, RefusedDeliveryFailsThePhase) {
  sink_.answer = 0;
  EXPECT_EQ(Send({{{direct_element({1})}}, {{direct_element({2})}}}), 0x0D000000);
  EXPECT_EQ(sink_.blocks.size(), 1u);
  sink_.answer = 2;  // any non-zero answer is taken
  EXPECT_EQ(Send({{{direct_element({1})}}}), 0);
  EXPECT_EQ(cmd_->SendPhaseCommands(4, &spooler_), 0);  // no such phase
}

TEST(Cmd, GeneratedResourceSendsItsJobPhase) {
  Values values;
  int32_t x = 720;
  int32_t y = 1440;
  values.by_id[770] = {1, 4, Bytes(reinterpret_cast<uint8_t*>(&x), reinterpret_cast<uint8_t*>(&x) + 4)};
  values.by_id[771] = {1, 4, Bytes(reinterpret_cast<uint8_t*>(&y), reinterpret_cast<uint8_t*>(&y) + 4)};
  CCmd cmd;
  const std::string path = (sdk_test::bin_dir() / "TVHD_CM54.bin").string();
  ASSERT_TRUE(cmd.LoadResource(path.c_str(), &values, &Values::Callback));
  Sink sink;
  COutputSpooler spooler(0, reinterpret_cast<void*>(&Sink::Take), &sink);
  ASSERT_EQ(cmd.SendPhaseCommands(2, &spooler), 0);
  // The remote header with its length, the resolutions with their sum;
  // the application id has no value and its command is left out.
  ASSERT_EQ(sink.blocks.size(), 2u);
  EXPECT_EQ(sink.blocks[0], (Bytes{0x1B, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'}));
  EXPECT_EQ(sink.blocks[1], (Bytes{'S', 'T', 0x02, 0xD0, 0x05, 0xA0, 0x77}));
  CCmd missing;
  EXPECT_FALSE(missing.LoadResource((sdk_test::bin_dir() / "no_such.bin").c_str(), nullptr, nullptr));
  EXPECT_EQ(missing.CheckFileHeader(), 1);
}

// Mutated resources are made up and sent without reading or writing
// outside any element, whatever sizes, counts and ranges they claim.
TEST(CommandOutputRobustness, MutatedResourcesSendSafely) {
  std::mt19937 random(0xC0DE);
  const Bytes original = sdk_test::read_bytes(sdk_test::bin_dir() / "TVHD_CM54.bin");
  sdk_test::TempDir dir;
  const std::string path = (dir / "res.bin").string();
  Values values;
  values.by_id[770] = {1, 4, {0xD0, 0x02, 0, 0}};
  values.by_id[1282] = {-4, 1, {'I', 'D', 0}};
  Sink sink;
  COutputSpooler spooler(0, reinterpret_cast<void*>(&Sink::Take), &sink);
  for (int round = 0; round < 600; ++round) {
    Bytes bytes = original;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = 10 + random() % (bytes.size() - 10);
      bytes[at] = random() % 3 == 0 ? 0xFF : static_cast<uint8_t>(random());
    }
    sdk_test::write_bytes(path, bytes);
    CCmd cmd;
    cmd.LoadResource(path.c_str(), &values, &Values::Callback);
    for (int32_t phase = 0; phase < 16; ++phase) {
      const int32_t code = cmd.SendPhaseCommands(phase, &spooler);
      EXPECT_TRUE(code == 0 || code == 0x09000000) << std::hex << code;
    }
    sink.blocks.clear();
  }
}

}  // namespace
