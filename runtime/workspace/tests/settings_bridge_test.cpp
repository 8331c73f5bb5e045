#include "runtime/workspace/settings_bridge.h"

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

TEST(SettingsBridge, TheWorkingFolderStaysTheSessionsAndGuardsTheOutputFolder) {
  test::WorkspaceHarness h;
  const std::string session_folder = session_working_folder();
  RipSettings saved = h.s().config.settings;
  saved.working_folder_path = "/elsewhere";
  saved.custom_output_folder_enabled = true;
  saved.custom_output_folder_path = "/out/new";
  store_runtime_settings_bridge(h.s(), saved);
  EXPECT_EQ(h.s().config.settings.working_folder_path, session_folder);
  EXPECT_FALSE(h.s().config.settings.custom_output_folder_enabled);  // ignored with a changed working folder

  saved.working_folder_path = h.s().config.settings.working_folder_path;
  store_runtime_settings_bridge(h.s(), saved);
  EXPECT_TRUE(h.s().config.settings.custom_output_folder_enabled);
  EXPECT_EQ(h.s().config.settings.custom_output_folder_path, "/out/new");

  h.s().workspace.working_folder_change_saved = true;
  saved.custom_output_folder_path = "/out/later";
  store_runtime_settings_bridge(h.s(), saved);
  EXPECT_EQ(h.s().config.settings.custom_output_folder_path, "/out/new");  // a saved folder change waits for restart
}

TEST(SettingsBridge, PreviewBackgroundAndImageProcessingAreNormalised) {
  test::WorkspaceHarness h;
  RipSettings saved = h.s().config.settings;
  saved.image_processing.preview_background_mode = PreviewBackgroundMode::solid;
  saved.image_processing.preview_background_color_rgb = 0xAB123456u;
  saved.image_processing.transparency_threshold_pct = 150.0f;
  store_runtime_settings_bridge(h.s(), saved);
  EXPECT_EQ(h.s().config.preview_background_mode, "solid");
  EXPECT_EQ(h.s().config.preview_background_rgb, 0x123456u);
  EXPECT_FLOAT_EQ(h.s().config.image_processing.transparency_threshold_pct, 100.0f);
  saved.image_processing.preview_background_mode = static_cast<PreviewBackgroundMode>(2);
  store_runtime_settings_bridge(h.s(), saved);
  EXPECT_EQ(h.s().config.preview_background_mode, "checkerboard");
}

TEST(SettingsBridge, UnitChangesRerenderRowCaptionsAndOutputDetails) {
  test::WorkspaceHarness h;
  RuntimeFilePreviewMeta meta;
  meta.width = 3000;
  meta.height = 1500;
  meta.dpi_x = meta.dpi_y = 300.0f;
  meta.print_width_in = 10.0f;
  meta.print_height_in = 5.0f;
  meta.valid = true;
  h.s().workspace.file_previews.set_metadata("file:1", meta);
  h.s().workspace.rows.push_back(test::make_row("file:1", "file"));
  ProductGuiQueueRowState output;
  output.id = "ready:1";
  output.detail_kind = 1;
  RuntimeRipOutputRecord record;
  dtf::qtui::PreviewSheet sheet;
  sheet.width_in = 22.0;
  sheet.height_in = 40.0;
  record.preview_sheets = {sheet};
  h.s().outputs.coordinator.rows.push_back(output);
  h.s().outputs.coordinator.records["ready:1"] = record;

  h.s().config.settings.display_units = "mm";
  const std::uint64_t revision = h.s().workspace.revision;
  refresh_display_unit_text_from_cached_state(h.s());
  EXPECT_EQ(h.s().workspace.rows[0].size_text, "254.0 x 127.0 mm");
  EXPECT_EQ(h.s().outputs.coordinator.rows[0].detail, "558.8 x 1016.0 mm");
  EXPECT_GT(h.s().workspace.revision, revision);
}

}  // namespace
}  // namespace dtf::gui::runtime
