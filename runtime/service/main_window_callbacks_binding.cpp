// The product window's callback bundle: every hook holds its own reference
// to the service and does its runtime work on the GUI thread before it
// returns; results the window does not use are dropped, because the runtime
// reports through its status, log and error channels.
#include "runtime/service/main_window_callbacks_binding.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/foundation/logger.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/host/platform_services.h"
#include "runtime/host/window_posting.h"
#include "runtime/import/import_commands.h"
#include "runtime/outputs/direct_print_enqueue.h"
#include "runtime/rip/send_to_rip.h"
#include "runtime/service/command_handlers.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "runtime/startup/session_restore_path.h"
#include "runtime/workspace/preparation_context_menu_actions.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::UiWindowContext;
using IdsCallback = dtf::qtui::RipOutputIdsCallback;
using IdsActionCallback = dtf::qtui::RipOutputIdsActionCallback;

constexpr const char* kRegionBoundsInvalid =
    "The Direct Print region was not changed because its vertical bounds are invalid.";
constexpr const char* kRegionJobsNotWaiting =
    "A print region can be changed only while every selected job is waiting in the Direct Print queue.";

void refuse_region(ProductQtRuntimeService& service, const std::string& message) {
  service.direct_print.status_text = message;
  service.state.append_log_line("[ERROR] " + message);
}

ProductGuiInteractionDispatcher& interactions(ProductQtRuntimeService& service) {
  install_runtime_dispatch(service);
  return *service.dispatch.interactions;
}

// The consumables dialog of the Direct Print runtime: the runtime's own
// sentence, parented to the window.
void show_consumables_save_error(ProductQtRuntimeService& service, std::uint64_t window_id) {
  product_gui_platform_services().show_message(
      {window_id, "Direct Print", service.direct_print.status_text, ProductGuiDialogIcon::warning});
}

void set_preview_background(ProductQtRuntimeService& service, std::string mode, std::uint32_t rgb,
                            std::uint64_t window_id) {
  const UiWindowContext context = dtf::qtui::make_runtime_parent(window_id);
  try {
    interactions(service).dispatch_preview_background({std::move(mode), rgb}, context);
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "ZUVRA preview-background update stopped by exception: ", e.what());
    runtime_command_failed(service, std::string("Preview background was not changed: ") + e.what(),
                           "product_gui_runtime.preview_background_exception");
  } catch (...) {
    Logger::instance().log(LogLevel::ERROR, "ZUVRA preview-background update stopped by unknown exception.");
    runtime_command_failed(service, "Preview background was not changed because of an unexpected runtime error.",
                           "product_gui_runtime.preview_background_exception");
  }
}

}  // namespace

void select_direct_print_items(ProductQtRuntimeService& service, const std::vector<std::string>& ids) {
  DirectPrintRuntimeState& direct = service.direct_print;
  direct.selected_id.clear();
  direct.selected_ids.clear();
  direct.selected_item_started = false;
  service.state.selection.clear_preparation();
  service.state.selection.clear_ready_output();
  for (ProductGuiQueueRowState& row : service.outputs.coordinator.rows) row.selected = false;

  const RuntimeDirectPrintQueueItem* first = nullptr;
  for (const std::string& id : ids) {
    const RuntimeDirectPrintQueueItem* item = find_direct_print_item(service, id);
    if (item == nullptr) continue;
    if (std::find(direct.selected_ids.begin(), direct.selected_ids.end(), item->id) == direct.selected_ids.end()) {
      direct.selected_ids.push_back(item->id);
    }
    if (first == nullptr) first = item;
  }
  if (first != nullptr) {
    direct.selected_id = first->id;
    show_direct_print_item(service, *first, false);
    direct.selected_item_started = first->in_flight;
  }
  persist_runtime_direct_print_queue_state(service);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

void set_direct_print_region(ProductQtRuntimeService& service, std::vector<std::string> ids, double top,
                             double bottom) {
  if (ids.empty() && !service.direct_print.selected_id.empty()) ids.push_back(service.direct_print.selected_id);
  if (!std::isfinite(top) || !std::isfinite(bottom) || ids.empty() || top >= bottom || bottom > 1.0 || top < 0.0) {
    refuse_region(service, kRegionBoundsInvalid);
    return;
  }
  if (top <= 1e-9 && bottom >= 0.999999999) {
    clear_direct_print_region(service, ids);
    return;
  }
  const std::vector<RuntimeDirectPrintQueueItem*> items = waiting_direct_print_jobs(service, ids);
  if (items.empty()) {
    refuse_region(service, kRegionJobsNotWaiting);
    return;
  }
  for (RuntimeDirectPrintQueueItem* item : items) {
    item->region_enabled = true;
    item->region_top_fraction = top;
    item->region_bottom_fraction = bottom;
    item->state_text = "Print region selected.";
  }
  service.direct_print.status_text = "Direct Print region saved for the waiting queue job.";
  persist_runtime_direct_print_queue_state(service);
  ++service.state.queue_revision;
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

// The process check of the printer's interlock list belongs to the printer
// connection code, which this build does not hold; neither is a printer
// profile ever loaded here, and without one nothing can block.
bool direct_print_interlock_active(const ProductQtRuntimeService&) { return false; }

dtf::qtui::MainWindowCallbacks make_product_qt_callbacks(const std::shared_ptr<ProductQtRuntimeService>& service) {
  dtf::qtui::MainWindowCallbacks callbacks;
  callbacks.runtime = service;
  callbacks.auto_refresh = true;
  const UiLanguage language = runtime_effective_language(*service);
  for (const StartupRestoreNotice& notice : take_startup_restore_notices(*service)) {
    callbacks.startup_errors.push_back(startup_restore_error_model(notice, language));
  }

  callbacks.query_snapshot = [service] { return service->query_snapshot(); };
  callbacks.query_language = [service] { return service->query_language(); };
  callbacks.prepare_close = [service](std::string& reason) { return service->prepare_close(reason); };
  callbacks.run_command = [service](dtf::qtui::MainWindowCommand command, std::uint64_t window_id) {
    dtf::qtui::MainWindowCommandRequest request;
    request.command = command;
    service->dispatch_command(request, window_id);
  };
  callbacks.add_paths = [service](std::vector<std::string> paths, std::uint64_t window_id) {
    return service->add_paths(std::move(paths), window_id);
  };
  callbacks.cancel_import = [service] { cancel_runtime_import(*service); };
  callbacks.show_preparation_context_menu = [service](std::string row_id, std::vector<std::string> selected,
                                                      std::int32_t x, std::int32_t y, std::uint64_t window_id) {
    show_preparation_context_menu(*service, row_id, std::move(selected), x, y, window_id);
  };
  callbacks.select_preparation = [service](std::vector<std::string> ids, std::uint64_t window_id) {
    interactions(*service).dispatch_select_preparation({std::move(ids)}, dtf::qtui::make_runtime_parent(window_id));
  };
  callbacks.send_to_rip = [service](std::vector<std::string> ids, std::uint64_t window_id) {
    send_to_rip_with_result(*service, std::move(ids), dtf::qtui::make_runtime_parent(window_id));
  };
  callbacks.select_rip_outputs = IdsCallback([service](std::vector<std::string> ids, std::uint64_t window_id) {
    install_runtime_dispatch(*service);
    service->dispatch.side_effects->dispatch_output_selection({std::move(ids)},
                                                             dtf::qtui::make_runtime_parent(window_id));
  });
  callbacks.send_rip_outputs_to_printer = IdsCallback([service](std::vector<std::string> ids, std::uint64_t window_id) {
    enqueue_rip_output_for_print(*service, std::move(ids), window_id);
  });
  callbacks.rip_output_action = IdsActionCallback([service](std::vector<std::string> ids, std::string action, std::uint64_t window_id) {
    interactions(*service).dispatch_output_action({std::move(ids), std::move(action)},
                                                  dtf::qtui::make_runtime_parent(window_id));
  });
  callbacks.direct_print_interlock_active = [service] { return direct_print_interlock_active(*service); };
  callbacks.select_direct_print_items = IdsCallback([service](std::vector<std::string> ids, std::uint64_t) {
    select_direct_print_items(*service, ids);
  });
  callbacks.direct_print_action = IdsActionCallback([service](std::vector<std::string> ids, std::string action,
                                            std::uint64_t window_id) {
    direct_print_action(*service, std::move(ids), action, window_id);
  });
  callbacks.reset_media_roll = [service](double length, std::uint64_t window_id) {
    if (!reset_direct_print_media_roll(*service, length, 0)) show_consumables_save_error(*service, window_id);
  };
  callbacks.set_direct_print_region = [service](std::vector<std::string> ids, double top, double bottom,
                                                std::uint64_t) {
    set_direct_print_region(*service, std::move(ids), top, bottom);
  };
  callbacks.move_preparation = [service](std::vector<std::string> ids, std::string target, std::uint64_t window_id) {
    interactions(*service).dispatch_move_preparation({std::move(ids), std::move(target)},
                                                     dtf::qtui::make_runtime_parent(window_id));
  };
  callbacks.preparation_action = [service](std::vector<std::string> ids, std::string action,
                                           std::uint64_t window_id) {
    interactions(*service).dispatch_preparation_action({{}, std::move(ids), std::move(action)},
                                                       dtf::qtui::make_runtime_parent(window_id));
  };
  callbacks.preparation_row_action = [service](std::string row_id, std::string action, std::uint64_t window_id) {
    interactions(*service).dispatch_preparation_action({std::move(row_id), {}, std::move(action)},
                                                       dtf::qtui::make_runtime_parent(window_id));
  };
  callbacks.set_preview_background = [service](std::string mode, std::uint32_t rgb, std::uint64_t window_id) {
    set_preview_background(*service, std::move(mode), rgb, window_id);
  };
  return callbacks;
}

}  // namespace dtf::gui::runtime
