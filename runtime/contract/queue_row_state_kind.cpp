#include "runtime/contract/queue_row_state_kind.h"

#include <array>
#include <cstddef>

namespace dtf::qtui {

namespace {

struct StateNames {
  const char* code;
  const char* text;
  UiTextKey key;
};

// Index: the state's value; 0 stands for every value outside 1 to 11.
constexpr std::array<StateNames, 12> kStates{{
    {"unknown", "Unknown", UiTextKey::QueueStateUnknown},
    {"waiting", "Waiting", UiTextKey::QueueStateWaiting},
    {"queued", "Queued", UiTextKey::QueueStateQueued},
    {"running", "Running", UiTextKey::QueueStateRunning},
    {"ready", "Ready", UiTextKey::QueueStateReady},
    {"sending", "Sending", UiTextKey::QueueStateSending},
    {"sent", "Sent", UiTextKey::QueueStateSent},
    {"partially_sent", "Partially sent", UiTextKey::QueueStatePartiallySent},
    {"failed", "Failed", UiTextKey::QueueStateFailed},
    {"cancelling", "Cancelling", UiTextKey::QueueStateCancelling},
    {"cancelled", "Cancelled", UiTextKey::QueueStateCancelled},
    {"completed", "Completed", UiTextKey::QueueStateCompleted},
}};

const StateNames& names(QueueRowStateKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < kStates.size() ? kStates[index] : kStates[0];
}

}  // namespace

const char* queue_row_state_code(QueueRowStateKind kind) { return names(kind).code; }

const char* queue_row_state_default_text(QueueRowStateKind kind) { return names(kind).text; }

UiTextKey queue_row_state_text_key(QueueRowStateKind kind) { return names(kind).key; }

QueueRowStateKind queue_row_state_kind_from_code(std::string_view code) {
  for (std::size_t i = 1; i < kStates.size(); ++i) {
    if (code == kStates[i].code) return static_cast<QueueRowStateKind>(i);
  }
  return QueueRowStateKind::unknown;
}

}  // namespace dtf::qtui
