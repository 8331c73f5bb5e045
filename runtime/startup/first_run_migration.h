#pragma once

// The first start of the installed program after an archive copy: the
// settings of the old copy are migrated and the operator is asked once
// what to do with the old folder.

#include <string>

namespace dtf::gui::runtime {

// Once per ordinary start; `manifest_path` is the value of
// "--first-run-migration-manifest" (empty: look for a pending manifest).
void perform_first_run_migration(const std::wstring& manifest_path);

}  // namespace dtf::gui::runtime
