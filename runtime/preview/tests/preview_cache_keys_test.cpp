// Preview cache keys change exactly when what the preview shows changes.
#include "runtime/preview/preview_cache_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "runtime/import/import_commands.h"
#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/size_overrides.h"

namespace dtf::gui::runtime {
namespace {

class PreviewCacheKeys : public ::testing::Test {
 protected:
  PreviewCacheKeys() {
    path = h.write_png("art.png", 40, 30);
    h.add_file_row("file:1", path, 40, 30);
  }
  std::string detail() { return detail_preview_cache_key_for_row(*h.service, h.row("file:1"), h.meta("file:1")); }
  std::string processed() {
    return processed_detail_preview_cache_key_for_row(*h.service, h.row("file:1"), h.meta("file:1"));
  }

  test::PreviewHarness h;
  std::string path;
};

TEST_F(PreviewCacheKeys, DetailKeyLines) {
  const std::string key = detail();
  EXPECT_EQ(key, "file:1\n" + path + "\n0\n" + runtime_archive_fingerprint(path) + "\n2048\n16000000\n8192");
  const std::string p = processed();
  EXPECT_EQ(p.rfind(key + "\nauthoritative-effect-view-v1\nprocessed_input:original\n" + path + "\n0\n", 0), 0u) << p;
  EXPECT_NE(p.find("\n40x30\n\nprocessed:"), std::string::npos) << p;

  // Two rows of one file differ by their first line; an empty metadata
  // path falls back to the row's own path.
  h.add_file_row("file:2", path, 40, 30);
  EXPECT_NE(detail_preview_cache_key_for_row(*h.service, h.row("file:2"), h.meta("file:2")), key);
  RuntimeFilePreviewMeta no_path = *h.meta("file:1");
  no_path.path.clear();
  EXPECT_EQ(detail_preview_cache_key_for_row(*h.service, h.row("file:1"), &no_path), key);
}

TEST_F(PreviewCacheKeys, EditsChangeExactlyTheKeysWhosePixelsChange) {
  struct Edit {
    const char* name;
    std::function<void()> apply;
    bool detail_changes;
    bool processed_changes;
  };
  ProductQtRuntimeService& s = *h.service;
  const std::vector<Edit> edits = {
      {"crop switched on",
       [&] {
         RuntimeFilePreviewMeta* meta = s.workspace.file_previews.metadata("file:1");
         meta->active_crop = {1, 1, 38, 28};
         meta->detected_crop = meta->active_crop;
       },
       false, false},
      {"print size",
       [&] {
         RuntimeFilePreviewMeta* meta = s.workspace.file_previews.metadata("file:1");
         meta->print_width_in = 5.0f;
         meta->print_height_in = 3.75f;
       },
       false, false},
      {"halftone switched on",
       [&] { s.workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, "file:1", true); }, false, true},
      {"halftone cell size",
       [&] { preview_effect_state_for_row(s, "file:1").image_processing.halftone_cell_px = 12.0f; }, false, true},
      {"background hint painted",
       [&] {
         ProductGuiSessionEffectState& state = preview_effect_state_for_row(s, "file:1");
         state.background_removal.hint_mask_width = 2;
         state.background_removal.hint_mask_height = 1;
         state.background_removal.hint_mask = {1, 0};
         ++state.background_hint_revision;
       },
       false, true},
      {"source rewritten",
       [&] {
         std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
       },
       true, true},
      {"another page",
       [&] { s.workspace.file_previews.metadata("file:1")->page_index = 1; }, true, true},
  };
  for (const Edit& edit : edits) {
    const std::string before_detail = detail();
    const std::string before_processed = processed();
    edit.apply();
    EXPECT_EQ(detail() != before_detail, edit.detail_changes) << edit.name;
    EXPECT_EQ(processed() != before_processed, edit.processed_changes) << edit.name;
    // Asking again without an edit gives the same keys.
    EXPECT_EQ(detail(), detail()) << edit.name;
    EXPECT_EQ(processed(), processed()) << edit.name;
  }
}

TEST_F(PreviewCacheKeys, AiInputMovesFromFallbackToReadySource) {
  ProductQtRuntimeService& s = *h.service;
  s.workspace.effect_activation.set(ProductGuiPreviewEffectKind::ai_upscale, "file:1", true);
  RuntimeAiUpscaleState& ai = s.workspace.ai_states["file:1"];
  ai.active = true;
  ai.pending = true;
  ai.revision = 3;
  ai.output_path = h.write_png("art_x4.png", 160, 120);
  const std::string loading =
      processed_preview_effect_input_signature_for_row(s, h.row("file:1"), h.meta("file:1"));
  EXPECT_EQ(loading.rfind("ai\ngeneration:3\noutput:" + ai.output_path + "\nloading:1\nvalid:0\nfallback-source\noriginal\n", 0),
            0u)
      << loading;

  ai.pending = false;
  ai.preview.width = 160;
  ai.preview.height = 120;
  ai.preview.stride = 640;
  ai.preview.pixels.assign(160 * 120, 0xFF0000FFu);
  const std::string ready = processed_preview_effect_input_signature_for_row(s, h.row("file:1"), h.meta("file:1"));
  std::uint64_t size = 0, written = 0;
  ASSERT_TRUE(runtime_file_disk_identity_for_cache(ai.output_path, size, written));
  EXPECT_EQ(ready, "ai\ngeneration:3\noutput:" + ai.output_path + "\nloading:0\nvalid:1\nready-source\n" +
                       std::to_string(size) + "\n" + std::to_string(written) + "\n160x120\n");
  std::filesystem::remove(ai.output_path);
  const std::string missing = processed_preview_effect_input_signature_for_row(s, h.row("file:1"), h.meta("file:1"));
  EXPECT_NE(missing.find("ready-source\nmissing\n160x120\n"), std::string::npos) << missing;
  std::uint64_t untouched = 77;
  EXPECT_FALSE(runtime_file_disk_identity_for_cache(ai.output_path, untouched, untouched));
  EXPECT_EQ(untouched, 77u);
}

TEST_F(PreviewCacheKeys, FailureTableIsBounded) {
  ProductGuiProcessedArtifactStore& store = h.service->previews.processed;
  record_runtime_processed_preview_failure(*h.service, "", "row", "x");
  record_runtime_processed_preview_failure(*h.service, "key", "", "x");
  EXPECT_TRUE(store.failures.empty());
  for (int i = 0; i < 64; ++i) record_runtime_processed_preview_failure(*h.service, "k" + std::to_string(i), "row", "");
  ASSERT_EQ(store.failures.size(), 64u);
  EXPECT_EQ(store.failures["k0"].message, "Processed preview failed.");
  record_runtime_processed_preview_failure(*h.service, "k5", "row", "again");
  EXPECT_EQ(store.failures.size(), 64u);
  EXPECT_EQ(store.failures["k5"].message, "again");
  record_runtime_processed_preview_failure(*h.service, "k64", "row", "new");
  ASSERT_EQ(store.failures.size(), 1u);
  EXPECT_EQ(store.failures.begin()->first, "k64");
}

}  // namespace
}  // namespace dtf::gui::runtime
