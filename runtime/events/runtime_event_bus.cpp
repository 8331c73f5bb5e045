#include "runtime/events/runtime_event_bus.h"

#include <utility>

namespace dtf::gui::runtime {

const char* product_gui_event_kind_name(ProductGuiEventKind kind) {
  switch (kind) {
    case ProductGuiEventKind::log_message:
      return "log_message";
    case ProductGuiEventKind::status_message:
      return "status_message";
    case ProductGuiEventKind::rip_progress:
      return "rip_progress";
    case ProductGuiEventKind::rip_done:
      return "rip_done";
    case ProductGuiEventKind::rip_failed:
      return "rip_failed";
    case ProductGuiEventKind::thumbnail_ready:
      return "thumbnail_ready";
    case ProductGuiEventKind::thumbnail_failed:
      return "thumbnail_failed";
    case ProductGuiEventKind::preview_ready:
      return "preview_ready";
    case ProductGuiEventKind::preview_failed:
      return "preview_failed";
    case ProductGuiEventKind::queue_changed:
      return "queue_changed";
    case ProductGuiEventKind::ready_output_changed:
      return "ready_output_changed";
    case ProductGuiEventKind::updater_state_changed:
      return "updater_state_changed";
    case ProductGuiEventKind::hot_folder_state_changed:
      return "hot_folder_state_changed";
    case ProductGuiEventKind::settings_changed:
      return "settings_changed";
    case ProductGuiEventKind::feature_capability_changed:
      return "feature_capability_changed";
    case ProductGuiEventKind::background_ai_unavailable:
      return "background_ai_unavailable";
  }
  return "unknown";
}

ProductGuiEvent ProductGuiEvent::log_message(std::string text) {
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::log_message;
  event.message = std::move(text);
  return event;
}

ProductGuiEvent ProductGuiEvent::status_message(std::string text) {
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::status_message;
  event.message = std::move(text);
  return event;
}

ProductGuiEvent ProductGuiEvent::queue_changed(std::vector<std::string> ids) {
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::queue_changed;
  event.ids = std::move(ids);
  return event;
}

ProductGuiEvent ProductGuiEvent::updater_state_changed(std::string state, std::string message) {
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::updater_state_changed;
  event.state = std::move(state);
  event.message = std::move(message);
  return event;
}

ProductGuiEvent ProductGuiEvent::preview_ready(std::string subject, dtf::qtui::PreviewUpdateEvent preview) {
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::preview_ready;
  event.subject = std::move(subject);
  event.preview = std::move(preview);
  event.has_preview = true;
  return event;
}

ProductGuiEvent ProductGuiEvent::failure(ProductGuiEventKind kind, std::string subject, dtf::qtui::UiErrorModel error) {
  ProductGuiEvent event;
  event.kind = kind;
  event.subject = std::move(subject);
  event.message = error.message;
  event.error = std::move(error);
  event.has_error = true;
  return event;
}

std::string product_gui_event_debug_string(const ProductGuiEvent& event) {
  std::string line = product_gui_event_kind_name(event.kind);
  line += '#';
  line += std::to_string(event.sequence);
  if (!event.subject.empty()) line += " subject=" + event.subject;
  if (!event.state.empty()) line += " state=" + event.state;
  if (!event.message.empty()) line += " message=" + event.message;
  if (event.has_error && !event.error.code.empty()) line += " error=" + event.error.code;
  return line;
}

ProductGuiEvent ProductGuiEventBus::publish(ProductGuiEvent event) {
  std::vector<Subscriber> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    event.sequence = next_sequence_++;
    recent_.push_back(event);
    while (recent_.size() > kRecentCapacity) recent_.pop_front();
    targets.reserve(subscribers_.size());
    for (const auto& entry : subscribers_) targets.push_back(entry.second);
  }
  for (const Subscriber& subscriber : targets) subscriber(event);
  return event;
}

std::uint64_t ProductGuiEventBus::subscribe(Subscriber subscriber) {
  if (!subscriber) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t id = next_subscriber_id_++;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

bool ProductGuiEventBus::unsubscribe(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_.erase(id) > 0;
}

std::vector<ProductGuiEvent> ProductGuiEventBus::recent_events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {recent_.begin(), recent_.end()};
}

void ProductGuiEventBus::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  recent_.clear();
}

std::size_t ProductGuiEventBus::subscriber_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_.size();
}

}  // namespace dtf::gui::runtime
