#pragma once

// The complete picture of what the main window shows at one moment. The
// runtime builds a fresh one on every request; the window never reads
// runtime state directly, it only applies snapshots. A plain value that owns
// everything it holds. A default-constructed snapshot is a valid empty
// window: the builder overwrites only what it knows, so the defaults below
// are part of the contract.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "runtime/contract/preview_model.h"
#include "runtime/contract/queue_row_state_kind.h"

namespace dtf::gui::runtime {
struct ProductGuiQueueRowState;
}

namespace dtf::qtui {

// One row of the RIP queue, the ready RIP outputs or the Direct Print queue.
struct QueueRow {
  bool in_time_estimate = false;  // counts toward the Direct Print total
  std::optional<double> estimated_seconds;
  std::string id;  // "queue:..." RIP jobs, "ripout:..." outputs, "direct:..." printer jobs
  std::string title;
  std::string status_text;
  std::string detail;
  // "rip_output", "rip_output_group", "rip_output_child"; "direct_print_job",
  // "direct_print_feed_job", "direct_print_nozzle_job"; RIP jobs carry
  // the coordinator's kind.
  std::string kind;
  std::string parent_id;  // group of a "rip_output_child"
  QueueRowStateKind state = QueueRowStateKind::unknown;
  std::uint64_t order_index = 0;
  std::int32_t progress_percent = 0;
  std::int32_t child_count = 0;
  std::int32_t sheet_index = 0;  // of a "rip_output_child"; shown as 0 when negative
  bool cancelable = false;
  bool selected = false;
  bool sendable = false;
  bool save_to_folder = false;
  bool expanded = false;
  bool verified = false;
  bool actions_enabled = true;  // false for outputs locked by Direct Print
  bool enqueue_when_ready = false;
  bool retry_source_available = false;
  bool resume_region_available = false;
  bool has_region = false;
  double region_start = 0.0;
  double region_end = 1.0;
};

struct BackgroundRemovalGpuDeviceRow {
  std::int32_t index = 0;
  std::string label;  // ends in " - unavailable" for a device that cannot be used
  bool high_performance = false;
  bool available = false;
  std::string device_id;
};

struct MainWindowSnapshot {
  double direct_print_total_estimate_seconds = 0.0;
  bool direct_print_total_estimate_known = true;
  std::string direct_print_time_estimate_error;
  double media_roll_remaining = 100.0;
  bool media_roll_remaining_known = true;
  std::string media_roll_message;
  bool update_indicator_visible = false;
  bool update_indicator_enabled = false;
  std::string update_indicator_phase = "none";  // "blue", "orange", "red", "expired", "none"
  std::string update_button_text;
  std::string update_button_tooltip;
  std::uint64_t update_seconds_remaining = 0;
  std::vector<PreparationRow> preparation_rows;
  std::vector<std::string> selected_preparation_ids;
  std::vector<QueueRow> queue_rows;
  std::vector<QueueRow> rip_output_rows;
  std::vector<QueueRow> direct_print_rows;
  std::string direct_print_selected_id;
  std::vector<std::string> direct_print_selected_ids;
  std::string direct_print_status_text;
  std::string direct_print_operation;
  std::map<std::string, std::string> direct_print_action_states;  // action id -> why unavailable ("" = available)
  bool direct_print_available = false;
  bool direct_print_interlock_blocked = false;
  std::vector<std::string> direct_print_interlock_processes;
  bool direct_print_connected = false;
  bool direct_print_task_active = false;
  bool direct_print_operation_busy = false;
  bool direct_print_job_active = false;
  bool direct_print_paused = false;
  bool direct_print_job_flag = false;
  std::int64_t direct_print_live_step = 0;
  double direct_print_live_bidir = 0.0;
  bool preview_progress_known = false;
  double preview_progress_fraction = 0.0;
  std::string preview_details_text;
  bool preview_job_is_print = false;
  bool preview_job_waiting = false;
  bool preview_job_has_region = false;
  double preview_job_region_start = 0.0;
  double preview_job_region_end = 1.0;
  bool direct_print_recovery_blocked = false;
  bool direct_print_protective_alarm = false;
  std::uint64_t direct_print_alarm_token = 0;
  std::string direct_print_alarm_code;
  std::string direct_print_alarm_message;
  std::string selected_rip_output_id;
  std::vector<std::string> selected_rip_output_ids;
  bool selected_rip_output_sendable = false;
  std::vector<PreviewSheet> preview_sheets;
  std::string preview_caption;
  std::string display_units = "in";
  std::string preview_background_mode = "checkerboard";
  std::int32_t preview_background_rgb = 0x111820;
  bool background_work_active = false;
  bool import_visible = false;
  bool import_adding = false;
  bool import_waiting_for_cache_cleanup = false;
  bool import_cancelling = false;
  std::uint64_t import_done = 0;
  std::uint64_t import_total = 0;
  bool nesting_recalculating = false;
  std::string nesting_status_text;
  bool preview_sheets_published = false;
  std::string ai_upscale_row_id;
  std::string ai_upscale_text;
  bool ai_upscale_available = false;
  bool ai_upscale_applied = false;
  bool ai_upscale_running = false;
  std::string halftone_row_id;
  std::string halftone_text;
  bool halftone_present = false;
  bool halftone_active = false;
  bool halftone_loading = false;
  bool halftone_setting_enabled = false;
  std::string halftone_pattern = "grid";
  float halftone_cell_px = 8.0f;
  float halftone_angle_degrees = 45.0f;
  bool halftone_from_center = false;
  float halftone_wave_amplitude_px = 6.0f;
  float halftone_wave_length_px = 200.0f;
  float halftone_wave_phase_degrees = 0.0f;
  std::string knockout_row_id;
  std::string knockout_text;
  bool knockout_present = false;
  bool knockout_active = false;
  bool knockout_loading = false;
  bool knockout_setting_enabled = false;
  std::int32_t knockout_color_rgb = 0;
  float knockout_tolerance_pct = 8.0f;
  float knockout_softness_pct = 18.0f;
  std::string background_removal_row_id;
  std::string background_removal_text;
  bool background_removal_present = false;
  bool background_removal_active = false;
  bool background_removal_loading = false;
  bool background_setting_enabled = false;
  std::string background_removal_method = "auto";
  std::string background_ai_model_path;
  std::string background_device = "auto";
  bool gpu_provider_available = false;
  std::vector<BackgroundRemovalGpuDeviceRow> gpu_devices;
  std::string background_sample_mode = "auto_edges";
  std::string background_alpha_mode = "dtf_safe_soft_edge";
  std::int32_t background_manual_color_rgb = 0xFFFFFF;
  float background_tolerance = 18.0f;
  bool background_auto_tolerance = true;
  float background_ai_threshold = 0.5f;
  std::int32_t background_edge_choke_px = 1;
  float background_min_edge_opacity_pct = 75.0f;
  bool remove_interior_background_holes = true;
  bool remove_tiny_specks = true;
  bool fill_tiny_holes = true;
  bool keep_largest_object_only = false;
  bool preview_mask_overlay = false;
  bool checkerboard_preview = true;
  bool debug_mode = false;
  bool ai_pack_ready = false;
  bool ai_pack_installing = false;
  std::string ai_pack_status_text = "AI pack missing - not installed";
  std::string crop_row_id;
  std::string crop_text;
  bool crop_available = false;
  bool crop_setting_enabled = false;
  bool crop_done = false;
  std::string save_png_row_id;
  std::string save_png_text;
  bool save_png_present = false;
  std::string default_nest_mode = "box";
  std::string folder_import_mode = "import_to_new_nest";
  std::string archive_import_mode = "import_to_new_nest";
  std::array<bool, 2> workspace_flags = {true, false};
  std::string output_target = "file";  // "file", "tcp", "hoson_direct" or "tavik"
  bool tcp_auto_send = true;
  std::string tavik_action;  // "file", "prepare", "print" or "mixed"
  std::string tavik_model_name;
  std::string tavik_detail;
  std::string tavik_output_model_name;
  std::string log_text;
};

// A queue row from the runtime's persisted row state: the defaults, then
// the state's texts, state kind, order, progress, counts and flags. The
// estimate and the region stay at their defaults; the snapshot builder
// fills them.
QueueRow queue_row_from_runtime_state(const dtf::gui::runtime::ProductGuiQueueRowState& state);

}  // namespace dtf::qtui
