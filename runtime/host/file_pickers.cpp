#include "runtime/host/file_pickers.h"

#include <utility>

namespace dtf::qtui {
namespace {

FilePickerHooks& hooks() {
  static FilePickerHooks table;
  return table;
}

}  // namespace

void set_file_picker_hooks(FilePickerHooks table) { hooks() = std::move(table); }

void clear_file_picker_hooks() { hooks() = FilePickerHooks{}; }

bool pick_open_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, std::string& path) {
  return hooks().pick_open_path && hooks().pick_open_path(parent, title, filter, path);
}

bool pick_open_paths(PickerParent parent, const wchar_t* title, const wchar_t* filter,
                     std::vector<std::string>& paths) {
  return hooks().pick_open_paths && hooks().pick_open_paths(parent, title, filter, paths);
}

bool pick_save_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, const wchar_t* default_extension,
                    const wchar_t* initial_name, std::string& path) {
  return hooks().pick_save_path && hooks().pick_save_path(parent, title, filter, default_extension, initial_name, path);
}

bool pick_existing_folder(PickerParent parent, const wchar_t* title, const std::string& initial_folder,
                          std::string& folder) {
  return hooks().pick_existing_folder && hooks().pick_existing_folder(parent, title, initial_folder, folder);
}

bool pick_rxf_file(PickerParent parent, const wchar_t* title, const char* initial_folder, std::wstring& path) {
  return hooks().pick_rxf_file && hooks().pick_rxf_file(parent, title, initial_folder, path);
}

}  // namespace dtf::qtui
