#pragma once

// What happens inside the runtime, as small value records handed to one
// bus: the bus stamps each event with a sequence number, keeps the most
// recent ones in a ring and delivers each to every subscriber. Any thread
// may publish, subscribe or read the ring.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

enum class ProductGuiEventKind : std::int32_t {
  log_message = 0,
  status_message = 1,
  rip_progress = 2,
  rip_done = 3,
  rip_failed = 4,
  thumbnail_ready = 5,
  thumbnail_failed = 6,
  preview_ready = 7,
  preview_failed = 8,
  queue_changed = 9,
  ready_output_changed = 10,
  updater_state_changed = 12,
  hot_folder_state_changed = 13,
  settings_changed = 14,
  feature_capability_changed = 15,
  background_ai_unavailable = 16,
};

// "log_message" ... "background_ai_unavailable"; "unknown" for other values.
const char* product_gui_event_kind_name(ProductGuiEventKind kind);

struct ProductGuiEvent {
  ProductGuiEventKind kind = ProductGuiEventKind::log_message;
  std::string subject;
  std::string message;
  std::string state;
  std::vector<std::string> ids;
  dtf::qtui::PreviewUpdateEvent preview;  // meaningful only with has_preview
  dtf::qtui::UiErrorModel error;          // meaningful only with has_error
  std::int64_t value = 0;
  std::uint64_t sequence = 0;  // set by the bus on publish
  bool has_preview = false;
  bool has_error = false;

  static ProductGuiEvent log_message(std::string text);
  static ProductGuiEvent status_message(std::string text);
  static ProductGuiEvent queue_changed(std::vector<std::string> ids);
  static ProductGuiEvent updater_state_changed(std::string state, std::string message);
  static ProductGuiEvent preview_ready(std::string subject, dtf::qtui::PreviewUpdateEvent preview);
  static ProductGuiEvent failure(ProductGuiEventKind kind, std::string subject, dtf::qtui::UiErrorModel error);
};

// One line for logs and diagnostics.
std::string product_gui_event_debug_string(const ProductGuiEvent& event);

class ProductGuiEventBus {
 public:
  using Subscriber = std::function<void(const ProductGuiEvent&)>;
  static constexpr std::size_t kRecentCapacity = 512;

  // Stamps the event with the next sequence number, keeps a copy in the
  // ring and delivers it to every subscriber in id order, outside the lock
  // (a subscriber may publish or (un)subscribe; that counts from the next
  // publish). A subscriber's exception leaves here; the event stays in the
  // ring. Returns the stamped event.
  ProductGuiEvent publish(ProductGuiEvent event);
  // The new subscription id; 0 (nothing subscribed) for an empty function.
  std::uint64_t subscribe(Subscriber subscriber);
  // True when the id was subscribed.
  bool unsubscribe(std::uint64_t id);
  // The ring, oldest first.
  std::vector<ProductGuiEvent> recent_events() const;
  // Empties the ring; subscribers stay and sequence numbers continue.
  void clear();
  std::size_t subscriber_count() const;

 private:
  mutable std::mutex mutex_;
  std::deque<ProductGuiEvent> recent_;
  std::map<std::uint64_t, Subscriber> subscribers_;
  std::uint64_t next_subscriber_id_ = 1;
  std::uint64_t next_sequence_ = 1;
};

}  // namespace dtf::gui::runtime
