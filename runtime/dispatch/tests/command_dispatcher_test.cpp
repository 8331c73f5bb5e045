#include "runtime/dispatch/command_dispatcher.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

using Command = dtf::qtui::MainWindowCommand;
using Family = ProductGuiCommandFamily;

dtf::qtui::MainWindowCommandRequest request_for(std::uint32_t command) {
  dtf::qtui::MainWindowCommandRequest request;
  request.command = static_cast<Command>(command);
  return request;
}

// Every window command id with the family that serves it.
TEST(CommandFamilies, EveryCommandIdMapsToItsFamily) {
  const std::pair<std::uint32_t, Family> table[] = {
      {0, Family::file_import},         {1, Family::file_import},         {2, Family::file_import},
      {3, Family::rip_output},          {4, Family::preview_navigation},  {5, Family::preview_navigation},
      {6, Family::preview_navigation},  {7, Family::preparation_setup},   {8, Family::preparation_setup},
      {9, Family::preparation_setup},   {10, Family::color_config},       {11, Family::color_config},
      {12, Family::color_config},       {13, Family::color_config},       {14, Family::color_config},
      {15, Family::settings},           {16, Family::settings},           {17, Family::settings},
      {18, Family::settings},           {19, Family::settings},           {20, Family::settings},
      {21, Family::settings},           {22, Family::settings},           {23, Family::settings},
      {24, Family::app_update},         {25, Family::app_update},         {26, Family::app_update},
      {27, Family::app_update},         {28, Family::app_menu},           {29, Family::app_menu},
      {30, Family::app_menu},           {31, Family::legacy_deferred},    {32, Family::rip_output},
      {33, Family::close_quit},         {34, Family::app_menu},           {35, Family::settings},
      {36, Family::legacy_deferred},    {1000, Family::legacy_deferred},
  };
  for (const auto& [command, family] : table) {
    EXPECT_EQ(product_gui_command_family_for(static_cast<Command>(command)), family) << "command " << command;
  }
}

TEST(CommandFamilies, NamesAndOwnership) {
  EXPECT_STREQ(product_gui_command_family_name(Family::app_menu), "app_menu");
  EXPECT_STREQ(product_gui_command_family_name(Family::color_config), "color_config");
  for (std::uint32_t value : {9u, 10u, 255u}) {
    EXPECT_STREQ(product_gui_command_family_name(static_cast<Family>(value)), "legacy_deferred");
    EXPECT_FALSE(product_gui_command_family_is_runtime_owned(static_cast<Family>(value)));
  }
  EXPECT_TRUE(product_gui_command_family_is_runtime_owned(Family::settings));
}

TEST(CommandDispatcher, RoutesEachCommandToItsFamilysHandler) {
  ProductGuiCommandHandlers handlers;
  for (std::size_t i = 0; i < kProductGuiCommandFamilyCount; ++i) {
    handlers.families[i].dispatch = [i](const dtf::qtui::MainWindowCommandRequest&, const dtf::qtui::UiWindowContext&) {
      return dtf::qtui::CommandResult{0, product_gui_command_family_name(static_cast<Family>(i)), "", 0};
    };
  }
  const ProductGuiCommandDispatcher dispatcher(std::move(handlers));
  EXPECT_EQ(dispatcher.dispatch_command_result(request_for(3), {}).code, "rip_output");
  EXPECT_EQ(dispatcher.dispatch_command_result(request_for(32), {}).code, "rip_output");
  for (std::uint32_t command : {28u, 29u, 30u, 34u}) {
    EXPECT_EQ(dispatcher.dispatch_command_result(request_for(command), {}).code, "app_menu");
  }
  EXPECT_EQ(dispatcher.dispatch_command_result(request_for(36), {}).code, "legacy_deferred");
}

TEST(CommandDispatcher, FamiliesWithoutHandlersAreAnsweredNotThrown) {
  ProductGuiCommandHandlers handlers;
  handlers[Family::settings].dispatch = [](const dtf::qtui::MainWindowCommandRequest&,
                                           const dtf::qtui::UiWindowContext&) {
    return dtf::qtui::CommandResult{0, "settings", "", 0};
  };
  handlers[Family::app_update].availability = [](const dtf::qtui::MainWindowCommandRequest&) {
    return dtf::qtui::CommandAvailability{true, false, "busy"};
  };
  const ProductGuiCommandDispatcher dispatcher(std::move(handlers));

  const dtf::qtui::CommandAvailability settings = dispatcher.command_availability(request_for(15));
  EXPECT_TRUE(settings.enabled && settings.visible && settings.reason.empty());

  const dtf::qtui::CommandAvailability update = dispatcher.command_availability(request_for(24));
  EXPECT_EQ(update.reason, "busy");
  EXPECT_FALSE(dispatcher.has_family_handler(Family::app_update));
  const dtf::qtui::CommandResult refused = dispatcher.dispatch_command_result(request_for(24), {});
  EXPECT_EQ(refused.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(refused.code, "product_gui_runtime.family_handler_missing");
  EXPECT_EQ(refused.message, "No runtime command handler is installed for app_update.");

  const dtf::qtui::CommandAvailability none = dispatcher.command_availability(request_for(0));
  EXPECT_FALSE(none.enabled || none.visible);
  EXPECT_EQ(none.reason, "No runtime command handler is installed for this command family.");
  EXPECT_EQ(dispatcher.dispatch_command_result(request_for(77), {}).message,
            "No runtime command handler is installed for legacy_deferred.");
  EXPECT_TRUE(dispatcher.has_family_handler(Family::settings));
  EXPECT_FALSE(dispatcher.has_family_handler(static_cast<Family>(200)));
}

TEST(CommandDispatcher, HandlerExceptionsPassThrough) {
  ProductGuiCommandHandlers handlers;
  handlers[Family::close_quit].dispatch = [](const dtf::qtui::MainWindowCommandRequest&,
                                             const dtf::qtui::UiWindowContext&) -> dtf::qtui::CommandResult {
    throw std::runtime_error("handler failed");
  };
  const ProductGuiCommandDispatcher dispatcher(std::move(handlers));
  EXPECT_THROW(dispatcher.dispatch_command_result(request_for(33), {}), std::runtime_error);
}

}  // namespace
}  // namespace dtf::gui::runtime
