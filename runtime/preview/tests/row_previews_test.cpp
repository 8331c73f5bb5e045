// A row's detail and processed previews through the service: built off the
// GUI thread, collected by the snapshot poll, cached by key.
#include "runtime/preview/row_previews.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/preview_polls.h"
#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/workspace/preview_effect_stores.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

template <typename Done>
bool poll_until(ProductQtRuntimeService& service, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    poll_runtime_detail_previews(service);
    poll_runtime_processed_previews(service);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A finished authoritative source for the row, as the processed-source
// worker would have stored it, pointing at `file`.
void store_authoritative_source(ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                const std::string& file, std::uint32_t w, std::uint32_t h) {
  RuntimeAuthoritativeProcessedSource source;
  source.source_key =
      authoritative_processed_source_cache_key_for_row(service, row, preview_meta_for_row(service, row));
  source.cache_path = file;
  source.crop = {0, 0, w, h};
  source.processed_width = w;
  source.processed_height = h;
  source.written_to_disk = true;
  service.previews.processed.authoritative_sources[row.id] = source;
}

TEST(RowPreviews, DetailPreviewIsBuiltOnceAndThenServedFromTheCache) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 300, 200);
  h.add_file_row("file:1", path, 300, 200);
  ProductQtRuntimeService& s = *h.service;
  EXPECT_FALSE(detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_TRUE(s.previews.detail_tasks.contains("file:1"));
  EXPECT_TRUE(runtime_preview_work_active(s));
  EXPECT_FALSE(detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_EQ(s.previews.detail_tasks.size(), 1u);
  ASSERT_TRUE(poll_until(s, [&] { return !s.previews.detail_tasks.contains("file:1"); }));
  const dtf::qtui::PreviewImage image = detail_preview_for_row(s, h.row("file:1"), h.meta("file:1"));
  ASSERT_TRUE(image.valid());
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.active_pixels()[100 * 300 + 150], 0xFF0000FFu);  // opaque blue
  EXPECT_FALSE(s.previews.detail_tasks.contains("file:1"));
}

TEST(RowPreviews, WithoutEffectsTheProcessedSlotShowsThePlainImage) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 40, 30);
  dtf::qtui::PreparationRow& row = h.add_file_row("file:1", path, 40, 30);
  row.thumbnail.width = row.thumbnail.height = 2;
  row.thumbnail.stride = 8;
  row.thumbnail.pixels.assign(4, 0xFF00FF00u);
  ProductQtRuntimeService& s = *h.service;
  // Before the detail preview is ready: the thumbnail, remembered.
  EXPECT_EQ(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).width, 2);
  EXPECT_EQ(s.previews.processed.last_frames["file:1"].image.width, 2);
  ASSERT_TRUE(poll_until(s, [&] { return !s.previews.detail_tasks.contains("file:1"); }));
  EXPECT_EQ(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).width, 40);
  // A finished AI upscale wins.
  RuntimeAiUpscaleState& ai = s.workspace.ai_states["file:1"];
  ai.active = true;
  ai.preview.width = 160;
  ai.preview.height = 120;
  ai.preview.stride = 640;
  ai.preview.pixels.assign(160 * 120, 0xFF000000u);
  EXPECT_EQ(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).width, 160);
  EXPECT_TRUE(s.previews.processed.last_frames["file:1"].key.empty());
}

TEST(RowPreviews, ProcessedPreviewWaitsForItsSourceAndBuildsOncePerKey) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 40, 30);
  h.add_file_row("file:1", path, 40, 30);
  ProductQtRuntimeService& s = *h.service;
  s.workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, "file:1", true);
  ASSERT_TRUE(runtime_preview_effects_active_for_row(s, h.row("file:1")));

  // No authoritative source yet: nothing starts.
  EXPECT_FALSE(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_EQ(s.previews.processed_tasks.size(), 0u);

  const std::string processed = h.write_png("rip_source_1.png", 40, 30);
  store_authoritative_source(s, h.row("file:1"), processed, 40, 30);
  EXPECT_FALSE(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_FALSE(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_LE(s.previews.processed_tasks.size(), 1u);
  const std::string key = processed_detail_preview_cache_key_for_row(s, h.row("file:1"), h.meta("file:1"));
  ASSERT_TRUE(poll_until(s, [&] { return s.previews.processed.previews.count(key) != 0; }));
  s.workspace.crops.crops["file:1"] = ProductGuiSessionCrop{1, 1, 38, 28, 40, 30};
  const dtf::qtui::PreviewImage image = processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1"));
  ASSERT_TRUE(image.valid());
  EXPECT_EQ(image.width, 40);
  const RuntimeProcessedDetailPreviewFrame& frame = s.previews.processed.last_frames["file:1"];
  EXPECT_EQ(frame.key, key);
  EXPECT_TRUE(frame.has_crop);
  EXPECT_EQ(frame.crop.width, 38u);
}

TEST(RowPreviews, UnreadableProcessedSourceFailsOnceForItsKey) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 40, 30);
  h.add_file_row("file:1", path, 40, 30);
  ProductQtRuntimeService& s = *h.service;
  s.workspace.effect_activation.set(ProductGuiPreviewEffectKind::knockout, "file:1", true);
  const std::string broken = (h.homes.root() / "rip_source_2.png").string();
  testing::write_file(broken, "not a png at all");
  store_authoritative_source(s, h.row("file:1"), broken, 40, 30);
  const std::string key = processed_detail_preview_cache_key_for_row(s, h.row("file:1"), h.meta("file:1"));
  processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1"));
  ASSERT_TRUE(poll_until(s, [&] { return s.previews.processed.failures.count(key) != 0; }));
  EXPECT_FALSE(s.previews.processed.failures[key].message.empty());
  EXPECT_FALSE(processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1")).valid());
  EXPECT_EQ(s.previews.processed_tasks.size(), 0u);  // no retry for the same key

  // A changed setting is a new key and a new attempt.
  preview_effect_state_for_row(s, "file:1").image_processing.knockout_tolerance_pct = 20.0f;
  store_authoritative_source(s, h.row("file:1"), broken, 40, 30);
  processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1"));
  EXPECT_EQ(s.previews.processed_tasks.size(), 1u);
  s.previews.processed_tasks.clear();

  // A stopped pool is a start failure for the key.
  preview_effect_state_for_row(s, "file:1").image_processing.knockout_tolerance_pct = 30.0f;
  store_authoritative_source(s, h.row("file:1"), broken, 40, 30);
  s.workers.processed_previews->request_stop(true);
  const std::string stopped_key = processed_detail_preview_cache_key_for_row(s, h.row("file:1"), h.meta("file:1"));
  processed_detail_preview_for_row(s, h.row("file:1"), h.meta("file:1"));
  EXPECT_EQ(s.previews.processed.failures[stopped_key].message, "Processed preview could not start: ThreadPool stopped");
}

}  // namespace
}  // namespace dtf::gui::runtime
