#pragma once

// The state of a queue row (RIP jobs, ready outputs, Direct Print jobs),
// with the code it is saved under, the English text the runtime writes into
// a row and the key of its translated label.

#include <cstdint>
#include <string_view>

#include "settings/ui_text/ui_text_key.h"

namespace dtf::qtui {

enum class QueueRowStateKind : std::uint8_t {
  unknown = 0,
  waiting = 1,
  queued = 2,
  running = 3,
  ready = 4,
  sending = 5,
  sent = 6,
  partially_sent = 7,
  failed = 8,
  cancelling = 9,
  cancelled = 10,
  completed = 11,
};

// "waiting" ... "completed"; "unknown" for any value outside 1 to 11.
const char* queue_row_state_code(QueueRowStateKind kind);
// "Waiting" ... "Completed"; "Unknown" outside 1 to 11.
const char* queue_row_state_default_text(QueueRowStateKind kind);
// QueueStateWaiting ... QueueStateCompleted; QueueStateUnknown outside 1 to 11.
UiTextKey queue_row_state_text_key(QueueRowStateKind kind);
// Exact, case-sensitive match against the eleven codes; anything else is unknown.
QueueRowStateKind queue_row_state_kind_from_code(std::string_view code);

}  // namespace dtf::qtui
