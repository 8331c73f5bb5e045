#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/foundation/filename_copy_markers.h"
#include "settings/document/image_processing_settings.h"
#include "settings/document/performance_settings.h"
#include "settings/document/sheet_annotation_settings.h"
#include "settings/job/ink_channel_settings.h"
#include "settings/job/output_channels.h"

namespace dtf {

struct RipSettingsLoadResult;
struct RipSettingsRepairResult;

// The application settings (settings.json). Lengths are inches. The
// document's reader and writer hold the rules; this is the plain value,
// copied member by member.
struct RipSettings {
  RipSettingsChannels channels = default_rip_settings_channels();
  std::string last_tiff_path;
  std::string print_mode_id = "720x1800_6pass";
  float nesting_gap_in = 0.5f;
  float sheet_width_in = 23.0f;
  float max_length_in = 120.0f;
  std::string default_nesting_mode = "box";
  std::string width_policy = "content_bounds";
  bool custom_output_folder_enabled = false;
  std::string custom_output_folder_path;
  std::string working_folder_path;
  // Run time only, never saved: the custom output folder wins over the
  // working folder's output area.
  bool prefer_custom_output_folder = false;
  std::string output_file_extension_mode = "auto";
  std::string output_file_custom_extension;
  std::string output_target = "file";
  bool output_tavik_auto_send = true;
  // Compact JSON object text kept for the Direct Print mode choice; empty
  // when there is none.
  std::string direct_mode_choice_state;
  std::string output_tcp_host = "127.0.0.1";
  std::uint32_t output_tcp_port = 9100;
  bool output_tcp_auto_send = true;
  bool output_tcp_delete_after_send = false;
  bool output_tcp_safe_transfer_speed = true;
  bool output_tcp_printexp_diagnostics_enabled = false;
  std::string output_tcp_printexp_folder;
  std::string output_direct_profile_id;
  std::string output_direct_host;
  std::uint32_t output_direct_port = 0;  // 0: the printer profile's suggestion
  std::string output_direct_local_bind_address;
  std::map<std::string, std::string> output_direct_options;
  // Where each Direct Print option value came from: "live" or "operator".
  std::map<std::string, std::string> output_direct_option_sources;
  std::string ui_language = "en";
  std::string display_units = "in";
  std::string last_seen_release_notes_key;
  RipPerformanceSettings rip_performance;
  FilenameCopiesSettings filename_copies;
  ImageProcessingSettings image_processing;
  SheetAnnotationSettings sheet_annotations;

  // One 256-entry transfer table per output channel, in list order: the
  // slot's curve or its limit and gamma; the identity for an assignment
  // without slot. Without a list: C, M, Y, K, W, W.
  std::vector<std::vector<float>> make_engine_lut(const std::vector<OutputChannelAssignment>& assignments) const;
  std::vector<std::vector<float>> make_engine_lut() const;

  // Persistence (settings_persistence.h): the configuration folder name,
  // the settings file (migrated once from the former installation), loads
  // that report a status instead of throwing, the value-by-value repair and
  // the save to the canonical path.
  static std::string app_config_dir_name();
  static std::string settings_path();
  static RipSettingsLoadResult load_checked();
  static RipSettingsLoadResult load_from_file_checked(const std::string& path);
  static RipSettings load();
  static RipSettings load_from_file(const std::string& path);
  static RipSettingsRepairResult load_repairable_from_file_checked(const std::string& path);
  bool save() const;

  // Writes settings.json at `path` only when the document reads back with
  // the strict reader; every refusal and failure logs one ERROR line and
  // returns false, leaving the file as it was. Holds the settings pair
  // access of the path throughout.
  bool save_to_file(std::string path) const;
};

}  // namespace dtf
