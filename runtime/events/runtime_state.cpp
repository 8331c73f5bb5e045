#include "runtime/events/runtime_state.h"

#include <utility>

namespace dtf::gui::runtime {

void ProductGuiSelectionState::clear_preparation() {
  preparation_ids.clear();
  nest_id.clear();
  nest_file_id.clear();
  single_copy_edit_id.clear();
  preparation_cleared = true;
}

void ProductGuiSelectionState::clear_ready_output() {
  ready_output_id.clear();
  ready_output_ids.clear();
}

void ProductGuiSelectionState::replace_preparation(std::set<std::string> ids, std::string nest, std::string nest_file,
                                                   bool cleared) {
  preparation_ids = std::move(ids);
  nest_id = std::move(nest);
  nest_file_id = std::move(nest_file);
  preparation_cleared = cleared;
}

void ProductGuiRuntimeState::set_status(std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_text_ = text;
  }
  event_bus_.publish(ProductGuiEvent::status_message(std::move(text)));
}

std::string ProductGuiRuntimeState::status_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_text_;
}

void ProductGuiRuntimeState::append_log_line(std::string line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    log_lines_.push_back(line);
    while (log_lines_.size() > kLogLineCapacity) log_lines_.pop_front();
  }
  event_bus_.publish(ProductGuiEvent::log_message(std::move(line)));
}

std::string ProductGuiRuntimeState::recent_log_text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const std::string& line : log_lines_) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void ProductGuiRuntimeState::clear_log() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_lines_.clear();
}

void ProductGuiRuntimeState::set_error(dtf::qtui::UiErrorModel model) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = model;
    has_error_ = true;
  }
  event_bus_.publish(ProductGuiEvent::failure(ProductGuiEventKind::status_message, {}, std::move(model)));
}

void ProductGuiRuntimeState::clear_error() {
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = {};
  has_error_ = false;
}

dtf::qtui::UiErrorModel ProductGuiRuntimeState::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

bool ProductGuiRuntimeState::has_error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return has_error_;
}

void ProductGuiRuntimeState::replace_settings_state(ProductGuiSettingsBridgeState state) {
  settings_bridge = std::move(state);
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::settings_changed;
  event.state = "settings_bridge";
  event_bus_.publish(std::move(event));
}

void ProductGuiRuntimeState::set_updater_state(std::string state, std::string message, bool busy) {
  updater_message = message;
  updater_busy = busy;
  event_bus_.publish(ProductGuiEvent::updater_state_changed(std::move(state), std::move(message)));
}

void ProductGuiRuntimeState::set_hotfolder_status(std::string status) {
  hotfolder_status = status;
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::hot_folder_state_changed;
  event.state = "status";
  event.message = std::move(status);
  event_bus_.publish(std::move(event));
}

void ProductGuiRuntimeState::append_hotfolder_event(std::string message, std::string source_path,
                                                    std::string archive_fingerprint) {
  hotfolder_last_message = message;
  hotfolder_last_source_path = source_path;
  hotfolder_last_archive_fingerprint = archive_fingerprint;
  ++hotfolder_event_count;
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::hot_folder_state_changed;
  event.state = "history";
  event.subject = std::move(source_path);
  event.message = std::move(message);
  if (!archive_fingerprint.empty()) event.ids.push_back(std::move(archive_fingerprint));
  event_bus_.publish(std::move(event));
}

void ProductGuiRuntimeState::set_background_ai_pack_install_inflight(bool inflight) {
  if (inflight == background_ai_pack_install_inflight) return;
  background_ai_pack_install_inflight = inflight;
  ProductGuiEvent event;
  event.kind = ProductGuiEventKind::feature_capability_changed;
  event.state = inflight ? "background_ai_pack_install_inflight" : "background_ai_pack_install_idle";
  event_bus_.publish(std::move(event));
}

void ProductGuiRuntimeState::capture_snapshot_state(const dtf::qtui::MainWindowSnapshot& snapshot) {
  std::vector<ProductGuiQueueRowState> captured_queue;
  std::vector<ProductGuiQueueRowState> captured_outputs;
  std::vector<std::string> ids;
  captured_queue.reserve(snapshot.queue_rows.size());
  captured_outputs.reserve(snapshot.rip_output_rows.size());
  ids.reserve(snapshot.queue_rows.size() + snapshot.rip_output_rows.size());
  for (const dtf::qtui::QueueRow& row : snapshot.queue_rows) {
    captured_queue.push_back(queue_row_from_snapshot(row));
    ids.push_back(row.id);
  }
  for (const dtf::qtui::QueueRow& row : snapshot.rip_output_rows) {
    captured_outputs.push_back(queue_row_from_snapshot(row));
    ids.push_back(row.id);
  }
  queue_rows = std::move(captured_queue);
  output_rows = std::move(captured_outputs);
  ++snapshot_capture_count;

  captured_output_target = settings_bridge.output_target;
  captured_preview_flag = snapshot.preview_sheets_published;
  captured_preview_caption = snapshot.preview_caption;
  captured_has_sheets = !snapshot.preview_sheets.empty();
  if (captured_has_sheets) {
    const dtf::qtui::PreviewSheet& first = snapshot.preview_sheets.front();
    captured_sheet_id = first.id;
    captured_sheet_anchor_key = first.source_anchor_key;
    captured_sheet_signature = first.content_signature;
  } else {
    captured_sheet_id.clear();
    captured_sheet_anchor_key.clear();
    captured_sheet_signature = 0;
  }
  event_bus_.publish(ProductGuiEvent::queue_changed(std::move(ids)));
}

void ProductGuiRuntimeState::apply_snapshot_overlay(dtf::qtui::MainWindowSnapshot& snapshot) const {
  if (!selection.ready_output_id.empty()) snapshot.selected_rip_output_id = selection.ready_output_id;
  if (!selection.ready_output_ids.empty()) {
    for (dtf::qtui::QueueRow& row : snapshot.rip_output_rows) {
      row.selected = selection.ready_output_ids.count(row.id) > 0;
    }
  }
  if (snapshot.log_text.empty()) snapshot.log_text = recent_log_text();
}

ProductGuiEvent ProductGuiRuntimeState::publish_event(ProductGuiEvent event) {
  return event_bus_.publish(std::move(event));
}

ProductGuiQueueRowState queue_row_from_snapshot(const dtf::qtui::QueueRow& row) {
  ProductGuiQueueRowState state;
  state.id = row.id;
  state.title = row.title;
  state.state = row.status_text;
  state.detail = row.detail;
  state.kind = row.kind;
  state.parent_id = row.parent_id;
  state.state_kind = row.state;
  state.order_index = row.order_index;
  state.progress_percent = row.progress_percent;
  state.child_count = row.child_count;
  state.sheet_index = row.sheet_index;
  state.cancelable = row.cancelable;
  state.selected = row.selected;
  state.sendable = row.sendable;
  state.save_to_folder = row.save_to_folder;
  state.expanded = row.expanded;
  state.verified = row.verified;
  state.actions_enabled = row.actions_enabled;
  state.enqueue_when_ready = row.enqueue_when_ready;
  state.retry_source_available = row.retry_source_available;
  state.resume_region_available = row.resume_region_available;
  state.detail_kind = 0;
  return state;
}

}  // namespace dtf::gui::runtime
