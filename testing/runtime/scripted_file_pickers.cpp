#include "testing/runtime/scripted_file_pickers.h"

#include <cwchar>
#include <utility>

namespace dtf::testing {
namespace {

std::wstring text_of(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// A filter list ends with an empty string; its entries are NUL-terminated.
std::wstring filter_of(const wchar_t* filter) {
  std::wstring all;
  if (filter == nullptr) return all;
  for (const wchar_t* entry = filter; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    all.append(entry, std::wcslen(entry) + 1);
  }
  return all;
}

template <typename T>
std::optional<T> take(std::deque<std::optional<T>>& script) {
  if (script.empty()) return std::nullopt;
  std::optional<T> answer = std::move(script.front());
  script.pop_front();
  return answer;
}

}  // namespace

ScriptedFilePickers::ScriptedFilePickers() {
  qtui::FilePickerHooks hooks;
  hooks.pick_open_path = [this](qtui::PickerParent parent, const wchar_t* title, const wchar_t* filter,
                                std::string& path) {
    calls.push_back({"pick_open_path", parent, text_of(title), filter_of(filter)});
    const auto answer = take(path_answers);
    if (answer) path = *answer;
    return answer.has_value();
  };
  hooks.pick_open_paths = [this](qtui::PickerParent parent, const wchar_t* title, const wchar_t* filter,
                                 std::vector<std::string>& paths) {
    calls.push_back({"pick_open_paths", parent, text_of(title), filter_of(filter)});
    const auto answer = take(paths_answers);
    if (answer) paths = *answer;
    return answer.has_value();
  };
  hooks.pick_save_path = [this](qtui::PickerParent parent, const wchar_t* title, const wchar_t* filter, const wchar_t*,
                                const wchar_t*, std::string& path) {
    calls.push_back({"pick_save_path", parent, text_of(title), filter_of(filter)});
    const auto answer = take(path_answers);
    if (answer) path = *answer;
    return answer.has_value();
  };
  hooks.pick_existing_folder = [this](qtui::PickerParent parent, const wchar_t* title, const std::string&,
                                      std::string& folder) {
    calls.push_back({"pick_existing_folder", parent, text_of(title), {}});
    const auto answer = take(path_answers);
    if (answer) folder = *answer;
    return answer.has_value();
  };
  hooks.pick_rxf_file = [this](qtui::PickerParent parent, const wchar_t* title, const char*, std::wstring& path) {
    calls.push_back({"pick_rxf_file", parent, text_of(title), {}});
    const auto answer = take(path_answers);
    if (answer) path.assign(answer->begin(), answer->end());
    return answer.has_value();
  };
  qtui::set_file_picker_hooks(std::move(hooks));
}

ScriptedFilePickers::~ScriptedFilePickers() { qtui::clear_file_picker_hooks(); }

}  // namespace dtf::testing
