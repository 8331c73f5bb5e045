#pragma once

// The assembly half of the snapshot builder: the sections of the window
// snapshot filled from what the poll phase left. The Direct Print panel and
// the effect cards are built from plain source records, which the builder
// gathers from the service; what a neighbour of this build does not hold
// stays at the record's defaults (no printer profile, no client, no preview
// row), and the sections then keep the snapshot's defaults.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "imaging/effects/background_removal_options.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "settings/document/image_processing_settings.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The process-interlock check of the printer profile: the programs found
// holding the printer, the sentence the operator reads about them, and the
// check's own failure (then nothing is known about other programs).
struct DirectPrintInterlockCheck {
  std::vector<std::string> processes;
  std::string error_sentence;
  std::string check_error;
};

struct DirectPrintPanelSource {
  std::vector<RuntimeDirectPrintQueueItem> items;
  std::string output_target;  // as the snapshot's output_target
  UiLanguage language = UiLanguage::English;
  std::chrono::steady_clock::time_point now;

  std::string speed_estimate_message;
  std::string media_roll_message;
  bool media_roll_valid = false;
  double media_roll_remaining = 0.0;
  // The configured speed and the measured length and time of the printer.
  double configured_speed_m_per_hour = 0.0;
  double measured_length_m = 0.0;
  double measured_seconds = 0.0;

  std::string selected_id;
  std::vector<std::string> selected_ids;

  bool task_exists = false;
  std::string operation;
  bool client_exists = false;
  bool connected = false;
  std::string current_job_id;
  bool job_flag = false;
  std::int64_t live_step = 0;
  double live_bidir = 0.0;

  bool recovery_blocked = false;
  bool protective_alarm = false;
  std::uint64_t alarm_token = 0;
  std::string alarm_code;
  std::string alarm_message;

  std::string runtime_error;   // the Direct Print runtime's error text
  std::string status_message;  // its status message
  bool profile_loaded = false;
  std::string printer_name;
  // Runs the interlock check; empty when no check can run.
  std::function<DirectPrintInterlockCheck()> check_interlock;
  // Every printer action of the profile: id -> why unavailable ("" = available).
  std::map<std::string, std::string> action_states;
};

// Fills the Direct Print members of the snapshot. Needs the snapshot's
// preparation and ready-output selections already filled.
void assemble_direct_print_panel(const DirectPrintPanelSource& source, dtf::qtui::MainWindowSnapshot& snapshot);
DirectPrintPanelSource direct_print_panel_source(const ProductQtRuntimeService& service,
                                                 const std::string& output_target);

// The effect state of the preview row, as the effect stores keep it.
struct EffectCardSource {
  std::string row_id;  // the preview's current effect row; empty: no cards
  bool row_exists = false;
  // The AI upscale policy's decision for the row (only asked when the
  // row's metadata is valid, not a vector page, its pixel size known and
  // its print size positive).
  std::function<bool()> ai_upscale_would_run;
  bool ai_applied = false;
  bool ai_running = false;
  std::string ai_detail;

  ImageProcessingSettings image_processing;  // of the row's effect state, normalised
  bool background_setting_enabled = false;
  bool halftone_setting_enabled = false;
  bool knockout_setting_enabled = false;
  bool crop_setting_enabled = false;
  bool halftone_active = false;
  bool knockout_active = false;
  bool background_active = false;
  bool processed_preview_loading = false;
  bool crop_done = false;

  // Normalised, with an unusable AI model or device already replaced.
  dtf::BackgroundRemovalOptions background_options;

  // AI background removal on this platform.
  bool platform_supports_ai_background_removal = false;
  struct GpuDevice {
    std::int32_t index = 0;
    std::string name;
    std::uint64_t memory_bytes = 0;
    bool high_performance = false;
    bool available = false;
    std::string device_id;
  };
  std::vector<GpuDevice> gpu_devices;
  bool gpu_provider_available = false;
  std::function<bool(const std::string& device)> gpu_device_requestable;
  bool ai_pack_valid_installed_ready = false;
  std::string ai_pack_message;
  bool ai_pack_installing = false;
  std::string runtime_status_text;
};

// Fills the effect cards and the AI pack line.
void assemble_effect_cards(const EffectCardSource& source, UiLanguage language,
                           dtf::qtui::MainWindowSnapshot& snapshot);
// The effect state of one row as the workspace keeps it.
EffectCardSource effect_card_source_for_row(const ProductQtRuntimeService& service, const std::string& row_id);
// Of the preview's current effect row.
EffectCardSource effect_card_source(const ProductQtRuntimeService& service);

// The halftone pattern family of a pattern index.
const char* halftone_pattern_family(std::int32_t pattern_index);

// Fills everything before the Direct Print panel: activity and import
// strip, units, update indicator, preparation rows and selection, RIP queue,
// ready outputs with estimates, selected outputs, nest mode, output target
// and vendor-printer action, preview and canvas.
void assemble_workspace_snapshot(ProductQtRuntimeService& service, bool background_work_active,
                                 dtf::qtui::MainWindowSnapshot& snapshot);

// "1h 00m" after rounding the seconds up to whole minutes.
std::string update_countdown_text(std::uint64_t seconds, UiLanguage language);

}  // namespace dtf::gui::runtime
