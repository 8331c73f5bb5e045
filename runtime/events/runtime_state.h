#pragma once

// The runtime's display state that outlives single commands: selection,
// the settings summary the window shows, updater and hot-folder state, the
// current error, the status text, the log ring, a summary of the last
// snapshot, and the event bus every setter publishes on.
//
// Thread rule: the mutex guards the status text, the log and the current
// error, which any thread may read and write (workers report failures
// while the GUI thread reads them for the snapshot); everything else
// belongs to the GUI thread. Every setter publishes its event after the
// mutex is released, so a bus subscriber may call back into the state.

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_snapshot.h"
#include "runtime/events/runtime_event_bus.h"
#include "runtime/outputs/queue_row_state.h"

namespace dtf::gui::runtime {

struct ProductGuiSelectionState {
  std::set<std::string> preparation_ids;
  std::string nest_id;       // the nest in focus
  std::string nest_file_id;  // the first selected nest file whose nest is not selected
  std::string single_copy_edit_id;
  std::string ready_output_id;
  std::set<std::string> ready_output_ids;
  bool preparation_cleared = false;

  void clear_preparation();
  void clear_ready_output();
  void replace_preparation(std::set<std::string> ids, std::string nest, std::string nest_file, bool cleared);
};

struct ProductGuiSettingsBridgeState {
  std::string nest_mode;      // normalised nest-mode token
  std::string output_target;  // "tcp", "hoson_direct", "file" or the vendor-printer token
  std::string display_units;
  bool tcp_auto_send = true;
  // workspace_flags of the snapshot: hot-folder PDF auto-nest and archive auto-RIP.
  bool hotfolder_pdf_auto_nest_pages = false;
  bool hotfolder_archive_auto_rip = false;
};

class ProductGuiRuntimeState {
 public:
  static constexpr std::size_t kLogLineCapacity = 800;

  ProductGuiSelectionState selection;
  ProductGuiSettingsBridgeState settings_bridge;
  std::string updater_message;
  bool updater_busy = false;
  bool background_ai_pack_install_inflight = false;
  std::string hotfolder_status;
  std::string hotfolder_last_message;
  std::string hotfolder_last_source_path;
  std::string hotfolder_last_archive_fingerprint;
  std::uint64_t hotfolder_event_count = 0;
  std::vector<ProductGuiQueueRowState> queue_rows;
  std::vector<ProductGuiQueueRowState> output_rows;
  std::uint64_t snapshot_capture_count = 0;
  std::string captured_output_target;
  bool captured_preview_flag = false;  // the snapshot's preview_sheets_published
  std::string captured_preview_caption;
  std::string captured_sheet_id;
  std::string captured_sheet_anchor_key;
  std::uint64_t captured_sheet_signature = 0;
  bool captured_has_sheets = false;
  // Raised on every visible queue change; the snapshot rebuilds its queue
  // rows when it moved.
  std::uint64_t queue_revision = 0;
  // At least one ready output is sendable.
  bool outputs_available = false;

  void set_status(std::string text);
  std::string status_text() const;
  void append_log_line(std::string line);
  std::string recent_log_text() const;
  void clear_log();
  // Stores the error (under the mutex) and publishes a status event that
  // carries it.
  void set_error(dtf::qtui::UiErrorModel model);
  // Empties the error; no event.
  void clear_error();
  // The current error (empty when none) and whether one is set, read under
  // the mutex.
  dtf::qtui::UiErrorModel error() const;
  bool has_error() const;
  void replace_settings_state(ProductGuiSettingsBridgeState state);
  void set_updater_state(std::string state, std::string message, bool busy);
  void set_hotfolder_status(std::string status);
  void append_hotfolder_event(std::string message, std::string source_path, std::string archive_fingerprint);
  void set_background_ai_pack_install_inflight(bool inflight);
  void capture_snapshot_state(const dtf::qtui::MainWindowSnapshot& snapshot);
  void apply_snapshot_overlay(dtf::qtui::MainWindowSnapshot& snapshot) const;
  ProductGuiEvent publish_event(ProductGuiEvent event);
  ProductGuiEventBus& event_bus() { return event_bus_; }
  const ProductGuiEventBus& event_bus() const { return event_bus_; }

 private:
  mutable std::mutex mutex_;  // status_text_, log_lines_, error_, has_error_
  std::string status_text_;
  std::deque<std::string> log_lines_;
  dtf::qtui::UiErrorModel error_;
  bool has_error_ = false;
  ProductGuiEventBus event_bus_;
};

// The persisted row state of a snapshot row (texts, kind, order, counts and
// flags in order; detail_kind 0).
ProductGuiQueueRowState queue_row_from_snapshot(const dtf::qtui::QueueRow& row);

}  // namespace dtf::gui::runtime
