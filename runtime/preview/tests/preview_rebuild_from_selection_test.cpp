// Which preview a preparation selection gets: none, a nesting preview built
// in the background, one single-file sheet, or an "unavailable" caption; and
// the removal of saved queue rows.
#include "runtime/preview/preview_rebuild_from_selection.h"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/rip/rip_job_coordinator.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

dtf::qtui::PreparationRow& add_row(PreviewHarness& h, const std::string& id, const std::string& kind,
                                   std::int32_t quantity = 1) {
  return h.add_row(id, kind, {}, quantity);
}

dtf::qtui::PreviewImage solid_image(std::int32_t w, std::int32_t h) {
  dtf::qtui::PreviewImage image;
  image.width = w;
  image.height = h;
  image.stride = 4 * w;
  image.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(static_cast<std::size_t>(w * h), 0xFF0000FFu);
  return image;
}

void select(ProductQtRuntimeService& s, std::set<std::string> ids, std::string nest = {}) {
  s.state.selection.replace_preparation(std::move(ids), std::move(nest), {}, false);
}

TEST(RebuildPreviewFromSelection, SelectionCases) {
  PreviewHarness h;
  ProductQtRuntimeService& s = *h.service;
  add_row(h, "nest:1", "nest");
  add_row(h, "file:copies", "file", 3);
  dtf::qtui::PreparationRow& single = h.add_file_row("file:one", h.homes.root().string() + "/one.png", 600, 300);
  single.thumbnail = solid_image(40, 20);
  single.thumbnail_width = 40;
  single.thumbnail_height = 20;
  h.add_file_row("file:zero", h.homes.root().string() + "/zero.png", 0, 0);
  RuntimeFilePreviewMeta zero = *h.meta("file:zero");
  zero.print_width_in = zero.print_height_in = 0.0f;
  s.workspace.file_previews.set_metadata("file:zero", zero);
  add_row(h, "odd:1", "mystery");

  struct Case {
    const char* name;
    std::set<std::string> ids;
    std::string nest;
    std::size_t sheets;
    std::string caption;
    bool nest_preview_pending;
  } cases[] = {
      {"none", {}, "", 0, "", false},
      {"nest", {"file:one", "nest:1"}, "", 0, "Title nest:1", true},
      {"file of three copies", {"file:copies"}, "", 0, "Title file:copies", true},
      {"single file", {"file:one"}, "", 1, "one.png  2.000 x 1.000 in", false},
      {"zero print size", {"file:zero"}, "", 0, "zero.png preview unavailable", false},
      {"other kind", {"odd:1"}, "", 0, "Title odd:1 preview unavailable", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select(s, c.ids, c.nest);
    rebuild_preview_from_selection(s);
    const ProductGuiPreviewCoordinator& coordinator = s.previews.coordinator;
    EXPECT_EQ(coordinator.sheets.size(), c.sheets);
    EXPECT_EQ(coordinator.caption, c.caption);
    EXPECT_EQ(s.previews.nesting.pending.pending() || !s.previews.nesting.deferred_row_id.empty(),
              c.nest_preview_pending);
  }

  // The same row edited as a single copy is shown as one sheet at once.
  s.state.selection.single_copy_edit_id = "file:copies";
  select(s, {"file:copies"});
  rebuild_preview_from_selection(s);
  ASSERT_EQ(s.previews.coordinator.sheets.size(), 1u);
  EXPECT_EQ(s.previews.coordinator.sheets.front().id, "file:copies:single");
  EXPECT_FALSE(s.previews.nesting.pending.pending());
  EXPECT_EQ(s.previews.coordinator.active_row_id, "file:copies");
}

TEST(RebuildPreviewFromSelection, SingleFileSheet) {
  PreviewHarness h;
  ProductQtRuntimeService& s = *h.service;
  dtf::qtui::PreparationRow& row = h.add_file_row("file:one", h.homes.root().string() + "/one.png", 600, 300);
  row.thumbnail = solid_image(40, 20);
  row.thumbnail_width = 40;
  row.thumbnail_height = 20;
  select(s, {"file:one"});
  rebuild_preview_from_selection(s);
  ASSERT_EQ(s.previews.coordinator.sheets.size(), 1u);
  const dtf::qtui::PreviewSheet sheet = s.previews.coordinator.sheets.front();

  // FNV-1a with the system's basis over the id, then the effect signature.
  std::uint64_t expected = 0x14650FB0739D0383ull;
  for (unsigned char byte : std::string("file:one")) expected = (expected ^ byte) * 0x100000001B3ull;
  expected = (expected ^ runtime_preview_effect_signature(s, "file:one")) * 0x100000001B3ull;
  EXPECT_EQ(sheet.content_signature, expected);

  EXPECT_EQ(sheet.source_anchor_key, "file:one");
  EXPECT_TRUE(sheet.source_anchor_mapping);
  EXPECT_FALSE(sheet.draw_item_frames);
  EXPECT_DOUBLE_EQ(sheet.width_in, 2.0);
  EXPECT_DOUBLE_EQ(sheet.height_in, 1.0);
  ASSERT_EQ(sheet.items.size(), 1u);
  const dtf::qtui::PreviewItem& item = sheet.items.front();
  EXPECT_EQ(item.id, "file:one");
  EXPECT_EQ(item.image_path, h.meta("file:one")->path);
  EXPECT_TRUE(item.smooth_preview_scaling);
  EXPECT_EQ(item.thumbnail_width_px, 40);
  EXPECT_TRUE(item.thumbnail_image.valid());
  EXPECT_EQ(s.previews.displayed_single_file_row_id, "file:one");
  EXPECT_EQ(s.previews.displayed_single_file_frames.count("file:one"), 1u);

  // Nothing changed: the same signature again.
  rebuild_preview_from_selection(s);
  EXPECT_EQ(s.previews.coordinator.sheets.front().content_signature, expected);
}

TEST(RebuildPreviewFromSelection, RemoveQueueRowTakesEveryEntryOfTheId) {
  PreviewHarness h;
  auto& rows = h.service->state.queue_rows;
  for (const char* id : {"a", "b", "a", "", "c"}) {
    ProductGuiQueueRowState row;
    row.id = id;
    rows.push_back(row);
  }
  EXPECT_FALSE(remove_runtime_queue_row(*h.service, ""));
  EXPECT_EQ(rows.size(), 5u);
  EXPECT_TRUE(remove_runtime_queue_row(*h.service, "a"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, "b");
  EXPECT_EQ(rows[1].id, "");
  EXPECT_EQ(rows[2].id, "c");
}

}  // namespace
}  // namespace dtf::gui::runtime
