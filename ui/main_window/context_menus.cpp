#include "ui/main_window/context_menus.h"

#include <QAction>
#include <QMenu>
#include <QString>

namespace dtf::qtui {
namespace {

QString text(UiTextKey key, UiLanguage language) { return QString::fromStdString(ui_text(key, language)); }

void add_entry(QMenu& menu, const QString& caption, int code) { menu.addAction(caption)->setData(code); }

int run(QMenu& menu, int x, int y) {
  const QAction* chosen = menu.exec(QPoint(x, y));
  return chosen == nullptr ? 0 : chosen->data().toInt();
}

// Codes of the add-to-nest entries: the nest's index above this base, so
// that one integer names both the entry kind and the nest.
constexpr int kAddToNestBase = 100000;

}  // namespace

int show_files_context_menu(int x, int y, bool single_file_actions, const std::vector<std::string>& nest_captions,
                            std::optional<std::size_t>& picked, UiLanguage language) {
  picked.reset();
  QMenu menu;
  if (single_file_actions) {
    add_entry(menu, text(UiTextKey::ContextFileJobSettingsOverride, language), 997);
    add_entry(menu, text(UiTextKey::ContextEditSize, language), 998);
    menu.addSeparator();
  }
  if (!nest_captions.empty()) {
    QMenu* nests = menu.addMenu(text(UiTextKey::ContextAddToNest, language));
    for (std::size_t i = 0; i < nest_captions.size(); ++i) {
      add_entry(*nests, QString::fromStdString(nest_captions[i]), kAddToNestBase + static_cast<int>(i));
    }
  }
  add_entry(menu, text(UiTextKey::ContextAddToNewNest, language), kAddToNestBase + static_cast<int>(nest_captions.size()));
  menu.addSeparator();
  add_entry(menu, text(UiTextKey::ContextRemoveFiles, language), 999);
  const int code = run(menu, x, y);
  if (code < kAddToNestBase) return code;
  picked = static_cast<std::size_t>(code - kAddToNestBase);
  return 1000;
}

int show_nest_header_context_menu(int x, int y, UiLanguage language) {
  QMenu menu;
  add_entry(menu, text(UiTextKey::ToolbarSendToRip, language), 15);
  menu.addSeparator();
  add_entry(menu, text(UiTextKey::ContextNestJobSettingsOverride, language), 11);
  add_entry(menu, text(UiTextKey::ContextEditSize, language), 14);
  menu.addSeparator();
  add_entry(menu, text(UiTextKey::ContextNestUngroup, language), 12);
  add_entry(menu, text(UiTextKey::ContextNestDeleteAndFiles, language), 13);
  return run(menu, x, y);
}

int show_nest_file_context_menu(int x, int y, UiLanguage language) {
  QMenu menu;
  add_entry(menu, text(UiTextKey::ContextEditSize, language), 3);
  menu.addSeparator();
  add_entry(menu, text(UiTextKey::ContextNestFileRemoveFromNest, language), 1);
  menu.addSeparator();
  add_entry(menu, text(UiTextKey::ContextNestFileDeleteFile, language), 2);
  return run(menu, x, y);
}

PreparationContextMenuChoice show_preparation_context_menu_for(const PreparationContextMenuRequest& request) {
  using Kind = PreparationContextMenuRequest::Kind;
  PreparationContextMenuChoice choice;
  switch (request.kind) {
    case Kind::files:
      choice.value = show_files_context_menu(request.global_x, request.global_y, request.single_row_entries_enabled,
                                             request.nest_captions, choice.picked_index, request.language);
      break;
    case Kind::nest_header:
      choice.value = show_nest_header_context_menu(request.global_x, request.global_y, request.language);
      break;
    case Kind::nest_file:
      choice.value = show_nest_file_context_menu(request.global_x, request.global_y, request.language);
      break;
  }
  return choice;
}

void install_preparation_context_menu_hook() {
  DialogHooks hooks = dialog_hooks();
  hooks.show_preparation_context_menu = show_preparation_context_menu_for;
  set_dialog_hooks(std::move(hooks));
}

}  // namespace dtf::qtui
