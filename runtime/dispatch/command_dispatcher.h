#pragma once

// Window commands are served by family, not one by one: each command maps to
// one of ten families (by the handler that serves it, not by menu), and each
// family has one handler pair, a dispatch function and an availability
// function. The dispatcher owns the table, fixed at construction. A family
// without a handler is answered, never an exception. GUI thread only.

#include <array>
#include <cstdint>
#include <functional>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

enum class ProductGuiCommandFamily : std::uint32_t {
  app_menu = 0,
  file_import = 1,
  rip_output = 2,
  app_update = 3,
  close_quit = 4,
  preview_navigation = 5,
  preparation_setup = 6,
  settings = 7,
  color_config = 8,
  legacy_deferred = 9,  // and any larger value
};

inline constexpr std::size_t kProductGuiCommandFamilyCount = 10;

// The family's name; "legacy_deferred" above 8.
const char* product_gui_command_family_name(ProductGuiCommandFamily family);
// The family of a command; legacy_deferred above 35.
ProductGuiCommandFamily product_gui_command_family_for(dtf::qtui::MainWindowCommand command);
// True for families 0 to 8.
bool product_gui_command_family_is_runtime_owned(ProductGuiCommandFamily family);

struct ProductGuiCommandHandler {
  std::function<dtf::qtui::CommandResult(const dtf::qtui::MainWindowCommandRequest&,
                                         const dtf::qtui::UiWindowContext&)>
      dispatch;
  std::function<dtf::qtui::CommandAvailability(const dtf::qtui::MainWindowCommandRequest&)> availability;
};

// One handler pair per family, in family order 0 to 9; either function of a
// pair may be empty.
struct ProductGuiCommandHandlers {
  std::array<ProductGuiCommandHandler, kProductGuiCommandFamilyCount> families;

  ProductGuiCommandHandler& operator[](ProductGuiCommandFamily family);
  const ProductGuiCommandHandler& operator[](ProductGuiCommandFamily family) const;
};

class ProductGuiCommandDispatcher {
 public:
  explicit ProductGuiCommandDispatcher(ProductGuiCommandHandlers handlers);

  // The family's availability function; else enabled and visible when it
  // has a dispatch function; else disabled and hidden with a reason.
  dtf::qtui::CommandAvailability command_availability(const dtf::qtui::MainWindowCommandRequest& request) const;
  // The family's dispatch function (its exceptions pass through); else
  // status 1 "product_gui_runtime.family_handler_missing".
  dtf::qtui::CommandResult dispatch_command_result(const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context) const;
  // Families above 8 give the legacy_deferred pair.
  const ProductGuiCommandHandler& handler_for(ProductGuiCommandFamily family) const;
  // Whether the family's dispatch function is installed.
  bool has_family_handler(ProductGuiCommandFamily family) const;

 private:
  ProductGuiCommandHandlers handlers_;
};

}  // namespace dtf::gui::runtime
