// Which image of a row the RIP reads, and the checks a row passes first:
// metadata, Auto Crop of processed pixels, sources present and unchanged.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "runtime/rip/row_rip_sources.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/workspace/preparation_rows.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Kind = ProductGuiPreviewEffectKind;

class RowRipSources : public ::testing::Test {
 public:  // the table's arrangements reach in
  void SetUp() override {
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    fs::create_directories(homes.root() / "art");
    path = (homes.root() / "art" / "a.png").string();
    dtf::testing::write_file(path, "png");
    dtf::qtui::PreparationRow row;
    row.id = "file:1";
    row.kind = "file";
    row.title = "A";
    row.subtitle = path;
    service->workspace.rows.push_back(row);
    RuntimeFilePreviewMeta meta;
    meta.path = path;
    meta.valid = true;
    meta.has_alpha = true;
    meta.active_crop = {1, 2, 3, 4};
    service->workspace.file_previews.set_metadata("file:1", meta);
  }

  const dtf::qtui::PreparationRow& row() { return *find_preparation_row_const(*service, "file:1"); }
  RuntimeFilePreviewMeta& meta() { return *service->workspace.file_previews.metadata("file:1"); }
  RuntimeRipSourceSelection resolve() { return resolve_runtime_rip_source_for_row(*service, row(), &meta()); }

  dtf::testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::string path;
};

TEST_F(RowRipSources, TheRipReadsTheOriginalUnlessSomethingReplacesIt) {
  RuntimeRipSourceSelection plain = resolve();
  EXPECT_EQ(plain.path, path);
  EXPECT_EQ(plain.crop, (SourceCropRect{1, 2, 3, 4}));
  EXPECT_TRUE(plain.error.empty());

  meta().path.clear();
  EXPECT_EQ(resolve().path, path) << "the subtitle holds the source";
  service->workspace.rows[0].subtitle.clear();
  EXPECT_EQ(resolve().error, "Selected RIP item has no source path.");
}

TEST_F(RowRipSources, RefusalsNameWhatIsMissing) {
  struct Case {
    const char* name;
    std::function<void(RowRipSources&)> arrange;
    const char* error_start;
  };
  const Case cases[] = {
      {"white channels with halftone",
       [](RowRipSources& t) {
         t.meta().white_or_extra_channels = true;
         t.service->workspace.effect_activation.set(Kind::halftone, "file:1", true);
       },
       "The selected effects or AI result for '"},
      {"AI still running",
       [](RowRipSources& t) {
         t.service->workspace.ai_states["file:1"].active = true;
         t.service->workspace.ai_states["file:1"].pending = true;
       },
       "AI upscaling is still running"},
      {"AI output gone",
       [](RowRipSources& t) {
         t.service->workspace.ai_states["file:1"].active = true;
         t.service->workspace.ai_states["file:1"].output_path = "/nowhere/up.png";
       },
       "The AI-upscaled image is unavailable."},
      {"processed image not made yet",
       [](RowRipSources& t) { t.service->workspace.effect_activation.set(Kind::background_removal, "file:1", true); },
       "The processed image is not ready for printing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange(*this);
    const RuntimeRipSourceSelection selection = resolve();
    EXPECT_EQ(selection.error.rfind(c.error_start, 0), 0u) << selection.error;
  }
}

TEST_F(RowRipSources, AnAiOutputOnDiskIsRead) {
  const std::string up = (homes.root() / "art" / "up.png").string();
  dtf::testing::write_file(up, "big");
  service->workspace.ai_states["file:1"].active = true;
  service->workspace.ai_states["file:1"].output_path = up;
  const RuntimeRipSourceSelection selection = resolve();
  EXPECT_EQ(selection.path, up);
  EXPECT_TRUE(selection.ai_upscaled);
}

TEST_F(RowRipSources, SourceChecksBeforeRip) {
  std::string message;
  std::string code;
  EXPECT_TRUE(validate_runtime_rip_sources_for_row(*service, row(), message, code)) << message;

  service->workspace.effect_states["file:1"].restore_review_reason = "Review me.";
  EXPECT_FALSE(validate_runtime_rip_sources_for_row(*service, row(), message, code));
  EXPECT_EQ(code, "product_gui_runtime.workspace_review_required");
  EXPECT_EQ(message, "A: Review me.");
  service->workspace.effect_states.erase("file:1");

  fs::remove(path);
  EXPECT_FALSE(validate_runtime_rip_sources_for_row(*service, row(), message, code));
  EXPECT_EQ(code, "product_gui_runtime.workspace_source_unavailable");
  dtf::testing::write_file(path, "png");

  service->workspace.file_previews.erase("file:1");
  EXPECT_FALSE(validate_runtime_rip_sources_for_row(*service, row(), message, code));
  EXPECT_EQ(code, "product_gui_runtime.rip_source_guard_entry_missing");
  EXPECT_EQ(message, "RIP source entry is missing: A");
}

TEST_F(RowRipSources, AutoCropOfProcessedPixelsMustBeFinished) {
  service->workspace.effect_activation.set(Kind::halftone, "file:1", true);
  service->workspace.effect_states["file:1"].crop_setting_enabled = true;
  std::string error;
  EXPECT_FALSE(validate_processed_effect_crops_ready_for_rip_row(*service, row(), error, {}));
  EXPECT_EQ(error, "A: Auto Crop is still preparing processed pixels. Wait for the preview to finish.");
  EXPECT_TRUE(validate_processed_effect_crops_ready_for_rip_row(*service, row(), error, {"file:1"}))
      << "a bypassed row does not wait";

  mark_processed_effect_crop_error(*service, "file:1", "");
  mark_processed_effect_crop_error(*service, "file:1", "");
  const std::string log = service->state.recent_log_text();
  EXPECT_EQ(log.find("[WARN] Auto Crop could not analyze processed pixels."),
            log.rfind("[WARN] Auto Crop could not analyze processed pixels."))
      << "the same error is told once";

  RuntimeProcessedCropAnalysisResult whole;
  whole.ok = true;
  whole.crop = {0, 0, 40, 30};
  whole.processed_width = 40;
  whole.processed_height = 30;
  EXPECT_TRUE(complete_processed_effect_crop_from_result(*service, "file:1", whole));
  EXPECT_FALSE(row().crop_margin_detected) << "a crop of the whole image crops nothing";
  EXPECT_TRUE(validate_processed_effect_crops_ready_for_rip_row(*service, row(), error, {})) << error;
}

}  // namespace
}  // namespace dtf::gui::runtime
