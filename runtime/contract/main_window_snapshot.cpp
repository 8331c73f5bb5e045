#include "runtime/contract/main_window_snapshot.h"

#include "runtime/outputs/queue_row_state.h"

namespace dtf::qtui {

QueueRow queue_row_from_runtime_state(const dtf::gui::runtime::ProductGuiQueueRowState& state) {
  QueueRow row;
  row.id = state.id;
  row.title = state.title;
  row.status_text = state.state;
  row.detail = state.detail;
  row.kind = state.kind;
  row.parent_id = state.parent_id;
  row.state = state.state_kind;  // kept as it is, also outside the known kinds
  row.order_index = state.order_index;
  row.progress_percent = state.progress_percent;
  row.child_count = state.child_count;
  row.sheet_index = state.sheet_index;  // a negative index stays; the window shows it as 0
  row.cancelable = state.cancelable;
  row.selected = state.selected;
  row.sendable = state.sendable;
  row.save_to_folder = state.save_to_folder;
  row.expanded = state.expanded;
  row.verified = state.verified;
  row.actions_enabled = state.actions_enabled;
  row.enqueue_when_ready = state.enqueue_when_ready;
  row.retry_source_available = state.retry_source_available;
  row.resume_region_available = state.resume_region_available;
  return row;
}

}  // namespace dtf::qtui
