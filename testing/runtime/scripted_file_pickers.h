#pragma once

// File pickers for runtime tests: each call is recorded with its title and
// filter, and answered from a script (an empty entry, or none left, is the
// operator cancelling). Installed as the process's pickers while it lives.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "runtime/host/file_pickers.h"

namespace dtf::testing {

class ScriptedFilePickers {
 public:
  // One call of one picker.
  struct Call {
    std::string picker;  // "pick_open_path", "pick_open_paths", ...
    qtui::PickerParent parent = 0;
    std::wstring title;
    std::wstring filter;  // the NUL-separated list, without the final empty entry
  };

  ScriptedFilePickers();
  ~ScriptedFilePickers();
  ScriptedFilePickers(const ScriptedFilePickers&) = delete;
  ScriptedFilePickers& operator=(const ScriptedFilePickers&) = delete;

  // Answers of the single-path pickers (open, save, folder, rxf) in order.
  std::deque<std::optional<std::string>> path_answers;
  // Answers of pick_open_paths in order.
  std::deque<std::optional<std::vector<std::string>>> paths_answers;

  std::vector<Call> calls;
};

}  // namespace dtf::testing
