#pragma once

// The Qt file and folder pickers behind the runtime's picker hooks
// (runtime/host/file_pickers.h). Each returns true exactly when its out
// value is not empty; it clears the out value first and answers false at
// once without an application object. GUI thread only.

#include <QString>

#include <string>
#include <vector>

#include "runtime/host/file_pickers.h"

namespace dtf::qtui {

bool qt_pick_open_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, std::string& path);
// One multi-selection dialog per parent window, reused and cleared between
// calls (child "zuvraMacMultiOpenDialog").
bool qt_pick_open_paths(PickerParent parent, const wchar_t* title, const wchar_t* filter,
                        std::vector<std::string>& paths);
bool qt_pick_save_path(PickerParent parent, const wchar_t* title, const wchar_t* filter,
                       const wchar_t* default_extension, const wchar_t* initial_name, std::string& path);
bool qt_pick_existing_folder(PickerParent parent, const wchar_t* title, const std::string& initial_folder,
                             std::string& folder);
bool qt_pick_rxf_file(PickerParent parent, const wchar_t* title, const char* initial_folder, std::wstring& path);

// A Win32-style list (NUL-terminated description/pattern pairs ending in an
// empty string) as a Qt filter: "Desc (*.a *.b);;…", "All Files (*.*)"
// when nothing usable is in it.
QString qt_filter_from_win32(const wchar_t* filter);
std::string utf8_from_qstring(const QString& text);

// The save path a dialog's chosen entry stands for: a chosen folder gets
// the initial name (or "untitled"); a missing suffix gets the default one.
QString qt_save_path_with_defaults(const QString& chosen, bool chosen_is_folder, const QString& initial_name,
                                   const QString& default_suffix);

// How long the file import waits after the open dialog returned before it
// starts, and whether only the first opened file becomes the selected row.
int open_dialog_accessibility_handoff_delay_ms();
bool open_dialog_activates_only_first_selection();

// Puts the pickers above in the runtime's picker table.
void install_qt_file_pickers();

}  // namespace dtf::qtui
