#include "runtime/service/command_handlers.h"

#include <exception>
#include <utility>

#include "core/foundation/logger.h"
#include "runtime/import/import_command_handler.h"
#include "runtime/rip/rip_command_handler.h"
#include "runtime/service/app_menu_and_close.h"
#include "runtime/service/color_config_offer.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/snapshot_builder.h"
#include "runtime/service/update_sessions.h"
#include "runtime/workspace/rip_output_selection.h"
#include "runtime/workspace/selection_routing.h"
#include "runtime/workspace/side_effect_plan_application.h"

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using CommandFamily = ProductGuiCommandFamily;
using InteractionFamily = ProductGuiInteractionFamily;
using Request = dtf::qtui::MainWindowCommandRequest;
using Context = dtf::qtui::UiWindowContext;

dtf::qtui::CommandAvailability always_available(const Request&) { return {true, true, {}}; }

ProductGuiSideEffectRuntime& side_effects(ProductQtRuntimeService& service) { return *service.dispatch.side_effects; }

ProductGuiPreparationSideEffectRequest preparation_request(const ProductGuiInteractionRequest& request) {
  return {request.row_id, request.row_ids, request.action};
}

// The snapshot callback: a poll that fails must never leave the snapshot
// builder, so the window keeps getting answers (the failure is logged and
// shown as the status).
dtf::qtui::MainWindowSnapshot guarded_snapshot(ProductQtRuntimeService& service) {
  std::string failure;
  try {
    return make_runtime_snapshot(service);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  Logger::instance().log(LogLevel::ERROR, "ZUVRA runtime snapshot stopped by exception: ", failure);
  service.state.append_log_line("[ERROR] Runtime snapshot failed: " + failure);
  service.state.set_status("Runtime snapshot failed: " + failure);
  return {};
}

}  // namespace

ProductGuiCommandHandlers make_product_runtime_main_command_handlers(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* self = &service;
  ProductGuiCommandHandlers handlers;
  handlers[CommandFamily::app_menu] = {
      [self](const Request& request, const Context& context) { return handle_app_menu_command(*self, request, context); },
      always_available};
  handlers[CommandFamily::file_import] = {
      [self](const Request& request, const Context& context) {
        return handle_file_import_command(*self, request, context);
      },
      always_available};
  handlers[CommandFamily::rip_output] = {
      [self](const Request& request, const Context& context) {
        return handle_rip_output_command(*self, request, context);
      },
      always_available};
  handlers[CommandFamily::app_update] = {
      [self](const Request& request, const Context& context) {
        return handle_app_update_command(*self, request, context);
      },
      always_available};
  handlers[CommandFamily::close_quit] = {
      [self](const Request& request, const Context& context) { return handle_close_command(*self, request, context); },
      [self](const Request& request) { return close_command_availability(*self, request); }};
  handlers[CommandFamily::preview_navigation] = {
      [self](const Request& request, const Context& context) {
        return side_effects(*self).dispatch_preview_navigation_command({request.command}, context);
      },
      always_available};
  handlers[CommandFamily::preparation_setup] = {
      [self](const Request& request, const Context& context) {
        return side_effects(*self).dispatch_preparation_setup_command({request.command}, context);
      },
      always_available};
  handlers[CommandFamily::settings] = {
      [self](const Request& request, const Context& context) {
        return handle_settings_command(*self, request, context);
      },
      [self](const Request& request) { return settings_command_availability(*self, request); }};
  handlers[CommandFamily::color_config] = {
      [self](const Request& request, const Context& context) {
        if (request.command == Command::offer_bundled_color_config) return offer_bundled_color_config(*self, context);
        return side_effects(*self).dispatch_color_config_command({request.command}, context);
      },
      always_available};
  handlers[CommandFamily::legacy_deferred] = {
      [](const Request&, const Context&) {
        return dtf::qtui::CommandResult{dtf::qtui::kCommandRefused, "product_gui_runtime.deferred_route_unsupported",
                                        "Runtime command route is not implemented.", 0};
      },
      always_available};
  return handlers;
}

ProductGuiInteractionHandlers make_product_runtime_main_interaction_handlers(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* self = &service;
  using Kind = ProductGuiInteractionKind;
  ProductGuiInteractionHandlers handlers;
  handlers[InteractionFamily::selection] = [self](const ProductGuiInteractionRequest& request, const Context& context) {
    return select_preparation_with_result(*self, request.ids, context);
  };
  handlers[InteractionFamily::queue_remove] = [self](const ProductGuiInteractionRequest& request,
                                                     const Context& context) {
    if (request.kind == Kind::output_action) {
      return side_effects(*self).dispatch_output_action({request.ids, request.action}, context);
    }
    return side_effects(*self).dispatch_queue_remove_preparation(preparation_request(request), context);
  };
  handlers[InteractionFamily::quantity_size_line] = [self](const ProductGuiInteractionRequest& request,
                                                           const Context& context) {
    return side_effects(*self).dispatch_quantity_size_line({request.row_id, {}, request.action}, context);
  };
  handlers[InteractionFamily::preview_navigation] = [self](const ProductGuiInteractionRequest& request,
                                                           const Context& context) {
    if (request.kind == Kind::preview_background) {
      return side_effects(*self).dispatch_preview_background({request.background, request.background_rgb}, context);
    }
    return side_effects(*self).dispatch_preview_navigation_preparation({request.row_id, {}, request.action},
                                                                       context);
  };
  handlers[InteractionFamily::preparation_setup] = [self](const ProductGuiInteractionRequest& request,
                                                          const Context& context) {
    if (request.kind == Kind::move) {
      return side_effects(*self).dispatch_move_preparation({request.row_ids, request.target_id}, context);
    }
    return side_effects(*self).dispatch_preparation_setup_preparation({request.row_id, {}, request.action}, context);
  };
  handlers[InteractionFamily::color_config] = [self](const ProductGuiInteractionRequest& request,
                                                     const Context& context) {
    return side_effects(*self).dispatch_color_config_preparation({request.row_id, {}, request.action}, context);
  };
  handlers[InteractionFamily::legacy_deferred] = [](const ProductGuiInteractionRequest&, const Context&) {
    return dtf::qtui::CommandResult{dtf::qtui::kCommandRefused,
                                    "product_gui_runtime.interaction_deferred_route_unsupported",
                                    "Runtime interaction route is not implemented.", 0};
  };
  return handlers;
}

ProductGuiSideEffectRuntimeAdapters make_product_runtime_main_side_effect_adapters(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* self = &service;
  const auto apply = [self](const ProductGuiSideEffectPlan& plan, const Context& context) {
    return apply_side_effect_plan(*self, plan, context);
  };
  ProductGuiSideEffectRuntimeAdapters adapters;
  adapters.query_row = [self](const std::string& row_id) { return query_preparation_row_state(*self, row_id); };
  adapters.apply_quantity_size_line = apply;
  adapters.apply_queue_remove = apply;
  adapters.apply_preview_navigation = apply;
  adapters.apply_settings = apply;
  adapters.apply_preparation_setup = apply;
  adapters.apply_color_config = apply;
  adapters.select_queue_outputs = [self](const ProductGuiSideEffectPlan& plan, const Context& context) {
    return select_rip_output_with_result(*self, plan.ids, context);
  };
  return adapters;
}

void install_runtime_dispatch(ProductQtRuntimeService& service) {
  RuntimeDispatch& dispatch = service.dispatch;
  if (dispatch.runtime) return;
  ProductQtRuntimeService* self = &service;
  dispatch.side_effects.emplace(make_product_runtime_main_side_effect_adapters(service));
  dispatch.interactions.emplace(make_product_runtime_main_interaction_handlers(service));
  dispatch.commands.emplace(make_product_runtime_main_command_handlers(service));
  ProductGuiRuntimeCallbacks callbacks;
  callbacks.snapshot = [self] { return guarded_snapshot(*self); };
  callbacks.language = [self] { return runtime_effective_language(*self); };
  callbacks.availability = [self](const Request& request) {
    return self->dispatch.commands->command_availability(request);
  };
  callbacks.dispatch = [self](const Request& request, const Context& context) {
    return self->dispatch.commands->dispatch_command_result(request, context);
  };
  dispatch.runtime.emplace(std::move(callbacks), &service.state);
}

}  // namespace dtf::gui::runtime
