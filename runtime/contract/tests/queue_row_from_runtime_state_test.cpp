#include <gtest/gtest.h>

#include "runtime/contract/main_window_snapshot.h"
#include "runtime/events/runtime_state.h"
#include "runtime/outputs/queue_row_state.h"

namespace dtf::qtui {
namespace {

using dtf::gui::runtime::ProductGuiQueueRowState;

ProductGuiQueueRowState child_output() {
  ProductGuiQueueRowState state;
  state.id = "ripout:7";
  state.title = "GangSheet 2026-01-02 - 3";
  state.state = "Ready";
  state.detail = "22.00 x 40.00 in";
  state.kind = "rip_output_child";
  state.parent_id = "ripout:6";
  state.state_kind = QueueRowStateKind::ready;
  state.order_index = 12;
  state.progress_percent = 100;
  state.child_count = 0;
  state.sheet_index = -2;
  state.cancelable = false;
  state.selected = true;
  state.sendable = true;
  state.save_to_folder = false;
  state.expanded = true;
  state.verified = true;
  state.actions_enabled = false;
  state.enqueue_when_ready = true;
  state.retry_source_available = true;
  state.resume_region_available = true;
  state.detail_kind = 1;
  return state;
}

// Every shown field comes over; what only the builder knows (estimate,
// region) stays at the defaults.
TEST(QueueRowFromRuntimeState, CopiesEveryShownFieldAndLeavesEstimateAndRegionToTheBuilder) {
  const ProductGuiQueueRowState state = child_output();
  const QueueRow row = queue_row_from_runtime_state(state);
  EXPECT_EQ(row.id, "ripout:7");
  EXPECT_EQ(row.title, "GangSheet 2026-01-02 - 3");
  EXPECT_EQ(row.status_text, "Ready");
  EXPECT_EQ(row.detail, "22.00 x 40.00 in");
  EXPECT_EQ(row.kind, "rip_output_child");
  EXPECT_EQ(row.parent_id, "ripout:6");
  EXPECT_EQ(row.state, QueueRowStateKind::ready);
  EXPECT_EQ(row.order_index, 12u);
  EXPECT_EQ(row.progress_percent, 100);
  EXPECT_EQ(row.sheet_index, -2);  // kept; the window shows sheet 0
  EXPECT_TRUE(row.selected && row.sendable && row.expanded && row.verified && row.enqueue_when_ready);
  EXPECT_FALSE(row.cancelable || row.save_to_folder || row.actions_enabled);
  EXPECT_TRUE(row.retry_source_available && row.resume_region_available);
  EXPECT_FALSE(row.in_time_estimate);
  EXPECT_FALSE(row.estimated_seconds.has_value());
  EXPECT_FALSE(row.has_region);
  EXPECT_DOUBLE_EQ(row.region_start, 0.0);
  EXPECT_DOUBLE_EQ(row.region_end, 1.0);

  // The persisted form read back from the row is the state again (the
  // detail kind is not shown, so it is not carried).
  ProductGuiQueueRowState back = dtf::gui::runtime::queue_row_from_snapshot(row);
  back.detail_kind = state.detail_kind;
  EXPECT_EQ(back.id, state.id);
  EXPECT_EQ(back.state, state.state);
  EXPECT_EQ(back.state_kind, state.state_kind);
  EXPECT_EQ(back.sheet_index, state.sheet_index);
  EXPECT_EQ(back.actions_enabled, state.actions_enabled);
  EXPECT_EQ(back.resume_region_available, state.resume_region_available);
}

TEST(QueueRowFromRuntimeState, KeepsAStateKindOutsideTheKnownRange) {
  ProductGuiQueueRowState state;
  state.state_kind = static_cast<QueueRowStateKind>(42);
  EXPECT_EQ(static_cast<int>(queue_row_from_runtime_state(state).state), 42);
}

}  // namespace
}  // namespace dtf::qtui
