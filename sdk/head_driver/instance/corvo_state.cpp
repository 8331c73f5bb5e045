#include "sdk/head_driver/instance/corvo_state.h"

#include "sdk/common/result_code.h"

namespace {

constexpr int32_t kRefused = -1;
constexpr int32_t kStay = -2;
constexpr int32_t kTypes = 17;

// The transition table: per state and API type the target state, kStay
// (accepted, no change) or kRefused.
constexpr int32_t R = kRefused;
constexpr int32_t S = kStay;
constexpr int32_t kTable[7][kTypes] = {
    //        0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16
    /* 0 */ {1, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R, R},
    /* 1 */ {R, R, 2, R, R, R, R, R, R, R, R, R, S, S, S, S, S},
    /* 2 */ {R, R, R, R, 1, 3, R, R, 4, R, R, R, S, S, S, S, S},
    /* 3 */ {R, R, R, R, R, R, 2, R, R, R, R, S, S, R, S, S, S},
    /* 4 */ {R, R, R, R, R, 5, R, R, R, R, 2, R, S, S, S, S, S},
    /* 5 */ {R, R, R, R, R, R, 6, R, R, R, R, S, S, R, S, S, S},
    /* 6 */ {R, R, R, R, R, R, R, R, R, 4, 2, R, S, S, S, S, S},
};

}  // namespace

int32_t CCorvoState::Target(int32_t state, int32_t type) {
  if (state < 0 || state > 6 || type < 0 || type >= kTypes) return kRefused;
  return kTable[state][type];
}

int32_t CCorvoState::CheckState(int32_t type) const {
  return Target(m_state, type) == kRefused ? TVHD_ERR_NOT_ALLOWED : 0;
}

int32_t CCorvoState::StateControl(int32_t type, int32_t apply) {
  const int32_t target = Target(m_state, type);
  if (target == kRefused) return TVHD_ERR_NOT_ALLOWED;
  if (apply != 0 && target != kStay) m_state = target;
  return 0;
}
