#include "runtime/workspace/row_removal.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/workspace/deferred_source_removals.h"
#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using test::ids_of;
using test::make_row;


class RowRemoval : public ::testing::Test {
 protected:
  RowRemoval() {
    s().workspace.rows = {make_row("nest:1", "nest"), make_row("nestfile:1:file:5", "nest_file", "nest:1"),
                          make_row("nestfile:1:file:6", "nest_file", "nest:1"), make_row("nest:2", "nest"),
                          make_row("nestfile:2:file:7", "nest_file", "nest:2"), make_row("file:3", "file"),
                          make_row("file:4", "file")};
    refresh_nest_row_counts(s());
  }
  ProductQtRuntimeService& s() { return harness.s(); }

  test::WorkspaceHarness harness;
};

TEST_F(RowRemoval, NothingToRemoveChangesNothing) {
  s().workspace.rows[0].copies_text = "stale";
  for (const std::vector<std::string>& ids : {std::vector<std::string>{}, {"", ""}, {"file:99"}}) {
    remove_preparation_rows(s(), ids, "manual remove", true);
    EXPECT_EQ(s().workspace.rows.size(), 7u);
    EXPECT_EQ(s().workspace.rows[0].copies_text, "stale") << "no caption refresh without a removal";
  }
}

// A nest takes its files along; a nest whose last file goes goes too; a
// nest that keeps one file says so.
TEST_F(RowRemoval, NestsTakeTheirFilesAndEmptiedNestsGo) {
  remove_preparation_rows(s(), {"nestfile:1:file:6", "nestfile:2:file:7"}, "manual remove", true);
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:1", "nestfile:1:file:5", "file:3", "file:4"}));
  EXPECT_EQ(s().workspace.rows[0].copies_text, "1 file");
  remove_preparation_row(s(), "nest:1", "manual remove", true);
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"file:3", "file:4"}));
}

TEST_F(RowRemoval, NestCaptionsFallBackToBox) {
  s().state.settings_bridge.nest_mode.clear();
  s().workspace.rows[3].nest_mode.clear();
  s().workspace.rows[3].quantity = 4;
  remove_preparation_row(s(), "file:4", "manual remove", false);
  const dtf::qtui::PreparationRow& nest = s().workspace.rows[3];
  EXPECT_EQ(nest.nest_mode, "box");
  EXPECT_EQ(nest.subtitle, "box");
  EXPECT_EQ(nest.quantity, 0);
  EXPECT_EQ(nest.copies_text, "1 file");
  EXPECT_EQ(s().workspace.rows[0].copies_text, "2 files");
}

// Every per-row record of a removed row is forgotten, those of the others
// stay; single ids naming removed rows are emptied.
TEST_F(RowRemoval, ForgetsEveryPerRowRecord) {
  ProductQtRuntimeService& service = s();
  for (const std::string id : {"nestfile:1:file:5", "file:3"}) {
    service.workspace.overrides.set_size_override(id, {2.0, 3.0});
    service.workspace.file_previews.metadata_or_default(id).path = "/art/" + id + ".png";
    service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, id, true);
    service.workspace.effect_states[id] = {};
    service.workspace.ai_states[id].active = true;
    service.workspace.crops.pending.insert(id);
    service.workspace.crop_queue.enqueue(id);
    service.state.selection.preparation_ids.insert(id);
    RuntimeFilePreviewTaskSession::Request request;
    request.row_id = id;
    service.workspace.file_preview_tasks.requests.push_back(request);
  }
  service.state.selection.nest_id = "nest:1";
  service.state.selection.nest_file_id = "nestfile:2:file:7";
  service.state.selection.single_copy_edit_id = "nestfile:1:file:5";
  remove_preparation_rows(service, {"nest:1"}, "manual remove", true);

  const std::string gone = "nestfile:1:file:5";
  EXPECT_EQ(service.workspace.overrides.size_override(gone), nullptr);
  EXPECT_EQ(service.workspace.file_previews.metadata(gone), nullptr);
  EXPECT_FALSE(service.workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, gone));
  EXPECT_EQ(service.workspace.effect_states.count(gone), 0u);
  EXPECT_EQ(service.workspace.ai_states.count(gone), 0u);
  EXPECT_EQ(service.workspace.crops.pending.count(gone), 0u);
  EXPECT_FALSE(service.workspace.crop_queue.contains(gone));
  EXPECT_EQ(service.state.selection.preparation_ids, std::set<std::string>{"file:3"});
  ASSERT_EQ(service.workspace.file_preview_tasks.requests.size(), 1u);
  EXPECT_EQ(service.workspace.file_preview_tasks.requests.front().row_id, "file:3");
  EXPECT_NE(service.workspace.overrides.size_override("file:3"), nullptr);
  EXPECT_TRUE(service.workspace.crop_queue.contains("file:3"));
  EXPECT_TRUE(service.state.selection.nest_id.empty());
  EXPECT_TRUE(service.state.selection.single_copy_edit_id.empty());
  EXPECT_EQ(service.state.selection.nest_file_id, "nestfile:2:file:7");
}

class RowRemovalCaches : public RowRemoval {
 protected:
  void SetUp() override {
    const std::string folder = harness.homes.working_folder().string();
    fs::create_directories(folder);
    configure_working_folder_for_session(folder);
    std::string error;
    cache = prepare_working_folder_area(folder, WorkingFolderArea::ProcessedPreviewCache, &error);
    ASSERT_FALSE(cache.empty()) << error;
  }
  void TearDown() override { configure_working_folder_for_session(""); }
  std::string cache_file(const std::string& name) {
    const fs::path path = cache / name;
    testing::write_file(path, "png");
    return path.string();
  }

  fs::path cache;
};

// A cache file shared with a remaining row stays; one owned only by the
// removed row goes.
TEST_F(RowRemovalCaches, FilesOwnedByRemainingRowsStay) {
  const std::string own = cache_file("own.png");
  const std::string shared = cache_file("shared.png");
  remember_runtime_disk_cache_path(s(), "file:3", own);
  remember_runtime_disk_cache_path(s(), "file:3", shared);
  remember_runtime_disk_cache_path(s(), "file:4", shared);
  remove_preparation_row(s(), "file:3", "manual remove", true);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(shared));
}

// A row a queued or running RIP job reads keeps its processed source until
// the job has ended, although the row itself leaves the list at once; the
// files of a nest's job stay with it the same way.
TEST_F(RowRemovalCaches, FilesOfRowsARipJobHoldsWaitForTheJob) {
  const std::string loose = cache_file("loose.png");
  const std::string nested = cache_file("nested.png");
  remember_runtime_disk_cache_path(s(), "file:3", loose);
  remember_runtime_disk_cache_path(s(), "nestfile:2:file:7", nested);
  s().rip.active_sources.row_ids() = {"file:3", "nest:2"};
  remove_preparation_rows(s(), {"file:3", "nest:2"}, "manual remove", true);
  EXPECT_EQ(ids_of(s()), (std::vector<std::string>{"nest:1", "nestfile:1:file:5", "nestfile:1:file:6", "file:4"}));
  EXPECT_TRUE(fs::exists(loose));
  EXPECT_TRUE(fs::exists(nested));

  apply_deferred_runtime_source_removals(s());
  EXPECT_TRUE(fs::exists(loose)) << "the jobs still run";
  s().rip.active_sources.row_ids() = {"nest:2"};
  apply_deferred_runtime_source_removals(s());
  EXPECT_FALSE(fs::exists(loose));
  EXPECT_TRUE(fs::exists(nested));
  s().rip.active_sources.row_ids().clear();
  apply_deferred_runtime_source_removals(s());
  EXPECT_FALSE(fs::exists(nested));
  EXPECT_TRUE(s().workspace.rip_held_removed_rows.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime
