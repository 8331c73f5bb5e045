#pragma once

// Which saved file a start-up restore reads (the document itself, or the
// candidate of an interrupted save), and the notice that tells the operator
// what happened when the window opens.

#include <cstdint>
#include <string>

#include "runtime/contract/command_types.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {
struct SessionRecoveryState;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct StartupRestoreNotice {
  std::int32_t scope = 0;  // 0 the workspace session; otherwise the ready-output catalogue
  std::string data_path;
  std::string candidate_path;
  bool recovery_pending = false;
  // 0 nothing failed; 1 the restore failed; 2 restored from an older
  // workspace that lacks per-item settings and effects.
  std::int32_t state = 0;
  dtf::qtui::UiErrorModel error;

  void failed(const dtf::qtui::UiErrorModel& model) {
    state = 1;
    error = model;
  }
};

// The path to read, or empty when nothing may be read. Clears
// `overwrite_allowed` when the catalogue's recovery needs the operator.
// `recovery` is the state the caller already inspected, or null.
std::string runtime_session_restore_path(ProductQtRuntimeService& service, const std::string& session_path,
                                         bool& overwrite_allowed, StartupRestoreNotice& notice,
                                         const dtf::SessionRecoveryState* recovery);

// The error record shown to the operator for a notice.
dtf::qtui::UiErrorModel startup_restore_error_model(const StartupRestoreNotice& notice, UiLanguage language);

}  // namespace dtf::gui::runtime
