#pragma once

// What a double click on a list row opens, shared by the lists of the
// window.

namespace dtf {

enum class GuiListItemKind : int { other = 0, file = 1, nest_file = 2 };

// Files and nested files open their size editor.
constexpr bool opens_edit_size_on_double_click(GuiListItemKind kind) {
  return kind == GuiListItemKind::file || kind == GuiListItemKind::nest_file;
}

}  // namespace dtf
