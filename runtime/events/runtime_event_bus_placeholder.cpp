// Stands in until the event bus keeps and delivers events: nothing is kept,
// nobody is called, events leave unstamped.
#include "runtime/events/runtime_event_bus.h"

namespace dtf::gui::runtime {

const char* product_gui_event_kind_name(ProductGuiEventKind) { return "unknown"; }

ProductGuiEvent ProductGuiEvent::log_message(std::string) { return {}; }
ProductGuiEvent ProductGuiEvent::status_message(std::string) { return {}; }
ProductGuiEvent ProductGuiEvent::queue_changed(std::vector<std::string>) { return {}; }
ProductGuiEvent ProductGuiEvent::updater_state_changed(std::string, std::string) { return {}; }
ProductGuiEvent ProductGuiEvent::preview_ready(std::string, dtf::qtui::PreviewUpdateEvent) { return {}; }
ProductGuiEvent ProductGuiEvent::failure(ProductGuiEventKind, std::string, dtf::qtui::UiErrorModel) { return {}; }

std::string product_gui_event_debug_string(const ProductGuiEvent&) { return {}; }

ProductGuiEvent ProductGuiEventBus::publish(ProductGuiEvent event) { return event; }
std::uint64_t ProductGuiEventBus::subscribe(Subscriber) { return 0; }
bool ProductGuiEventBus::unsubscribe(std::uint64_t) { return false; }
std::vector<ProductGuiEvent> ProductGuiEventBus::recent() const { return {}; }

}  // namespace dtf::gui::runtime
