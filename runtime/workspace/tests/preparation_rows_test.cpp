#include "runtime/workspace/preparation_rows.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::make_row;
using test::WorkspaceHarness;

TEST(PreparationRowPolicy, CopiesCaptionAndSingleCopyEditing) {
  dtf::qtui::PreparationRow row = make_row("file:1", "file");
  row.quantity = 1;
  dtf::gui::refresh_runtime_row_policy(row);
  EXPECT_EQ(row.copies_text, "1 copy");
  row.quantity = 150;
  row.edit_single_copy_active = true;
  dtf::gui::refresh_runtime_row_policy(row);
  EXPECT_EQ(row.copies_text, "150 copies");
  EXPECT_TRUE(row.can_edit_single_copy);
  EXPECT_TRUE(row.edit_single_copy_active);  // kept while there are copies to edit
  EXPECT_TRUE(dtf::gui::runtime_row_can_edit_single_copy(row));
  row.quantity = 1;
  dtf::gui::refresh_runtime_row_policy(row);
  EXPECT_FALSE(row.can_edit_single_copy);
  EXPECT_FALSE(row.edit_single_copy_active);
  row.quantity = 0;
  dtf::gui::refresh_runtime_row_policy(row);
  EXPECT_EQ(row.copies_text, "1 copy");  // left as it was

  dtf::qtui::PreparationRow nested = make_row("nestfile:2:file:3", "nest_file", "nest:2");
  nested.quantity = 5;
  nested.unplaced_count = 2;
  nested.edit_single_copy_active = true;
  dtf::gui::refresh_runtime_row_policy(nested);
  EXPECT_FALSE(nested.can_edit_single_copy || nested.edit_single_copy_active);
  EXPECT_EQ(nested.unplaced_count, 2);

  dtf::qtui::PreparationRow odd = make_row("file:4", "File");  // not a spelling of "file"
  odd.quantity = 3;
  dtf::gui::refresh_runtime_row_policy(odd);
  EXPECT_FALSE(odd.can_edit_single_copy);
}

TEST(PreparationRowOrder, NestsComeFirstStably) {
  std::vector<dtf::qtui::PreparationRow> rows = {make_row("file:1", "file"), make_row("nest:2", "nest"),
                                                 make_row("nestfile:2:file:3", "nest_file", "nest:2"),
                                                 make_row("file:4", "file")};
  EXPECT_TRUE(dtf::qtui::normalize_preparation_rows_nests_first(rows));
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"nest:2", "nestfile:2:file:3", "file:1", "file:4"}));
  EXPECT_FALSE(dtf::qtui::normalize_preparation_rows_nests_first(rows));

  std::vector<dtf::qtui::PreparationRow> files = {make_row("file:1", "file"), make_row("file:2", "file")};
  EXPECT_FALSE(dtf::qtui::normalize_preparation_rows_nests_first(files));
  std::vector<dtf::qtui::PreparationRow> odd = {make_row("file:1", "file"), make_row("nest:2", "nest ")};
  EXPECT_FALSE(dtf::qtui::normalize_preparation_rows_nests_first(odd));  // "nest " is no nest
}

TEST(PreparationRowIds, ListAndServiceFamiliesDifferOnAMismatch) {
  EXPECT_EQ(dtf::qtui::nest_key_from_row_id("nest:"), "");
  EXPECT_EQ(nest_key_from_row_id("nest:"), "");
  EXPECT_EQ(dtf::qtui::nest_key_from_row_id("file:7"), "");
  EXPECT_EQ(nest_key_from_row_id("file:7"), "file:7");
  EXPECT_EQ(nested_source_id_from_row_id("file:7", ""), "file:7");
  EXPECT_EQ(nested_source_id_from_row_id("nestfile:12:file:7", "nest:12"), "file:7");
  EXPECT_EQ(nested_source_id_from_row_id("nestfile:12:file:7", "nest:13"), "nestfile:12:file:7");
  EXPECT_EQ(dtf::qtui::nested_source_id(make_row("nestfile:12:file:7", "nest_file", "nest:12")), "file:7");
  EXPECT_EQ(dtf::qtui::nested_source_id(make_row("nestfile:12:file:7", "nest_file", "nest:13")), "");
}

TEST(PreviewImageValidity, NeedsPixelsForEveryRowAndAFullStride) {
  dtf::qtui::PreviewImage image;
  image.width = image.height = 10;
  image.stride = 40;
  image.pixels.resize(100);
  EXPECT_TRUE(image.valid());
  image.stride = 39;
  EXPECT_FALSE(image.valid());
  image.stride = 40;
  image.pixels.resize(99);
  EXPECT_FALSE(image.valid());
}

TEST(ImportedFileRows, TakeTheCounterTheCopiesRuleAndTheImportsNestMode) {
  WorkspaceHarness h;
  h.s().workspace.next_id = 7;
  h.s().config.settings.filename_copies.enabled = true;
  FileImportSpec spec{"/art/logo copies 3.png", 0, 1, "", {}};
  const std::string id = add_runtime_import_file_row(h.s(), spec);
  EXPECT_EQ(id, "file:7");
  EXPECT_EQ(h.s().workspace.next_id, 8u);
  const dtf::qtui::PreparationRow& row = h.s().workspace.rows.back();
  EXPECT_EQ(row.title, "logo copies 3.png");
  EXPECT_EQ(row.subtitle, "/art/logo copies 3.png");
  EXPECT_EQ(row.thumbnail_path, "/art/logo copies 3.png");
  EXPECT_EQ(row.size_text, "Loading...");
  EXPECT_EQ(row.nest_mode, "box");
  EXPECT_EQ(row.quantity, 3);
  EXPECT_EQ(row.copies_text, "3 copies");
  EXPECT_TRUE(row.can_edit_single_copy);

  // While an import applies, its own settings snapshot and nest mode rule.
  RipSettings snapshot = h.s().config.settings;
  snapshot.filename_copies.enabled = false;
  h.s().import.settings_snapshot = snapshot;
  h.s().import.nest_mode = "vector_grouped";
  h.s().import.applying = true;
  add_runtime_import_file_row(h.s(), FileImportSpec{"/art/logo copies 3.png", 1, 2, "logo copies 3.png p. 2/2", {}});
  EXPECT_EQ(h.s().workspace.rows.back().nest_mode, "vector_grouped");
  EXPECT_EQ(h.s().workspace.rows.back().quantity, 1);
  EXPECT_EQ(h.s().workspace.rows.back().title, "logo copies 3.png p. 2/2");
}

TEST(ImportedFileRows, IncompletePagesAddNothingAndSpendNoId) {
  WorkspaceHarness h;
  for (const FileImportSpec& spec : {FileImportSpec{"/a.pdf", 0, 0, "", {}}, FileImportSpec{"/a.pdf", 2, 2, "", {}}}) {
    try {
      add_runtime_import_file_row(h.s(), spec);
      ADD_FAILURE() << "accepted page " << spec.page_index << " of " << spec.page_count;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Import page metadata is incomplete; no row was added.");
    }
  }
  EXPECT_TRUE(h.s().workspace.rows.empty());
  EXPECT_EQ(h.s().workspace.next_id, 1u);
}

TEST(ImportedFileRows, TheImportsIdentityIsRecordedAndSurvivesProbes) {
  WorkspaceHarness h;
  FileImportSpec spec{"/art/a.png", 0, 1, "", {}};
  spec.source_identity.source_backed = true;
  spec.source_identity.native_source_version = "posix-v1:1:2:3";
  const std::string id = add_runtime_import_file_row(h.s(), spec);
  const RuntimeFilePreviewMeta* meta = h.s().workspace.file_previews.metadata(id);
  ASSERT_NE(meta, nullptr);
  EXPECT_TRUE(meta->has_source_identity);
  EXPECT_EQ(meta->path, "/art/a.png");
  RuntimeFilePreviewMeta probed;
  probed.valid = true;
  probed.source_identity.normalized_path = "/art/a.png";  // what a probe saw: no version
  h.s().workspace.file_previews.set_metadata(id, probed);
  EXPECT_TRUE(h.s().workspace.file_previews.metadata(id)->valid);
  EXPECT_EQ(h.s().workspace.file_previews.metadata(id)->source_identity.native_source_version, "posix-v1:1:2:3");
}

TEST(PreparationRows, FindAndMarkRipBinding) {
  WorkspaceHarness h;
  h.s().workspace.rows = {make_row("file:1", "file"), make_row("file:1", "file")};
  h.s().workspace.rows[1].title = "second";
  EXPECT_EQ(find_preparation_row_const(h.s(), "file:1"), &h.s().workspace.rows[0]);  // first match
  EXPECT_EQ(find_preparation_row(h.s(), "file:9"), nullptr);
  mark_preparation_row_active_rip(h.s(), "file:1", true);
  EXPECT_TRUE(h.s().rip.active_sources.contains("file:1"));
  mark_preparation_row_active_rip(h.s(), "file:1", false);
  EXPECT_FALSE(h.s().rip.active_sources.contains("file:1"));
  EXPECT_EQ(runtime_path_title(""), "Untitled");
  EXPECT_EQ(runtime_path_title("/in/dir/"), "");
  EXPECT_EQ(runtime_path_title("/in/a.png"), "a.png");
}

}  // namespace
}  // namespace dtf::gui::runtime
