// Stands in until queue states are named: every state reads as unknown.
#include "runtime/contract/queue_row_state_kind.h"

namespace dtf::qtui {

const char* queue_row_state_code(QueueRowStateKind) { return "unknown"; }

const char* queue_row_state_default_text(QueueRowStateKind) { return "Unknown"; }

UiTextKey queue_row_state_text_key(QueueRowStateKind) { return UiTextKey::QueueStateUnknown; }

QueueRowStateKind queue_row_state_kind_from_code(std::string_view) { return QueueRowStateKind::unknown; }

}  // namespace dtf::qtui
