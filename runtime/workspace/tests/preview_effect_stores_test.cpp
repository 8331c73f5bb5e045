#include "runtime/workspace/preview_effect_stores.h"

#include <gtest/gtest.h>

#include "runtime/workspace/tests/workspace_test_support.h"
#include "testing/support/comma_locale.h"

namespace dtf::gui::runtime {
namespace {

using Kind = ProductGuiPreviewEffectKind;

TEST(PreviewEffectActivation, TogglesPerKindAndFollowsRows) {
  ProductGuiPreviewEffectActivationStore store;
  EXPECT_FALSE(store.toggle(Kind::halftone, ""));
  EXPECT_TRUE(store.toggle(Kind::halftone, "file:1"));
  EXPECT_TRUE(store.active(Kind::halftone, "file:1"));
  EXPECT_FALSE(store.active(Kind::knockout, "file:1"));
  EXPECT_FALSE(store.toggle(Kind::halftone, "file:1"));
  EXPECT_FALSE(store.active(Kind::halftone, "file:1"));

  store.set(Kind::knockout, "a", true);
  store.set(Kind::ai_upscale, "b", true);
  store.remap_rows({{"a", "b"}, {"b", "c"}});  // one step each, all at once
  EXPECT_TRUE(store.active(Kind::knockout, "b"));
  EXPECT_TRUE(store.active(Kind::ai_upscale, "c"));
  store.transfer_row("c", "d");
  EXPECT_TRUE(store.active(Kind::ai_upscale, "d"));
  store.erase_row("b");
  EXPECT_FALSE(store.active(Kind::knockout, "b"));
  store.clear_all();
  EXPECT_TRUE(store.rows(Kind::ai_upscale).empty());
}

TEST(PreviewEffectState, CreatedFromTheApplicationSettingsOnFirstUse) {
  test::WorkspaceHarness h;
  h.s().config.settings.image_processing.halftone_enabled = true;
  h.s().config.settings.image_processing.halftone_cell_px = 500.0f;  // normalised on the way in
  ProductGuiSessionEffectState& state = preview_effect_state_for_row(h.s(), "file:1");
  EXPECT_TRUE(state.halftone_setting_enabled);
  EXPECT_FALSE(state.knockout_setting_enabled);
  EXPECT_FALSE(state.crop_setting_enabled);
  EXPECT_FLOAT_EQ(state.image_processing.halftone_cell_px, 128.0f);
  state.crop_setting_enabled = true;
  EXPECT_TRUE(preview_effect_state_for_row(h.s(), "file:1").crop_setting_enabled);  // the same entry
  ProductGuiSessionEffectState* unnamed = &preview_effect_state_for_row(h.s(), "");  // an empty id is a key too
  EXPECT_EQ(unnamed, &h.s().workspace.effect_states.at(""));
}

TEST(PreviewEffectState, RefusalsKeepSettingsUntilTheSourceIsKnown) {
  test::WorkspaceHarness h;
  h.s().workspace.rows.push_back(test::make_row("file:1", "file"));
  h.s().workspace.effect_activation.set(Kind::halftone, "file:1", true);
  dtf::qtui::CommandResult result = reject_unavailable_preview_effects(h.s(), "file:1", "No halftone.", "x.halftone");
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.preview_effect_metadata_unavailable");
  EXPECT_EQ(result.message.rfind("Source information is not available yet.", 0), 0u);
  EXPECT_TRUE(h.s().workspace.effect_activation.active(Kind::halftone, "file:1"));

  RuntimeFilePreviewMeta meta;
  meta.valid = true;
  meta.effects_unavailable = true;  // White or spot channels: RGB effects cannot keep them
  h.s().workspace.file_previews.set_metadata("file:1", meta);
  result = reject_unavailable_preview_effects(h.s(), "file:1", "No halftone.", "x.halftone");
  EXPECT_EQ(result.code, "x.halftone");
  EXPECT_EQ(result.message, "No halftone.");
  EXPECT_FALSE(h.s().workspace.effect_activation.active(Kind::halftone, "file:1"));
}

TEST(EffectActionValues, BooleansAreExactWords) {
  bool value = false;
  for (const char* word : {"1", "true", "on"}) {
    value = false;
    EXPECT_TRUE(parse_bool_action_value(std::string("set_halftone_enabled:") + word, "set_halftone_enabled:", value));
    EXPECT_TRUE(value);
  }
  for (const char* word : {"0", "false", "off"}) {
    EXPECT_TRUE(parse_bool_action_value(std::string("set_halftone_enabled:") + word, "set_halftone_enabled:", value));
    EXPECT_FALSE(value);
  }
  value = true;
  for (const char* word : {"yes", "TRUE", "", " on"}) {
    EXPECT_FALSE(parse_bool_action_value(std::string("set_halftone_enabled:") + word, "set_halftone_enabled:", value));
  }
  EXPECT_FALSE(parse_bool_action_value("other:1", "set_halftone_enabled:", value));
  EXPECT_TRUE(value);  // untouched
  EXPECT_TRUE(parse_bool_action_value("on", "", value));
}

TEST(EffectActionValues, NumbersAndColours) {
  float cell = -1.0f;
  EXPECT_TRUE(parse_float_action_value("set_halftone_cell_px:12.5", "set_halftone_cell_px:", cell));
  EXPECT_FLOAT_EQ(cell, 12.5f);
  for (const char* text : {"12.5px", "", "nan", "inf", "12,5"}) {
    EXPECT_FALSE(parse_float_action_value(std::string("set_halftone_cell_px:") + text, "set_halftone_cell_px:", cell))
        << text;
  }
  EXPECT_FLOAT_EQ(cell, 12.5f);

  std::uint32_t rgb = 0;
  EXPECT_TRUE(parse_hex_rgb_action_value("set_knockout_color_rgb:ff8800", "set_knockout_color_rgb:", rgb));
  EXPECT_EQ(rgb, 0xff8800u);
  EXPECT_TRUE(parse_hex_rgb_action_value("set_knockout_color_rgb:0x00ff", "set_knockout_color_rgb:", rgb));
  EXPECT_EQ(rgb, 0x0000ffu);
  for (const char* text : {"#ff8800", "ff88001", "", "xyz"}) {
    EXPECT_FALSE(parse_hex_rgb_action_value(std::string("set_knockout_color_rgb:") + text, "set_knockout_color_rgb:", rgb))
        << text;
  }

  std::int32_t choke = 0;
  EXPECT_TRUE(parse_int_action_value("set_background_edge_choke:-3", "set_background_edge_choke:", choke));
  EXPECT_EQ(choke, -3);
  EXPECT_FALSE(parse_int_action_value("set_background_edge_choke:3.0", "set_background_edge_choke:", choke));
  EXPECT_FALSE(parse_int_action_value("set_background_edge_choke:99999999999", "set_background_edge_choke:", choke));
  EXPECT_EQ(choke, -3);
  EXPECT_EQ(halftone_pattern_from_string("dots"), HalftonePattern::grid);
  EXPECT_EQ(halftone_pattern_from_string("floyd_steinberg"), HalftonePattern::noise);
}

// Where the decimal separator is a comma, "12.5" is still twelve and a half.
TEST(EffectActionValues, DecimalPointsReadTheSameUnderACommaLocale) {
  testing::ScopedCommaNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale could be made here";
  float cell = 0.0f;
  EXPECT_TRUE(parse_float_action_value("set_halftone_cell_px:12.5", "set_halftone_cell_px:", cell));
  EXPECT_FLOAT_EQ(cell, 12.5f);
  EXPECT_FALSE(parse_float_action_value("set_halftone_cell_px:12,5", "set_halftone_cell_px:", cell));
}

}  // namespace
}  // namespace dtf::gui::runtime
