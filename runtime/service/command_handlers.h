#pragma once

// The service's routing tables: which handler serves each command family,
// each interaction family, and each side-effect family, and the wiring of
// the dispatchers and the runtime facade over the service's state. Every
// handler captures only the service, and looks its members up when called.

#include "runtime/dispatch/command_dispatcher.h"
#include "runtime/dispatch/interaction_dispatcher.h"
#include "runtime/dispatch/side_effect_plan.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

ProductGuiCommandHandlers make_product_runtime_main_command_handlers(ProductQtRuntimeService& service);
ProductGuiInteractionHandlers make_product_runtime_main_interaction_handlers(ProductQtRuntimeService& service);
ProductGuiSideEffectRuntimeAdapters make_product_runtime_main_side_effect_adapters(ProductQtRuntimeService& service);

// Builds the command and interaction dispatchers, the side-effect runtime
// and the runtime facade (snapshot builder, settings language, dispatcher)
// into service.dispatch; a second call changes nothing. The constructor
// calls it; the window interface calls it too before first use.
void install_runtime_dispatch(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
