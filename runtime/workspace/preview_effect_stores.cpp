#include "runtime/workspace/preview_effect_stores.h"

#include <cmath>

#include "core/foundation/number_text.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

std::size_t index_of(ProductGuiPreviewEffectKind kind) {
  const auto value = static_cast<std::size_t>(kind);
  return value < kPreviewEffectKindCount ? value : 0;
}

// The rest of the action after the prefix, or nothing when it does not match.
bool value_after(std::string_view action, std::string_view prefix, std::string_view& rest) {
  if (action.substr(0, prefix.size()) != prefix) return false;
  rest = action.substr(prefix.size());
  return true;
}

}  // namespace

bool ProductGuiPreviewEffectActivationStore::toggle(ProductGuiPreviewEffectKind kind, const std::string& row_id) {
  if (row_id.empty()) return false;
  std::set<std::string>& rows = sets_[index_of(kind)];
  if (rows.erase(row_id) != 0) return false;
  rows.insert(row_id);
  return true;
}

bool ProductGuiPreviewEffectActivationStore::active(ProductGuiPreviewEffectKind kind, const std::string& row_id) const {
  return sets_[index_of(kind)].count(row_id) != 0;
}

void ProductGuiPreviewEffectActivationStore::set(ProductGuiPreviewEffectKind kind, const std::string& row_id, bool on) {
  if (row_id.empty()) return;
  if (on) {
    sets_[index_of(kind)].insert(row_id);
  } else {
    sets_[index_of(kind)].erase(row_id);
  }
}

void ProductGuiPreviewEffectActivationStore::clear_all() {
  for (std::set<std::string>& rows : sets_) rows.clear();
}

void ProductGuiPreviewEffectActivationStore::erase_row(const std::string& row_id) {
  for (std::set<std::string>& rows : sets_) rows.erase(row_id);
}

void ProductGuiPreviewEffectActivationStore::transfer_row(const std::string& old_id, const std::string& new_id) {
  if (old_id == new_id) return;
  for (std::set<std::string>& rows : sets_) {
    if (rows.erase(old_id) != 0) rows.insert(new_id);
  }
}

void ProductGuiPreviewEffectActivationStore::remap_rows(const std::unordered_map<std::string, std::string>& old_to_new) {
  // All at once, so that a chain (a -> b, b -> c) moves each switch one step.
  for (std::set<std::string>& rows : sets_) {
    std::set<std::string> remapped;
    for (const std::string& id : rows) {
      auto it = old_to_new.find(id);
      remapped.insert(it == old_to_new.end() ? id : it->second);
    }
    rows = std::move(remapped);
  }
}

const std::set<std::string>& ProductGuiPreviewEffectActivationStore::rows(ProductGuiPreviewEffectKind kind) const {
  return sets_[index_of(kind)];
}

ProductGuiSessionEffectState default_preview_effect_state(const ProductQtRuntimeService& service) {
  ProductGuiSessionEffectState state;
  state.image_processing = normalize_image_processing_settings(service.config.settings.image_processing);
  state.background_removal = normalize_background_removal_options(BackgroundRemovalOptions{});
  state.background_setting_enabled = state.background_removal.enabled;
  state.halftone_setting_enabled = state.image_processing.halftone_enabled;
  state.knockout_setting_enabled = state.image_processing.color_knockout_enabled;
  state.crop_setting_enabled = false;
  return state;
}

ProductGuiSessionEffectState& preview_effect_state_for_row(ProductQtRuntimeService& service,
                                                           const std::string& row_id) {
  auto& states = service.workspace.effect_states;
  auto it = states.find(row_id);
  if (it == states.end()) it = states.emplace(row_id, default_preview_effect_state(service)).first;
  return it->second;
}

dtf::qtui::CommandResult reject_unavailable_preview_effects(ProductQtRuntimeService& service,
                                                            const std::string& row_id, const std::string& message,
                                                            const std::string& code) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row_id(service, row_id);
  if (meta != nullptr && meta->valid) {
    // RGB-only effects cannot keep White or extra channels: such a source
    // loses its switches, its settings stay.
    if (meta->effects_unavailable) service.workspace.effect_activation.erase_row(row_id);
    return {dtf::qtui::kCommandFailed, code, message, 0};
  }
  return {dtf::qtui::kCommandFailed, "product_gui_runtime.preview_effect_metadata_unavailable",
          ui_text(UiTextKey::PreviewEffectMetadataUnavailable, service.query_language()), 0};
}

bool parse_bool_action_value(std::string_view action, std::string_view prefix, bool& value) {
  std::string_view rest;
  if (!value_after(action, prefix, rest)) return false;
  if (rest == "1" || rest == "true" || rest == "on") {
    value = true;
    return true;
  }
  if (rest == "0" || rest == "false" || rest == "off") {
    value = false;
    return true;
  }
  return false;
}

bool parse_float_action_value(std::string_view action, std::string_view prefix, float& value) {
  std::string_view rest;
  float parsed = 0.0f;
  if (!value_after(action, prefix, rest) || !parse_c_float(rest, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

bool parse_hex_rgb_action_value(std::string_view action, std::string_view prefix, std::uint32_t& value) {
  std::string_view rest;
  std::uint64_t parsed = 0;
  if (!value_after(action, prefix, rest) || rest.empty() || rest.size() > 6 || !parse_c_hex_u64(rest, parsed)) {
    return false;
  }
  value = static_cast<std::uint32_t>(parsed & 0xFFFFFFu);
  return true;
}

bool parse_int_action_value(std::string_view action, std::string_view prefix, std::int32_t& value) {
  std::string_view rest;
  return value_after(action, prefix, rest) && parse_c_int32(rest, value);
}

}  // namespace dtf::gui::runtime
