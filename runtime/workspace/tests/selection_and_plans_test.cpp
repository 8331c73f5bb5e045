#include <gtest/gtest.h>

#include "runtime/workspace/row_ai_crop_state.h"
#include "runtime/workspace/selection_routing.h"
#include "runtime/workspace/side_effect_plan_application.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::make_row;

std::vector<dtf::qtui::PreparationRow> sample_rows() {
  return {make_row("nest:1", "nest"), make_row("nestfile:1:file:2", "nest_file", "nest:1"),
          make_row("nestfile:1:file:3", "nest_file", "nest:1"), make_row("file:4", "file"), make_row("odd:5", "thing")};
}

TEST(PreparationSelection, ANestCoversItsFilesWhateverTheOrder) {
  RuntimeNormalizedSelection s = normalize_runtime_preparation_selection(sample_rows(), {"nestfile:1:file:2", "nest:1"});
  EXPECT_EQ(s.ids, (std::set<std::string>{"nest:1"}));
  EXPECT_EQ(s.nest_id, "nest:1");
  EXPECT_TRUE(s.nest_file_id.empty());

  s = normalize_runtime_preparation_selection(sample_rows(), {"nestfile:1:file:3", "nestfile:1:file:2", "file:4"});
  EXPECT_EQ(s.ids, (std::set<std::string>{"nestfile:1:file:3", "nestfile:1:file:2", "file:4"}));
  EXPECT_EQ(s.nest_id, "nest:1");
  EXPECT_EQ(s.nest_file_id, "nestfile:1:file:3");

  s = normalize_runtime_preparation_selection(sample_rows(), {"gone", "odd:5"});
  EXPECT_TRUE(s.ids.empty());
}

TEST(PreparationSelection, SelectingClearsThePrintQueueSelectionAndAnswersSelection) {
  test::WorkspaceHarness h;
  h.s().workspace.rows = sample_rows();
  h.s().direct_print.selected_id = "job";
  h.s().direct_print.selected_ids = {"job"};
  const dtf::qtui::CommandResult result = select_preparation_with_result(h.s(), {"file:4"}, {});
  EXPECT_EQ(result.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(result.code, "product_gui_runtime.selection");
  EXPECT_TRUE(result.message.empty());
  EXPECT_TRUE(h.s().direct_print.selected_id.empty());
  EXPECT_TRUE(h.s().direct_print.selected_ids.empty());
}

TEST(PreparationSelection, LogTitles) {
  dtf::qtui::PreparationRow row;
  EXPECT_EQ(runtime_preparation_row_log_title(row), "item");
  row.id = "file:1";
  EXPECT_EQ(runtime_preparation_row_log_title(row), "file:1");
  row.title = "Logo";
  EXPECT_EQ(runtime_preparation_row_log_title(row), "Logo");
}

TEST(SideEffectPlans, UnknownOperationsAndMissingTargetsFailWithoutChange) {
  test::WorkspaceHarness h;
  h.s().workspace.rows = sample_rows();
  ProductGuiSideEffectPlan plan;
  plan.operation = static_cast<ProductGuiSideEffectOperation>(46);
  EXPECT_EQ(apply_side_effect_plan(h.s(), plan, {}).code, "product_gui_runtime.side_effect_target_missing");
  plan.operation = static_cast<ProductGuiSideEffectOperation>(-1);
  EXPECT_EQ(apply_side_effect_plan(h.s(), plan, {}).status, dtf::qtui::kCommandFailed);
  plan.operation = ProductGuiSideEffectOperation::quantity;
  plan.row_id = "file:99";
  const dtf::qtui::CommandResult missing = apply_side_effect_plan(h.s(), plan, {});
  EXPECT_EQ(missing.code, "product_gui_runtime.side_effect_target_missing");
  EXPECT_EQ(missing.message, "Runtime side-effect target is missing.");
  plan = ProductGuiSideEffectPlan{};  // a fresh plan is the deferred route
  const dtf::qtui::CommandResult deferred = apply_side_effect_plan(h.s(), plan, {});
  EXPECT_EQ(deferred.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(deferred.code, "product_gui_runtime.side_effect_deferred_route_unsupported");
  EXPECT_EQ(h.s().workspace.rows.size(), sample_rows().size());
}

TEST(SideEffectPlans, RowStateQueryNamesKindAndCopies) {
  test::WorkspaceHarness h;
  h.s().workspace.rows = sample_rows();
  h.s().workspace.rows[3].quantity = 0;
  EXPECT_EQ(query_preparation_row_state(h.s(), "nest:1").kind, 3);
  EXPECT_EQ(query_preparation_row_state(h.s(), "nestfile:1:file:2").kind, 2);
  const ProductGuiPreparationRowState file = query_preparation_row_state(h.s(), "file:4");
  EXPECT_EQ(file.kind, 1);
  EXPECT_EQ(file.quantity, 1);
  EXPECT_EQ(query_preparation_row_state(h.s(), "odd:5").kind, 1);
  const ProductGuiPreparationRowState none = query_preparation_row_state(h.s(), "gone");
  EXPECT_FALSE(none.exists);
  EXPECT_EQ(none.kind, 0);
  EXPECT_EQ(none.quantity, 1);
}

TEST(RowAiAndCropState, TaskSessionAcceptsOneTaskPerRow) {
  ProductGuiAiUpscalePreviewTaskSession<int> session;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::promise<int> running;
  EXPECT_FALSE(session.start("", 1, flag, running.get_future()));
  std::promise<int> first;
  EXPECT_FALSE(session.start("file:1", 1, nullptr, first.get_future()));
  EXPECT_FALSE(session.start("file:1", 1, flag, std::future<int>{}));
  std::promise<int> accepted;
  EXPECT_TRUE(session.start("file:1", 2, flag, accepted.get_future()));
  std::promise<int> second;
  EXPECT_FALSE(session.start("file:1", 3, flag, second.get_future()));
  EXPECT_EQ(session.tasks().at("file:1").revision, 2u);
  EXPECT_FALSE(session.erase_if_ready("file:1"));  // still running
  accepted.set_value(7);
  EXPECT_TRUE(session.erase_if_ready("file:1"));
  EXPECT_FALSE(session.contains("file:1"));
}

TEST(RowAiAndCropState, CropQueueAndStore) {
  ProductGuiProcessedEffectCropPendingQueueSession queue;
  EXPECT_FALSE(queue.enqueue(""));
  EXPECT_TRUE(queue.enqueue("a"));
  EXPECT_FALSE(queue.enqueue("a"));
  EXPECT_TRUE(queue.enqueue("b"));
  EXPECT_EQ(queue.take_next(), std::optional<std::string>("a"));
  EXPECT_TRUE(queue.enqueue("a"));
  queue.remove("b");
  EXPECT_EQ(queue.take_next(), std::optional<std::string>("a"));
  EXPECT_FALSE(queue.take_next().has_value());
  EXPECT_FALSE((ProductGuiSessionCrop{0, 0, 10, 10, 0, 20}).usable());

  test::WorkspaceHarness h;
  h.s().workspace.crops.crops["file:1"] = ProductGuiSessionCrop{1, 2, 3, 4, 5, 6};
  h.s().workspace.crops.ready.insert("file:1");
  h.s().workspace.crops.errors["file:1"] = "old";
  h.s().workspace.crop_queue.enqueue("file:1");
  forget_processed_effect_crop_for_row(h.s(), "file:1");
  EXPECT_FALSE(h.s().workspace.crops.crop("file:1").has_value());
  EXPECT_TRUE(h.s().workspace.crops.ready.empty() && h.s().workspace.crops.errors.empty());
  EXPECT_FALSE(h.s().workspace.crop_queue.contains("file:1"));
  EXPECT_TRUE(preview_ai_state_for_row_const(h.s(), "file:1").output_path.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime
