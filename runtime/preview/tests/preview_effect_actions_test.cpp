// Preview zoom, background and preview-effect settings and toggles.
#include "runtime/workspace/preview_effect_actions.h"

#include <gtest/gtest.h>

#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/workspace/preview_effect_stores.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

dtf::qtui::CommandResult run(ProductQtRuntimeService& s, ProductGuiSideEffectOperation op, const std::string& row,
                             const std::string& action = {}) {
  ProductGuiSideEffectPlan plan;
  plan.operation = op;
  plan.row_id = row;
  plan.action = action;
  return apply_preview_side_effect(s, plan, {});
}

class PreviewEffectActions : public ::testing::Test {
 protected:
  PreviewEffectActions() {
    h.add_file_row("file:1", h.write_png("art.png", 20, 10), 20, 10);
  }
  ProductGuiSessionEffectState& state() { return preview_effect_state_for_row(*h.service, "file:1"); }
  dtf::qtui::CommandResult settings(const std::string& action) {
    return run(*h.service, ProductGuiSideEffectOperation::preview_effect_settings, "file:1", action);
  }
  PreviewHarness h;
};

TEST_F(PreviewEffectActions, ZoomIsTheCanvasBusiness) {
  for (auto op : {ProductGuiSideEffectOperation::preview_zoom_in, ProductGuiSideEffectOperation::preview_zoom_out,
                  ProductGuiSideEffectOperation::preview_zoom_fit}) {
    const dtf::qtui::CommandResult r = run(*h.service, op, "file:1");
    EXPECT_EQ(r.status, dtf::qtui::kCommandRefused);
    EXPECT_EQ(r.code, "product_gui_runtime.preview_navigation_canvas_owned");
  }
}

TEST_F(PreviewEffectActions, SettingsChangeTheRowsStateAndEmptyTheProcessedCache) {
  ProductQtRuntimeService& s = *h.service;
  state().image_processing.alpha_optimization_enabled = true;
  s.previews.processed.previews["k"] = {};
  dtf::qtui::CommandResult r = settings("set_halftone_enabled:1");
  EXPECT_EQ(r.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(r.code, "product_gui_runtime.preview_effect");
  EXPECT_EQ(r.message, "Halftone preview settings applied.");
  EXPECT_TRUE(state().halftone_setting_enabled);
  EXPECT_FALSE(state().image_processing.alpha_optimization_enabled);
  EXPECT_TRUE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, "file:1"));
  EXPECT_TRUE(s.previews.processed.previews.empty());

  EXPECT_EQ(settings("set_background_min_opacity:35").message, "Background removal preview settings applied.");
  EXPECT_NEAR(state().background_removal.min_edge_opacity, 0.35f, 1e-6f);

  state().background_removal.enabled = false;
  settings("set_background_manual_rgb:ff8000");
  EXPECT_TRUE(state().background_removal.enabled);
  EXPECT_EQ(state().background_removal.method, 3);
  EXPECT_EQ(state().background_removal.manual_background_color.g, 0x80);
  EXPECT_TRUE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::background_removal, "file:1"));

  EXPECT_EQ(settings("set_knockout_color_rgb:00ff00").message, "Color knockout preview settings applied.");
  EXPECT_EQ(state().image_processing.knockout_color_rgb, 0x00FF00u);

  const std::uint64_t revision = state().background_hint_revision;
  s.previews.processed.previews["k"] = {};
  settings("clear_background_hints");
  EXPECT_EQ(state().background_hint_revision, revision + 1);
  EXPECT_EQ(s.previews.processed.previews.count("k"), 1u);  // hints keep the cache

  const dtf::qtui::CommandResult unknown = settings("set_background_nonsense:1");
  EXPECT_EQ(unknown.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(unknown.code, "product_gui_runtime.preview_effect_setting_unsupported");
  EXPECT_EQ(run(s, ProductGuiSideEffectOperation::preview_effect_settings, "file:9", "set_halftone_enabled:1").code,
            "product_gui_runtime.preview_effect_target_missing");
}

TEST_F(PreviewEffectActions, TogglesKeepSwitchAndStateTogether) {
  ProductQtRuntimeService& s = *h.service;
  EXPECT_EQ(run(s, ProductGuiSideEffectOperation::toggle_halftone_preview, "file:1").message,
            "Halftone preview state updated.");
  EXPECT_TRUE(state().image_processing.halftone_enabled);
  run(s, ProductGuiSideEffectOperation::toggle_halftone_preview, "file:1");
  EXPECT_FALSE(state().image_processing.halftone_enabled);
  EXPECT_FALSE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, "file:1"));
  run(s, ProductGuiSideEffectOperation::toggle_knockout_preview, "file:1");
  EXPECT_TRUE(state().knockout_setting_enabled);

  s.workspace.file_previews.metadata("file:1")->effects_unavailable = true;
  const dtf::qtui::CommandResult refused =
      run(s, ProductGuiSideEffectOperation::toggle_background_removal_preview, "file:1");
  EXPECT_EQ(refused.status, dtf::qtui::kCommandFailed);
  EXPECT_FALSE(s.workspace.effect_activation.active(ProductGuiPreviewEffectKind::background_removal, "file:1"));
}

}  // namespace
}  // namespace dtf::gui::runtime
