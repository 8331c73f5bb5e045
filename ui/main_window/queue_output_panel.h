#pragma once

// The consumable write-off buttons of the Direct Print queue header, as one
// table: object name, caption, icon and the action each sends. Captions and
// actions are always looked up by object name, never by position, so a
// button can never show one consumable and write off another.

#include <QString>

#include <array>

#include "settings/ui_text/ui_text_key.h"
#include "ui/main_window/ui_icons.h"

namespace dtf::qtui {

struct ConsumableButtonSpec {
  const char* object_name;
  UiTextKey text;
  UiIconKind icon;
  const char* action;
};

// In the order the header shows them: powder, W, C, M, Y, K.
inline constexpr std::array<ConsumableButtonSpec, 6> kConsumableButtons = {{
    {"consumablePowder", UiTextKey::ConsumablesPowder, UiIconKind::Powder, "consume_powder"},
    {"consumableInkW", UiTextKey::ConsumablesWhite, UiIconKind::InkWhite, "consume_ink_w"},
    {"consumableInkC", UiTextKey::ConsumablesCyan, UiIconKind::InkCyan, "consume_ink_c"},
    {"consumableInkM", UiTextKey::ConsumablesMagenta, UiIconKind::InkMagenta, "consume_ink_m"},
    {"consumableInkY", UiTextKey::ConsumablesYellow, UiIconKind::InkYellow, "consume_ink_y"},
    {"consumableInkK", UiTextKey::ConsumablesBlack, UiIconKind::InkBlack, "consume_ink_k"},
}};

// The spec of the button with this object name; null for any other name.
const ConsumableButtonSpec* consumable_button_spec(const QString& object_name);

}  // namespace dtf::qtui
