#pragma once

// Which preview effects are switched on per row, and each row's own effect
// settings; the refusal used when a row cannot take effects yet; and the
// readers of effect action values (the text after a prefix such as
// "set_halftone_cell_px:"). Numbers are read the same whatever the process
// locale says, so "12.5" means twelve and a half everywhere.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/contract/command_types.h"
#include "runtime/workspace/session_effect_state.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

enum class ProductGuiPreviewEffectKind : std::int32_t {
  ai_upscale = 0,
  background_removal = 1,
  halftone = 2,
  knockout = 3,
};

inline constexpr std::size_t kPreviewEffectKindCount = 4;

class ProductGuiPreviewEffectActivationStore {
 public:
  // Switches the effect for the row; true when it is now on. An empty id
  // changes nothing.
  bool toggle(ProductGuiPreviewEffectKind kind, const std::string& row_id);
  bool active(ProductGuiPreviewEffectKind kind, const std::string& row_id) const;
  void set(ProductGuiPreviewEffectKind kind, const std::string& row_id, bool on);
  void clear_all();
  // Removes the row from every kind.
  void erase_row(const std::string& row_id);
  // The row's switches follow it to its new id.
  void transfer_row(const std::string& old_id, const std::string& new_id);
  void remap_rows(const std::unordered_map<std::string, std::string>& old_to_new);
  const std::set<std::string>& rows(ProductGuiPreviewEffectKind kind) const;

 private:
  std::array<std::set<std::string>, kPreviewEffectKindCount> sets_;
};

// A new row's effect state: the application's image-processing settings
// and default background removal, both normalised, with the three switches
// taken from them; the crop switch off.
ProductGuiSessionEffectState default_preview_effect_state(const ProductQtRuntimeService& service);
// The row's state, created from the default on first use. Stable until the
// row's entry is removed.
ProductGuiSessionEffectState& preview_effect_state_for_row(ProductQtRuntimeService& service,
                                                           const std::string& row_id);
// Status 3, never shown by the runtime itself: the caller's refusal when the
// row's metadata is loaded (a source whose White or extra channels effects
// cannot keep also loses its switches), else "metadata unavailable" with the
// row's effects kept.
dtf::qtui::CommandResult reject_unavailable_preview_effects(ProductQtRuntimeService& service,
                                                            const std::string& row_id, const std::string& message,
                                                            const std::string& code);

// Each reader requires the prefix (an empty prefix always matches), reads
// the rest, and leaves `value` untouched when it refuses.
// Exactly "1"/"true"/"on" or "0"/"false"/"off".
bool parse_bool_action_value(std::string_view action, std::string_view prefix, bool& value);
// A decimal or hexadecimal ("0x1.8p3") number, optional leading blanks and
// sign, nothing after it, finite.
bool parse_float_action_value(std::string_view action, std::string_view prefix, float& value);
// 1 to 6 characters of a base-16 number (optional sign and "0x"); the low 24 bits.
bool parse_hex_rgb_action_value(std::string_view action, std::string_view prefix, std::uint32_t& value);
// A base-10 integer within the signed 32-bit range, optional leading blanks and sign.
bool parse_int_action_value(std::string_view action, std::string_view prefix, std::int32_t& value);

}  // namespace dtf::gui::runtime
