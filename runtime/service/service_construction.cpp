// Construction of the one runtime service: its members are built with the
// class, the dispatchers and every callback bundle are wired before the
// first start-up phase, and the phases then load the settings and restore
// the previous session before the runtime services start. Each phase
// leaves a "gui_startup_phase" breadcrumb first.
#include <exception>
#include <string>
#include <utility>

#include "core/foundation/logger.h"
#include "platform/files/working_folder.h"
#include "runtime/host/platform_services.h"
#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/service/command_handlers.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_hooks.h"
#include "runtime/service/service_construction.h"
#include "runtime/startup/ready_restore_io.h"
#include "runtime/startup/startup_phase.h"
#include "runtime/startup/startup_restores.h"
#include "runtime/workspace/settings_bridge.h"

namespace dtf::gui::runtime {
namespace {

void load_settings_phase(ProductQtRuntimeService& service, RipSettings settings) {
  // An invalid working folder throws here and no service exists.
  configure_working_folder_for_session(settings.working_folder_path);
  // The settings arrive whole, run-time flags included (the output-folder
  // override); the bridge then derives what the window shows from them.
  service.config.settings = settings;
  ProductGuiHotFolderSession& hotfolder = service.hotfolder.session;
  hotfolder.load_persistent_configuration();
  store_runtime_settings_bridge(service, settings);
  ProductGuiSettingsBridgeState bridge = service.state.settings_bridge;
  bridge.hotfolder_pdf_auto_nest_pages = hotfolder.settings().pdf_auto_nest_pages;
  bridge.hotfolder_archive_auto_rip = hotfolder.settings().archive_auto_rip;
  service.state.replace_settings_state(std::move(bridge));
  service.refresh_direct_print_profile();
}

void start_app_updater(ProductQtRuntimeService& service) {
  const ProductGuiAppUpdateResult result = product_gui_platform_services().start_app_update_service();
  if (!result.handled) return;
  const bool ok = result.ok;
  const std::string state = !result.state.empty() ? result.state : ok ? "ready" : "check_unavailable";
  const std::string message = !result.message.empty() ? result.message
                              : ok ? "Platform app updater is ready."
                                   : "Platform app updater failed to start.";
  service.state.set_updater_state(state, message, !ok);
  if (ok) {
    Logger::instance().log(LogCategory::updater, LogLevel::INFO, "Platform app updater started: ", message);
  } else {
    Logger::instance().log(LogCategory::updater, LogLevel::WARN, "Platform app updater failed to start: ", message);
  }
}

}  // namespace

// A restore that throws must not keep the program from starting: the
// operator is told in the window, and the saved document it could not use
// is protected from being replaced by what the session holds instead.
void run_guarded_startup_restore(ProductQtRuntimeService& service, const char* what, std::int32_t scope,
                                 const std::function<void()>& restore, bool* autosave_permission) {
  std::string reason;
  try {
    restore();
    return;
  } catch (const ProductGuiReadyRestoreIo::Cancelled&) {
    throw;  // the operator's cancellation is not a failure; construction ends
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unexpected error";
  }
  if (autosave_permission != nullptr) *autosave_permission = false;
  const std::string message = std::string("The ") + what + " could not be restored at start-up: " + reason;
  Logger::instance().log(LogLevel::ERROR, message);
  service.state.append_log_line("[ERROR] " + message);
  StartupRestoreNotice notice;
  notice.scope = scope;
  notice.failed({"product_gui_runtime.startup_restore_failed", "Start-up restore incomplete", message, "", true, true});
  service.config.startup_notices.push_back(std::move(notice));
}

ProductQtRuntimeService::ProductQtRuntimeService(RipSettings settings, JobSettings job_settings) {
  config.job_settings = std::move(job_settings);
  install_runtime_dispatch(*this);
  configure_runtime_hotfolder_session_callbacks(*this);
  configure_runtime_import_session_callbacks(*this);
  configure_runtime_rip_job_coordinator_callbacks(*this);

  record_gui_startup_phase("load_settings");
  load_settings_phase(*this, std::move(settings));

  record_gui_startup_phase("restore_hotfolders");
  run_guarded_startup_restore(*this, "hot-folder history and state", 0, [this] {
    hotfolder.session.load_history();
    hotfolder.session.restore_runtime_state();
  });

  record_gui_startup_phase("restore_preparation");
  run_guarded_startup_restore(
      *this, "preparation list", 0, [this] { restore_runtime_preparation_session_state(*this); },
      &config.workspace_session_autosave_allowed);

  record_gui_startup_phase("restore_ready_outputs");
  try {
    run_guarded_startup_restore(
        *this, "ready RIP outputs", 1, [this] { restore_runtime_ready_rip_outputs_state(*this); },
        &config.ready_catalog_autosave_allowed);
  } catch (const ProductGuiReadyRestoreIo::Cancelled&) {
    config.do_not_persist = true;
  }
  // The operator cancelled: nothing further is read, started or saved.
  if (config.do_not_persist) return;

  record_gui_startup_phase("restore_print_queue");
  run_guarded_startup_restore(*this, "Direct Print queue", 0, [this] { restore_runtime_direct_print_queue_state(*this); });

  record_gui_startup_phase("start_runtime_services");
  hotfolder.session.sync_service();
  start_app_updater(*this);
  run_guarded_startup_restore(*this, "hot-folder start-up reconciliation", 0,
                  [this] { reconcile_runtime_hotfolder_startup(*this); });

  record_gui_startup_phase("runtime_constructed");
}

}  // namespace dtf::gui::runtime
