#include "runtime/contract/queue_row_state_kind.h"

#include <array>

namespace dtf::qtui {
namespace {

struct StateName {
  const char* code;
  const char* text;
};

// Indexed by the state's value; 0 is unknown.
constexpr std::array<StateName, 12> kStateNames = {{
    {"unknown", "Unknown"},
    {"waiting", "Waiting"},
    {"queued", "Queued"},
    {"running", "Running"},
    {"ready", "Ready"},
    {"sending", "Sending"},
    {"sent", "Sent"},
    {"partially_sent", "Partially sent"},
    {"failed", "Failed"},
    {"cancelling", "Cancelling"},
    {"cancelled", "Cancelled"},
    {"completed", "Completed"},
}};

std::size_t state_index(QueueRowStateKind kind) {
  const auto value = static_cast<std::size_t>(kind);
  return value >= 1 && value < kStateNames.size() ? value : 0;
}

}  // namespace

const char* queue_row_state_code(QueueRowStateKind kind) { return kStateNames[state_index(kind)].code; }

const char* queue_row_state_default_text(QueueRowStateKind kind) { return kStateNames[state_index(kind)].text; }

UiTextKey queue_row_state_text_key(QueueRowStateKind kind) {
  const std::size_t index = state_index(kind);
  if (index == 0) return UiTextKey::QueueStateUnknown;
  return static_cast<UiTextKey>(static_cast<int>(UiTextKey::QueueStateWaiting) + static_cast<int>(index) - 1);
}

QueueRowStateKind queue_row_state_kind_from_code(std::string_view code) {
  for (std::size_t index = 1; index < kStateNames.size(); ++index) {
    if (code == kStateNames[index].code) return static_cast<QueueRowStateKind>(index);
  }
  return QueueRowStateKind::unknown;
}

}  // namespace dtf::qtui
