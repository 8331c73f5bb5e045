#pragma once

// CCorvoState: which interface call an instance accepts next. Before a call
// does any work the instance asks CheckState with the call's API type; after
// the work succeeded ChangeNextState performs the transition. A call the
// current state does not accept is refused with 0x01000000 and changes
// nothing.

#include <cstdint>

// The API types of the calls the state machine judges.
enum : int32_t {
  TVHD_API_CREATE_INSTANCE = 0,
  TVHD_API_START_JOB = 2,
  TVHD_API_END_JOB = 4,
  TVHD_API_START_PAGE = 5,
  TVHD_API_END_PAGE = 6,
  TVHD_API_START_REPEAT = 8,
  TVHD_API_DO_REPEAT = 9,
  TVHD_API_END_REPEAT = 10,
  TVHD_API_BAND_OUT = 11,
  TVHD_API_GET_VALUE = 12,
  TVHD_API_SET_VALUE = 13,
  TVHD_API_ENUM_PM_INDEX = 14,
  TVHD_API_ENUM_PM_INFO_ID = 15,
  TVHD_API_GET_PM_INFO_VALUE = 16,
};

// The states.
enum : int32_t {
  CORVO_STATE_INITIAL = 0,
  CORVO_STATE_READY = 1,
  CORVO_STATE_JOB = 2,
  CORVO_STATE_PAGE = 3,
  CORVO_STATE_REPEAT_JOB = 4,
  CORVO_STATE_REPEAT_PAGE = 5,
  CORVO_STATE_REPEAT_PAGE_ENDED = 6,
};

class CCorvoState {
 public:
  int32_t CheckState(int32_t type) const;
  int32_t ChangeNextState(int32_t type) { return StateControl(type, 1); }
  // Apply 0 only tests; apply 1 also moves to the target state.
  int32_t StateControl(int32_t type, int32_t apply);
  int32_t GetState() const { return m_state; }

 private:
  // The state a call of that type leads to from `state`; -1 when the state
  // refuses it.
  static int32_t Target(int32_t state, int32_t type);

  int32_t m_state = CORVO_STATE_INITIAL;
};
