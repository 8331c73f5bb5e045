#pragma once

// The context menus of the preparation list: loose files, a nest header, a
// file inside a nest. Each runs modally at a screen position and answers
// the chosen entry's code (0: dismissed); the runtime carries it out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host/dialog_hooks.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::qtui {

// 997 Job Settings Override, 998 Edit Size, 999 Remove files, 1000 an
// "Add to nest" entry: `picked` is then the nest's index in `nest_captions`,
// or their count for "Add to new nest".
int show_files_context_menu(int x, int y, bool single_file_actions, const std::vector<std::string>& nest_captions,
                            std::optional<std::size_t>& picked, UiLanguage language);
// 15 Send to RIP, 11 Nest Job Settings Override, 14 Edit Size, 12 Ungroup
// Nest, 13 Delete Nest and Files.
int show_nest_header_context_menu(int x, int y, UiLanguage language);
// 3 Edit Size, 1 Remove from Nest, 2 Delete file.
int show_nest_file_context_menu(int x, int y, UiLanguage language);

// The runtime's hook: the menu the request names, its answer.
PreparationContextMenuChoice show_preparation_context_menu_for(const PreparationContextMenuRequest& request);
// Adds the hook to the installed dialog hooks.
void install_preparation_context_menu_hook();

}  // namespace dtf::qtui
