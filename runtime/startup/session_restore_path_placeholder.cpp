// Stands in until the session recovery journal is consulted: every restore
// reads its own file, and a notice shows its own error record.
#include "runtime/startup/session_restore_path.h"

namespace dtf::gui::runtime {

std::string runtime_session_restore_path(ProductQtRuntimeService&, const std::string& session_path, bool&,
                                         StartupRestoreNotice&, const dtf::SessionRecoveryState*) {
  return session_path;
}

dtf::qtui::UiErrorModel startup_restore_error_model(const StartupRestoreNotice& notice, UiLanguage) {
  return notice.error;
}

}  // namespace dtf::gui::runtime
