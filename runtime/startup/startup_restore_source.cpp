// The file a start-up restore reads, with every failure to decide it turned
// into the operator's recovery notice instead of an aborted start.
#include <exception>
#include <filesystem>
#include <string>

#include "runtime/outputs/output_paths.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores_internal.h"

namespace dtf::gui::runtime {

bool path_lies_under(const std::filesystem::path& child, const std::filesystem::path& parent) {
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty()) continue;  // a trailing separator
    if (c == child.end() || *c != *p) return false;
  }
  return c != child.end();
}

std::string resolve_startup_restore_source(ProductQtRuntimeService& service, const std::string& path,
                                           bool& overwrite_allowed, StartupRestoreNotice& notice,
                                           const dtf::SessionRecoveryState* recovery) {
  std::string reason;
  try {
    return runtime_session_restore_path(service, path, overwrite_allowed, notice, recovery);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unexpected error";
  }
  overwrite_allowed = false;
  service.state.append_log_line("[ERROR] Session recovery requires attention; no catalog will be overwritten. " +
                                reason);
  const auto model =
      product_gui_event_error("product_gui_runtime.session_recovery_failed", "Session recovery incomplete", reason);
  service.state.set_error(model);
  notice.failed(model);
  return {};
}

}  // namespace dtf::gui::runtime
