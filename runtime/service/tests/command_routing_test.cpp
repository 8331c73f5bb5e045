// Every window command and interaction, through the real service, reaches
// the handler of its family; unknown ones are refused with their sentence.
// Side-effect plans are recorded at the adapters, so the table also shows
// which plan each command becomes.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/service/command_handlers.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "services/diagnostics/breadcrumbs.h"
#include "testing/runtime/counting_posting_hooks.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using Family = ProductGuiSideEffectFamily;
using Op = ProductGuiSideEffectOperation;

class ServiceRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RipSettings().save());  // the language command reads the file afresh
    service = create_product_runtime_service(RipSettings{}, JobSettings{});
    install_runtime_dispatch(*service);
    // Plans are recorded where the workspace would carry them out.
    ProductGuiSideEffectRuntimeAdapters adapters = make_product_runtime_main_side_effect_adapters(*service);
    adapters.query_row = [](const std::string& id) {
      if (id == "nest:1") return ProductGuiPreparationRowState{3, true, 1, false};
      return ProductGuiPreparationRowState{id.rfind("file:", 0) == 0 ? 1 : 0, id.rfind("file:", 0) == 0, 2, false};
    };
    const auto record = [this](const ProductGuiSideEffectPlan& plan, const dtf::qtui::UiWindowContext&) {
      plans.push_back(plan);
      return dtf::qtui::CommandResult{dtf::qtui::kCommandOk, "plan", "", 0};
    };
    adapters.apply_quantity_size_line = record;
    adapters.apply_queue_remove = record;
    adapters.apply_preview_navigation = record;
    adapters.apply_settings = record;
    adapters.apply_preparation_setup = record;
    adapters.apply_color_config = record;
    adapters.select_queue_outputs = record;
    service->dispatch.side_effects.emplace(std::move(adapters));
  }

  dtf::qtui::CommandResult run(std::uint32_t command) {
    dtf::qtui::MainWindowCommandRequest request;
    request.command = static_cast<Command>(command);
    return service->dispatch_command_result(request, dtf::qtui::make_runtime_parent(11));
  }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::vector<ProductGuiSideEffectPlan> plans;
};

struct Route {
  std::uint32_t command;
  std::uint32_t status;
  const char* code;  // "plan": the command became a side-effect plan
  std::optional<Family> family = std::nullopt;
  std::optional<Op> operation = std::nullopt;
};

TEST_F(ServiceRouting, EveryCommandReachesTheHandlerOfItsFamily) {
  const Route routes[] = {
      {0, 5, "product_gui_runtime.add_files_cancelled"},  // no picker answers: nothing chosen
      {1, 5, "product_gui_runtime.add_folder_cancelled"},
      {2, 5, "product_gui_runtime.add_archive_cancelled"},
      {3, 3, "product_gui_runtime.rip_selection_empty"},
      {4, 0, "plan", Family::preview_navigation, Op::preview_zoom_out},
      {5, 0, "plan", Family::preview_navigation, Op::preview_zoom_in},
      {6, 0, "plan", Family::preview_navigation, Op::preview_zoom_fit},
      {7, 0, "plan", Family::preparation_setup, Op::draft_linearization},
      {8, 0, "plan", Family::preparation_setup, Op::linearization},
      {9, 0, "plan", Family::preparation_setup, Op::linearization_wizard},
      {10, 0, "plan", Family::color_config, Op::export_linearization},
      {11, 0, "plan", Family::color_config, Op::import_linearization},
      {12, 0, "plan", Family::color_config, Op::export_color_config},
      {13, 0, "plan", Family::color_config, Op::import_color_config},
      {14, 0, "product_gui_runtime.first_launch_color_config_skipped"},
      {15, 0, "plan", Family::settings, Op::nesting_settings},
      {16, 0, "plan", Family::settings, Op::default_job_settings},
      {17, 0, "plan", Family::settings, Op::printer_settings},
      {18, 0, "plan", Family::settings, Op::image_processing},
      {19, 0, "plan", Family::settings, Op::filename_copies},
      {20, 0, "plan", Family::settings, Op::sheet_annotations},
      {21, 0, "plan", Family::settings, Op::rip_performance},
      {22, 0, "plan", Family::settings, Op::hot_folder},
      {23, 0, "plan", Family::settings, Op::output_settings},
      {24, 0, "product_gui_runtime.startup_update_check_started"},
      {25, 0, "product_gui_runtime.update_activity_tick_inactive"},
      {26, 1, "product_gui_runtime.updates_unavailable"},
      {27, 1, "product_gui_runtime.background_ai_pack_disabled"},
      {28, 0, "product_gui_runtime.whats_new_dialog"},
      {29, 5, "product_gui_runtime.diagnostics_cancelled"},
      {30, 5, "product_gui_runtime.language_cancelled"},
      {31, 1, "product_gui_runtime.deferred_route_unsupported"},
      {32, 0, "product_gui_runtime.cancel_rip"},
      {33, 3, "product_gui_runtime.close_window_missing"},
      {34, 0, "product_gui_runtime.about"},
      {35, 0, "plan", Family::settings, Op::working_folder},
      {36, 1, "product_gui_runtime.deferred_route_unsupported"},
      {4096, 1, "product_gui_runtime.deferred_route_unsupported"},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE("command " + std::to_string(route.command));
    const std::size_t plans_before = plans.size();
    const dtf::qtui::CommandResult result = run(route.command);
    EXPECT_EQ(result.status, route.status);
    EXPECT_EQ(result.code, route.code);
    if (route.family) {
      ASSERT_EQ(plans.size(), plans_before + 1);
      EXPECT_EQ(plans.back().family, *route.family);
      EXPECT_EQ(plans.back().operation, *route.operation);
    } else {
      EXPECT_EQ(plans.size(), plans_before);
    }
    EXPECT_TRUE(service->command_availability({static_cast<Command>(route.command), {}, 60}).enabled);
  }
}

TEST_F(ServiceRouting, UnknownCommandsAreRefusedWithTheirSentence) {
  for (std::uint32_t command : {31u, 36u, 100u}) {
    const dtf::qtui::CommandResult result = run(command);
    EXPECT_EQ(result.status, dtf::qtui::kCommandRefused);
    EXPECT_EQ(result.message, "Runtime command route is not implemented.");
    EXPECT_EQ(result.presented, 0u);
  }
}

TEST_F(ServiceRouting, EveryInteractionReachesItsHandler) {
  ProductGuiInteractionDispatcher& interactions = *service->dispatch.interactions;
  const dtf::qtui::UiWindowContext context = dtf::qtui::make_runtime_parent(11);

  EXPECT_EQ(interactions.dispatch_select_preparation({{"file:1"}}, context).code,
            "product_gui_runtime.selection");  // the selection handler of the workspace

  struct ActionRoute {
    ProductGuiPreparationActionRequest request;
    Family family;
    Op operation;
  };
  const ActionRoute actions[] = {
      {{"file:1", {}, "delete"}, Family::queue_remove, Op::remove_preparation},
      {{"file:1", {}, "qty_plus"}, Family::quantity_size_line, Op::quantity},
      {{"file:1", {}, "edit_size"}, Family::quantity_size_line, Op::edit_size},
      {{"file:1", {}, "toggle_halftone_preview"}, Family::preview_navigation, Op::toggle_halftone_preview},
      {{"file:1", {}, "set_background_tolerance:4"}, Family::preview_navigation, Op::preview_effect_settings},
      {{"file:1", {}, "set_background_manual_rgb:1,2,3"}, Family::color_config, Op::preview_effect_settings},
      {{"nest:1", {}, "set_nest_mode:vector"}, Family::preparation_setup, Op::set_nest_mode_vector},
      {{"nest:1", {}, "rename_nest:Caps"}, Family::preparation_setup, Op::rename_nest},
  };
  for (const ActionRoute& route : actions) {
    SCOPED_TRACE(route.request.action);
    const std::size_t before = plans.size();
    EXPECT_EQ(interactions.dispatch_preparation_action(route.request, context).code, "plan");
    ASSERT_EQ(plans.size(), before + 1);
    EXPECT_EQ(plans.back().family, route.family);
    EXPECT_EQ(plans.back().operation, route.operation);
  }

  interactions.dispatch_move_preparation({{"file:1"}, "nest:1"}, context);
  EXPECT_EQ(plans.back().operation, Op::move_preparation);
  interactions.dispatch_output_action({{"ripout:1"}, "save_to_folder"}, context);
  EXPECT_EQ(plans.back().operation, Op::save_output);
  interactions.dispatch_preview_background({"solid", 0x224466u}, context);
  EXPECT_EQ(plans.back().operation, Op::preview_background);
  service->dispatch.side_effects->dispatch_output_selection({{"ripout:1"}}, context);
  EXPECT_EQ(plans.back().operation, Op::select_output);

  const std::size_t before = plans.size();
  const dtf::qtui::CommandResult unknown = interactions.dispatch_preparation_action({"file:1", {}, "spin"}, context);
  EXPECT_EQ(unknown.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(unknown.code, "product_gui_runtime.interaction_deferred_route_unsupported");
  EXPECT_EQ(unknown.message, "Runtime interaction route is not implemented.");
  EXPECT_EQ(interactions.dispatch_output_action({{"ripout:1"}, "print"}, context).code,
            "product_gui_runtime.interaction_deferred_route_unsupported");
  EXPECT_EQ(plans.size(), before);
}

// A handler that throws never takes the service down: the command fails
// with a stable code, the error is recorded, and the next command runs.
TEST_F(ServiceRouting, ExceptionsBecomeFailedResults) {
  ProductGuiSideEffectRuntimeAdapters throwing;
  throwing.apply_preview_navigation = [](const ProductGuiSideEffectPlan& plan,
                                         const dtf::qtui::UiWindowContext&) -> dtf::qtui::CommandResult {
    if (plan.operation == Op::preview_zoom_in) throw std::runtime_error("zoom store broke");
    throw 42;
  };
  service->dispatch.side_effects.emplace(std::move(throwing));
  testing::CountingPostingHooks window;
  diagnostics_clear_breadcrumbs();

  const dtf::qtui::CommandResult failed = run(static_cast<std::uint32_t>(Command::zoom_in));
  EXPECT_EQ(failed.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(failed.code, "product_gui_runtime.command_exception");
  EXPECT_EQ(failed.message, "Operation stopped safely: zoom store broke");
  EXPECT_EQ(service->state.error().title, "Runtime command unavailable");
  EXPECT_EQ(service->state.status_text(), failed.message);
  EXPECT_EQ(window.notify_now.load(), 1);
  const std::vector<DiagnosticsBreadcrumb> crumbs = diagnostics_recent_breadcrumbs();
  ASSERT_FALSE(crumbs.empty());
  EXPECT_EQ(crumbs.back().name, "runtime_command_failed");
  EXPECT_EQ(crumbs.back().fields, (DiagnosticsFields{{"code", "product_gui_runtime.command_exception"}}));

  const dtf::qtui::CommandResult unknown = run(static_cast<std::uint32_t>(Command::zoom_out));
  EXPECT_EQ(unknown.code, "product_gui_runtime.command_exception");
  EXPECT_EQ(unknown.message, "Operation stopped safely because of an unexpected runtime error.");
  EXPECT_EQ(run(static_cast<std::uint32_t>(Command::about)).status, dtf::qtui::kCommandOk);
}

TEST_F(ServiceRouting, SuccessReportsThroughStatusLogAndWindow) {
  testing::CountingPostingHooks window;
  const dtf::qtui::CommandResult about = run(static_cast<std::uint32_t>(Command::about));
  EXPECT_EQ(about.message, "About dialog completed.");
  EXPECT_EQ(service->state.status_text(), "About dialog completed.");
  EXPECT_EQ(service->state.recent_log_text(), "About dialog completed.");
  EXPECT_EQ(window.notify_now.load(), 1);
  EXPECT_FALSE(service->state.has_error());

  // With a window the close command asks it to close.
  EXPECT_EQ(run(static_cast<std::uint32_t>(Command::quit)).code, "product_gui_runtime.close_requested");
  EXPECT_EQ(window.close_requests.load(), 1);
}

}  // namespace
}  // namespace dtf::gui::runtime
