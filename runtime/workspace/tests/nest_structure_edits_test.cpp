#include "runtime/workspace/nest_structure_edits.h"
#include "runtime/workspace/nest_edit_actions.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using test::ids_of;
using test::make_row;

class NestStructureEdits : public ::testing::Test {
 protected:
  NestStructureEdits() {
    dtf::qtui::PreparationRow poster = make_row("nest:3", "nest");
    poster.title = "Poster";
    poster.nest_mode = "vector";
    dtf::qtui::PreparationRow nested = make_row("nestfile:3:file:1", "nest_file", "nest:3");
    nested.nest_mode = "vector";
    s().workspace.rows = {poster, nested, make_row("nest:5", "nest"), make_row("nestfile:5:file:2", "nest_file", "nest:5"),
                          make_row("file:7", "file"), make_row("file:8", "file")};
  }
  ProductQtRuntimeService& s() { return harness.s(); }
  const dtf::qtui::PreparationRow& row(const std::string& id) {
    return *find_preparation_row_const(s(), id);
  }
  HotFolderAutoRipIntent intent(std::int32_t kind, std::string id) {
    HotFolderAutoRipIntent made;
    made.kind = kind;
    made.id = std::move(id);
    return made;
  }

  test::WorkspaceHarness harness;
};

// The loose file joins the nest behind its files, keeps its size under the
// new id, leaves its own job settings behind, and its queued auto-RIP now
// rips the nest (merged with one already queued for it).
TEST_F(NestStructureEdits, MovingALooseFileIntoANest) {
  s().workspace.overrides.set_size_override("file:7", {2.0, 2.0});
  s().workspace.overrides.set_job_override("file:7", JobSettingsOverride{});
  HotFolderAppRuntimeState& hot = s().hotfolder.session.app_state();
  hot.pending_intents = {intent(0, "file:7"), intent(HotFolderAutoRipIntent::kNest, "nest:3"), intent(0, "file:8")};
  hot.unresolved_intents.push_back({HotFolderRuntimeIntentKind::loose_file, "file:7", {}, 0});

  const CommandResult result = move_preparation_items(s(), {"file:7"}, "nest:3");
  EXPECT_EQ(result.code, "product_gui_runtime.move_preparation");
  EXPECT_EQ(result.message, "Moved 1 file(s) to nest: Poster");
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:3", "nestfile:3:file:1", "nestfile:3:file:7", "nest:5",
                                                   "nestfile:5:file:2", "file:8"}));
  EXPECT_NE(s().workspace.overrides.size_override("nestfile:3:file:7"), nullptr);
  EXPECT_EQ(s().workspace.overrides.job_override("file:7"), nullptr);
  EXPECT_EQ(s().workspace.overrides.job_override("nestfile:3:file:7"), nullptr);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"nest:3"});
  EXPECT_EQ(s().state.selection.nest_id, "nest:3");
  ASSERT_EQ(hot.pending_intents.size(), 2u);
  EXPECT_EQ(HotFolderAppRuntimeState::intent_key(hot.pending_intents[0]), "N:nest:3");
  EXPECT_EQ(HotFolderAppRuntimeState::intent_key(hot.pending_intents[1]), "F:file:8");
  EXPECT_TRUE(hot.unresolved_intents.empty());
  EXPECT_EQ(row("nest:3").copies_text, "2 files");
}

TEST_F(NestStructureEdits, MovingTheOnlyFileOfANestRemovesThatNestEverywhere) {
  s().workspace.overrides.set_size_override("nest:5", {1.0, 1.0});
  s().workspace.effect_states["nest:5"] = {};
  EXPECT_EQ(move_preparation_items(s(), {"nestfile:5:file:2"}, "nest:3").status, dtf::qtui::kCommandOk);
  EXPECT_EQ(find_preparation_row_const(s(), "nest:5"), nullptr);
  EXPECT_NE(find_preparation_row_const(s(), "nestfile:3:file:2"), nullptr);
  EXPECT_EQ(s().workspace.overrides.size_override("nest:5"), nullptr);
  EXPECT_EQ(s().workspace.effect_states.count("nest:5"), 0u);
}

TEST_F(NestStructureEdits, MoveRefusalsChangeNothing) {
  const std::vector<dtf::qtui::PreparationRow> before = s().workspace.rows;
  EXPECT_EQ(move_preparation_items(s(), {}, "nest:3").code, "product_gui_runtime.move_empty");
  EXPECT_EQ(move_preparation_items(s(), {"file:99"}, "nest:3").message,
            "Cannot move preparation items: Selected preparation row is missing: file:99");
  const CommandResult nothing = move_preparation_items(s(), {"nestfile:3:file:1"}, "nest:3");
  EXPECT_EQ(nothing.code, "product_gui_runtime.move_preparation");
  EXPECT_TRUE(nothing.message.empty());
  // The source's nest, the target or the file itself in the RIP.
  for (const std::string busy : {"nest:5", "nest:3", "nestfile:5:file:2"}) {
    s().rip.active_sources.row_ids() = {busy};
    EXPECT_EQ(move_preparation_items(s(), {"nestfile:5:file:2"}, "nest:3").code, "product_gui_runtime.move_rip_active")
        << busy;
  }
  RuntimeRipJobRequest queued;
  queued.row_id = "file:7";
  s().rip.active_sources.row_ids().clear();
  s().rip.coordinator.guard_batch.push_back(queued);
  EXPECT_EQ(move_preparation_items(s(), {"file:7"}, "nest:3").code, "product_gui_runtime.move_rip_active");
  s().rip.coordinator.guard_batch.clear();
  EXPECT_EQ(ids_of(s()), ids_of(s()));
  ASSERT_EQ(s().workspace.rows.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(s().workspace.rows[i].id, before[i].id);
}

TEST_F(NestStructureEdits, MovingFilesOutOfNests) {
  s().workspace.rows.push_back(make_row("nestfile:3:file:9", "nest_file", "nest:3"));
  dtf::qtui::normalize_preparation_rows_nests_first(s().workspace.rows);
  CommandResult result = move_preparation_items(s(), {"nestfile:3:file:1", "nestfile:5:file:2"}, "");
  EXPECT_EQ(result.message, "Moved 2 file(s) out of nest.");
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:3", "nestfile:3:file:9", "file:7", "file:8", "file:1", "file:2"}));
  EXPECT_TRUE(row("file:1").nest_mode.empty());
  result = move_preparation_items(s(), {"nestfile:3:file:9"}, "");
  EXPECT_EQ(result.code, "product_gui_runtime.move_out_of_nest");
  EXPECT_TRUE(result.message.empty());
  EXPECT_EQ(s().state.status_text(), "Moved out of nest: nestfile:3:file:9");
  EXPECT_EQ(find_preparation_row_const(s(), "nest:3"), nullptr) << "its last file left";
  EXPECT_EQ(move_preparation_items(s(), {"file:7"}, "").code, "product_gui_runtime.move_no_target");
}

// A nest in the RIP queue keeps its files; the refusal is announced.
TEST_F(NestStructureEdits, StructureEditsWaitForTheRip) {
  s().rip.active_sources.row_ids() = {"nest:3"};
  const CommandResult result = remove_preparation_row_from_nest(s(), "nestfile:3:file:1");
  EXPECT_EQ(result.code, "product_gui_runtime.nest_structure_rip_active");
  EXPECT_EQ(result.message,
            "This nest is queued for RIP or being processed. Wait for the RIP job to finish or for its cancellation "
            "to complete, then change the nest.");
  EXPECT_NE(s().state.recent_log_text().find("[WARN] product_gui_runtime.nest_structure_rip_active: This nest"),
            std::string::npos);
  EXPECT_EQ(ungroup_nest_row(s(), "nest:3").code, "product_gui_runtime.nest_structure_rip_active");
  EXPECT_NE(find_preparation_row_const(s(), "nestfile:3:file:1"), nullptr);
  EXPECT_TRUE(preparation_structure_is_rip_bound(s(), {"nestfile:3:file:1"}));
  EXPECT_FALSE(preparation_structure_is_rip_bound(s(), {"nest:5", "file:7"}));
}

TEST_F(NestStructureEdits, UngroupingLeavesLooseFilesSelected) {
  s().workspace.rows.push_back(make_row("nestfile:3:file:9", "nest_file", "nest:3"));
  dtf::qtui::normalize_preparation_rows_nests_first(s().workspace.rows);
  s().workspace.effect_states["nestfile:3:file:9"].halftone_setting_enabled = true;
  const CommandResult result = ungroup_nest_row(s(), "nest:3");
  EXPECT_EQ(result.message, "Nest ungrouped.");
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:5", "nestfile:5:file:2", "file:7", "file:8", "file:1", "file:9"}));
  EXPECT_EQ(row("file:1").nest_mode, "vector") << "ungrouping keeps the mode";
  EXPECT_TRUE(s().workspace.effect_states.at("file:9").halftone_setting_enabled);
  EXPECT_EQ(s().state.selection.preparation_ids, (std::set<std::string>{"file:1", "file:9"}));
  EXPECT_EQ(ungroup_nest_row(s(), "file:7").code, "product_gui_runtime.ungroup_target_missing");
  EXPECT_EQ(remove_preparation_row_from_nest(s(), "file:7").code, "product_gui_runtime.nest_remove_target_missing");
}

// The nest header's edits, as the window sends them.
TEST_F(NestStructureEdits, HeaderEditsThroughThePlans) {
  const auto apply = [&](ProductGuiSideEffectOperation operation, std::string row_id, std::string action = {}) {
    ProductGuiSideEffectPlan plan;
    plan.operation = operation;
    plan.row_id = std::move(row_id);
    plan.action = std::move(action);
    return apply_nest_edit_side_effect(s(), plan, {});
  };
  using Op = ProductGuiSideEffectOperation;
  const bool expanded = row("nest:3").expanded;
  EXPECT_EQ(apply(Op::toggle_nest, "nest:3").code, "product_gui_runtime.nest_toggle");
  EXPECT_NE(row("nest:3").expanded, expanded);
  EXPECT_EQ(s().state.selection.preparation_ids, std::set<std::string>{"nest:3"});

  CommandResult result = apply(Op::set_nest_mode_vector_grouped, "nest:3");
  EXPECT_EQ(result.message, "Nest mode updated: Poster -> Grouped vector.");
  EXPECT_EQ(row("nest:3").nest_mode, "vector_grouped");
  EXPECT_EQ(row("nest:3").subtitle, "vector_grouped");

  result = apply(Op::rename_nest, "nest:3", "rename_nest:  Spring\tdrop ");
  EXPECT_EQ(result.code, "product_gui_runtime.nest_rename");
  EXPECT_EQ(result.message, "Nest renamed to: Spring drop");
  EXPECT_EQ(row("nest:3").title, "Spring drop");
  EXPECT_EQ(apply(Op::rename_nest, "nest:3", "rename_nest: \t\r\n").code, "product_gui_runtime.nest_rename_empty");
  EXPECT_EQ(row("nest:3").title, "Spring drop");
  EXPECT_EQ(apply(Op::rename_nest, "nest:3", "Autumn").message, "Nest renamed to: Autumn");
  EXPECT_EQ(apply(Op::rename_nest, "file:7", "x").code, "product_gui_runtime.side_effect_target_missing");

  EXPECT_EQ(apply(Op::ungroup_nest, "nest:5").code, "product_gui_runtime.ungroup_nest");
  ProductGuiSideEffectPlan move;
  move.operation = Op::move_preparation;
  move.row_ids = {"file:7"};
  move.target_id = "nest:3";
  EXPECT_EQ(apply_nest_edit_side_effect(s(), move, {}).code, "product_gui_runtime.move_preparation");
}

TEST(NestTitles, SanitizedToOneLine) {
  EXPECT_EQ(sanitize_runtime_nest_title("  Big\tNest\n"), "Big Nest");
  EXPECT_EQ(sanitize_runtime_nest_title("\t \r\n"), "");
}

}  // namespace
}  // namespace dtf::gui::runtime
