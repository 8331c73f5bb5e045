#pragma once

// The service's dispatch members: the command and interaction dispatchers,
// the side-effect runtime and the runtime facade over the service's state.
// They are built together, once, by install_runtime_dispatch
// (runtime/service/command_handlers.h); until then each is empty.

#include <optional>

#include "runtime/dispatch/command_dispatcher.h"
#include "runtime/dispatch/interaction_dispatcher.h"
#include "runtime/dispatch/side_effect_runtime.h"
#include "runtime/events/runtime_facade.h"

namespace dtf::gui::runtime {

struct RuntimeDispatch {
  std::optional<ProductGuiCommandDispatcher> commands;
  std::optional<ProductGuiInteractionDispatcher> interactions;
  std::optional<ProductGuiSideEffectRuntime> side_effects;
  std::optional<ProductGuiRuntime> runtime;  // over the service's own state
};

}  // namespace dtf::gui::runtime
