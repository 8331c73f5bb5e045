#include "runtime/workspace/row_id_transfer.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::PreparationNestMoveIdChange;
using Kind = ProductGuiPreviewEffectKind;

class RowStateTransfer : public ::testing::Test {
 protected:
  ProductQtRuntimeService& s() { return harness.s(); }
  WorkspaceState& w() { return harness.s().workspace; }

  test::WorkspaceHarness harness;
};

TEST_F(RowStateTransfer, PairsWithoutARealChangeTouchNothing) {
  w().overrides.set_size_override("file:7", {1.0, 2.0});
  s().state.selection.single_copy_edit_id = "file:7";
  transfer_runtime_row_state_ids(s(), {{"file:7", "file:7"}, {"", "file:8"}, {"file:7", ""}});
  transfer_runtime_row_state_id(s(), "file:7", "");
  EXPECT_NE(w().overrides.size_override("file:7"), nullptr);
  EXPECT_EQ(s().state.selection.single_copy_edit_id, "file:7");
}

// A loose file moved into a nest keeps its size, metadata, effects, crops,
// AI state, cache files and single-copy editing under the new id; the old
// id keeps nothing; the selection is the caller's business.
TEST_F(RowStateTransfer, EveryStoreFollowsTheRow) {
  const std::string old_id = "file:7";
  const std::string new_id = "nestfile:3:file:7";
  w().overrides.set_size_override(old_id, {2.0, 3.0});
  w().file_previews.metadata_or_default(old_id).path = "/art/a.png";
  w().effect_states[old_id].halftone_setting_enabled = true;
  w().effect_activation.set(Kind::halftone, old_id, true);
  w().effect_activation.set(Kind::knockout, new_id, true);
  w().crops.crops[old_id] = {1, 2, 3, 4, 10, 10};
  w().crops.ready.insert(old_id);
  w().crops.errors[old_id] = "late";
  w().crop_queue.enqueue("file:1");
  w().crop_queue.enqueue(old_id);
  w().ai_states[old_id].active = true;
  s().rip.disk_cache_ownership.remember(old_id, "/c/a.png");
  s().rip.disk_cache_ownership.remember(old_id, "/c/b.png");
  s().rip.disk_cache_ownership.remember(new_id, "/c/b.png");
  s().rip.disk_cache_ownership.remember(new_id, "/c/c.png");
  s().hotfolder.session.app_state().deferred_file_removals[old_id] = {};
  s().state.selection.single_copy_edit_id = old_id;
  s().state.selection.preparation_ids = {old_id};

  transfer_runtime_row_state_ids(s(), {{old_id, "nestfile:9:file:7"}, {old_id, new_id}});

  ASSERT_NE(w().overrides.size_override(new_id), nullptr);
  EXPECT_EQ(*w().overrides.size_override(new_id), std::make_pair(2.0, 3.0));
  EXPECT_EQ(w().overrides.size_override(old_id), nullptr);
  ASSERT_NE(w().file_previews.metadata(new_id), nullptr);
  EXPECT_EQ(w().file_previews.metadata(new_id)->path, "/art/a.png");
  EXPECT_EQ(w().file_previews.metadata(old_id), nullptr);
  EXPECT_TRUE(w().effect_states.at(new_id).halftone_setting_enabled);
  EXPECT_EQ(w().effect_states.count(old_id), 0u);
  EXPECT_TRUE(w().effect_activation.active(Kind::halftone, new_id));
  EXPECT_TRUE(w().effect_activation.active(Kind::knockout, new_id));
  EXPECT_FALSE(w().effect_activation.active(Kind::halftone, old_id));
  EXPECT_EQ(w().crops.crop(new_id), (ProductGuiSessionCrop{1, 2, 3, 4, 10, 10}));
  EXPECT_EQ(w().crops.ready, std::set<std::string>{new_id});
  EXPECT_EQ(w().crops.errors.at(new_id), "late");
  EXPECT_EQ(w().crop_queue.take_next(), "file:1");
  EXPECT_EQ(w().crop_queue.take_next(), new_id);
  EXPECT_TRUE(w().ai_states.at(new_id).active);
  EXPECT_EQ(s().rip.disk_cache_ownership.rows().count(old_id), 0u);
  EXPECT_EQ(s().rip.disk_cache_ownership.rows().at(new_id), (std::set<std::string>{"/c/a.png", "/c/b.png", "/c/c.png"}));
  EXPECT_EQ(s().hotfolder.session.app_state().deferred_file_removals.count(new_id), 1u);
  EXPECT_EQ(s().state.selection.single_copy_edit_id, new_id);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{old_id});
  EXPECT_EQ(w().overrides.size_override("nestfile:9:file:7"), nullptr) << "the later change of an id wins";
}

TEST_F(RowStateTransfer, SizeOverrideOfTheNewIdYieldsOnlyToARealOne) {
  w().overrides.set_size_override("b", {5.0, 5.0});
  EXPECT_FALSE(w().overrides.transfer_size_override("a", "b"));
  EXPECT_EQ(*w().overrides.size_override("b"), std::make_pair(5.0, 5.0));
  w().overrides.set_size_override("a", {1.0, 1.0});
  EXPECT_TRUE(w().overrides.transfer_size_override("a", "b"));
  EXPECT_EQ(*w().overrides.size_override("b"), std::make_pair(1.0, 1.0));
  EXPECT_EQ(w().overrides.size_override("a"), nullptr);
}

// Queued previews are renamed in place and keep their order among the
// priority requests, which stay in front.
TEST_F(RowStateTransfer, QueuedFilePreviewsFollowTheirRows) {
  auto& session = w().file_preview_tasks;
  for (const std::string id : {"file:1", "file:7", "file:2"}) {
    RuntimeFilePreviewTaskSession::Request request;
    request.row_id = id;
    session.requests.push_back(request);
  }
  w().file_preview_priority_ids = {"file:7", "file:2"};
  RuntimeFilePreviewTaskSession::Task task;
  task.row_id = "file:7";
  session.tasks.emplace("file:7", std::move(task));
  transfer_runtime_row_state_id(s(), "file:7", "nestfile:3:file:7");
  std::vector<std::string> order;
  for (const auto& request : session.requests) order.push_back(request.row_id);
  EXPECT_EQ(order, (std::vector<std::string>{"nestfile:3:file:7", "file:2", "file:1"}));
  ASSERT_EQ(session.tasks.count("nestfile:3:file:7"), 1u);
  EXPECT_EQ(session.tasks.at("nestfile:3:file:7").row_id, "nestfile:3:file:7");
  EXPECT_EQ(w().file_preview_priority_ids.count("nestfile:3:file:7"), 1u);
}

TEST_F(RowStateTransfer, SingleRowFormsOfTheCropStoresMatchTheTransfer) {
  ProductGuiProcessedEffectCropStore<ProductGuiSessionCrop> crops;
  crops.crops["a"] = {0, 0, 1, 1, 2, 2};
  crops.pending.insert("a");
  crops.errors["b"] = "kept";
  crops.transfer_row("a", "b");
  EXPECT_EQ(crops.crops.count("a"), 0u);
  EXPECT_TRUE(crops.crop("b").has_value());
  EXPECT_EQ(crops.pending, std::set<std::string>{"b"});
  EXPECT_EQ(crops.errors.at("b"), "kept");
  ProductGuiProcessedEffectCropPendingQueueSession queue;
  queue.enqueue("a");
  queue.transfer_row("a", "");
  EXPECT_TRUE(queue.contains("a"));
  queue.transfer_row("a", "b");
  EXPECT_TRUE(queue.contains("b"));
  EXPECT_EQ(queue.take_next(), "b");
}

}  // namespace
}  // namespace dtf::gui::runtime
