#pragma once

// The modal file and folder pickers the runtime opens (imports, exports,
// save locations, linearization files). The window side installs the Qt
// pickers at start; without them every picker answers false, exactly as
// when the operator cancels, so a headless run never blocks on a dialog.
//
// Titles and filters keep the wide-string form the callers use: a title
// may be null (the dialog's default title), a filter is a list of
// description/pattern pairs, each NUL-terminated, ending with an empty
// string (L"PNG\0*.png\0All Files\0*.*\0\0"), or null for all files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dtf::qtui {

// Native id of the parent window (QWidget::winId); 0 for none.
using PickerParent = std::uint64_t;

// Each returns true and fills its output when the operator chose something.
bool pick_open_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, std::string& path);
bool pick_open_paths(PickerParent parent, const wchar_t* title, const wchar_t* filter, std::vector<std::string>& paths);
bool pick_save_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, const wchar_t* default_extension,
                    const wchar_t* initial_name, std::string& path);
bool pick_existing_folder(PickerParent parent, const wchar_t* title, const std::string& initial_folder,
                          std::string& folder);
// An X-Rite linearization file (*.rxf, *.xrf, *.mxf); initial folder may be null.
bool pick_rxf_file(PickerParent parent, const wchar_t* title, const char* initial_folder, std::wstring& path);

struct FilePickerHooks {
  std::function<bool(PickerParent, const wchar_t*, const wchar_t*, std::string&)> pick_open_path;
  std::function<bool(PickerParent, const wchar_t*, const wchar_t*, std::vector<std::string>&)> pick_open_paths;
  std::function<bool(PickerParent, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, std::string&)>
      pick_save_path;
  std::function<bool(PickerParent, const wchar_t*, const std::string&, std::string&)> pick_existing_folder;
  std::function<bool(PickerParent, const wchar_t*, const char*, std::wstring&)> pick_rxf_file;
};

// Pickers run on the GUI thread only, so the table needs no lock; install
// it before the first command runs.
void set_file_picker_hooks(FilePickerHooks hooks);
void clear_file_picker_hooks();

}  // namespace dtf::qtui
