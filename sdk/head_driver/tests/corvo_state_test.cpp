// The API state machine: every state against every API type, reached by the
// calls an instance really makes.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/instance/corvo_state.h"

namespace {

constexpr int R = -1;  // refused
constexpr int S = -2;  // accepted, no change

struct StateRow {
  const char* name;
  std::vector<int32_t> path;  // the calls that reach the state
  int32_t state;
  int targets[17];
};

const StateRow kRows[] = {
    {"Initial", {}, 0, {1, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R}},
    {"Ready", {0}, 1, {R, R, 2, R, R, R, R, R, R, R, R, R, S, S, S, S, S}},
    {"Job", {0, 2}, 2, {R, R, R, R, 1, 3, R, R, 4, R, R, R, S, S, S, S, S}},
    {"Page", {0, 2, 5}, 3, {R, R, R, R, R, R, 2, R, R, R, R, S, S, R, S, S, S}},
    {"RepeatJob", {0, 2, 8}, 4, {R, R, R, R, R, 5, R, R, R, R, 2, R, S, S, S, S, S}},
    {"RepeatPage", {0, 2, 8, 5}, 5, {R, R, R, R, R, R, 6, R, R, R, R, S, S, R, S, S, S}},
    {"RepeatPageEnded", {0, 2, 8, 5, 6}, 6, {R, R, R, R, R, R, R, R, R, 4, 2, R, S, S, S, S, S}},
};

class StateTable : public ::testing::TestWithParam<StateRow> {};

TEST_P(StateTable, EveryApiTypeFromTheState) {
  const StateRow& row = GetParam();
  for (int32_t type = 0; type < 17; ++type) {
    CCorvoState state;
    for (int32_t step : row.path) ASSERT_EQ(state.ChangeNextState(step), 0);
    ASSERT_EQ(state.GetState(), row.state);
    const int target = row.targets[type];
    EXPECT_EQ(state.CheckState(type), target == R ? 0x01000000 : 0) << "type " << type;
    EXPECT_EQ(state.GetState(), row.state) << "a check never moves";
    EXPECT_EQ(state.ChangeNextState(type), target == R ? 0x01000000 : 0) << "type " << type;
    EXPECT_EQ(state.GetState(), target >= 0 ? target : row.state) << "type " << type;
  }
  CCorvoState outside;
  EXPECT_EQ(outside.CheckState(-1), 0x01000000);
  EXPECT_EQ(outside.CheckState(99), 0x01000000);
}

INSTANTIATE_TEST_SUITE_P(States, StateTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateMachine, AJobWithARepeatedPage) {
  CCorvoState s;
  for (int32_t type : {0, 2, 5, 11, 11, 6, 8, 5, 11, 6, 9, 5, 6, 10, 4}) {
    ASSERT_EQ(s.ChangeNextState(type), 0) << type;
  }
  EXPECT_EQ(s.GetState(), 1);
}

}  // namespace
