#include "settings/document/settings_document.h"

#include <algorithm>
#include <exception>

#include "core/foundation/display_units.h"
#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "platform/files/json_file.h"
#include "platform/files/working_folder.h"
#include "settings/document/filename_copies_settings.h"
#include "settings/document/settings_readers.h"
#include "settings/document/settings_tokens.h"
#include "settings/job/job_settings.h"
#include "settings/pair/settings_pair_access.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kTopLevelKeys[] = {
    "last_tiff_path",
    "print_mode_id",
    "nesting_gap_in",
    "sheet_width_in",
    "max_length_in",
    "default_nesting_mode",
    "width_policy",
    "custom_output_folder_enabled",
    "custom_output_folder_path",
    "working_folder_path",
    "output_file_extension_mode",
    "output_file_custom_extension",
    "output_target",
    "output_tavik_auto_send",
    "direct_mode_choice_state",
    "output_tcp_host",
    "output_tcp_port",
    "output_tcp_auto_send",
    "output_tcp_delete_after_send",
    "output_tcp_safe_transfer_speed",
    "output_tcp_printexp_diagnostics_enabled",
    "output_tcp_printexp_folder",
    "output_direct_profile_id",
    "output_direct_host",
    "output_direct_port",
    "output_direct_local_bind_address",
    "output_direct_options",
    "output_direct_option_sources",
    "ui_language",
    "display_units",
    "last_seen_release_notes_key",
    "rip_performance",
    "filename_copies",
    "image_processing",
    "sheet_annotations",
    "channels",
};

constexpr std::uint32_t kMaxPort = 65535;

bool blank(const std::string& text) { return trim_copy(text).empty(); }

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

bool is_option_source(const std::string& value) { return value == "live" || value == "operator"; }

// Reads every value of the document into `s` (defaults to start with).
bool read_document_values(const json& doc, RipSettings& s, std::string& error, std::vector<std::string>* unrecognized) {
  const auto text = [&](const char* key, std::string& out) { return read_optional_string(doc, key, out, error); };
  const auto flag = [&](const char* key, bool& out) { return read_optional_bool(doc, key, out, error); };
  const bool typed_ok =
      text("last_tiff_path", s.last_tiff_path) && text("print_mode_id", s.print_mode_id) &&
      read_optional_float_range(doc, "nesting_gap_in", s.nesting_gap_in, 0.0f, 100.0f, error) &&
      read_optional_float_range(doc, "sheet_width_in", s.sheet_width_in, 0.01f, 500.0f, error) &&
      read_optional_float_range(doc, "max_length_in", s.max_length_in, 0.01f, 10000.0f, error) &&
      text("default_nesting_mode", s.default_nesting_mode) && text("width_policy", s.width_policy) &&
      flag("custom_output_folder_enabled", s.custom_output_folder_enabled) &&
      text("custom_output_folder_path", s.custom_output_folder_path) &&
      text("output_file_extension_mode", s.output_file_extension_mode) &&
      text("output_file_custom_extension", s.output_file_custom_extension) && text("output_target", s.output_target) &&
      flag("output_tavik_auto_send", s.output_tavik_auto_send) && text("output_tcp_host", s.output_tcp_host) &&
      read_optional_u32_range(doc, "output_tcp_port", s.output_tcp_port, kMaxPort, error) &&
      flag("output_tcp_auto_send", s.output_tcp_auto_send) &&
      flag("output_tcp_delete_after_send", s.output_tcp_delete_after_send) &&
      flag("output_tcp_safe_transfer_speed", s.output_tcp_safe_transfer_speed) &&
      flag("output_tcp_printexp_diagnostics_enabled", s.output_tcp_printexp_diagnostics_enabled) &&
      text("output_tcp_printexp_folder", s.output_tcp_printexp_folder) &&
      text("output_direct_profile_id", s.output_direct_profile_id) &&
      text("output_direct_host", s.output_direct_host) &&
      read_optional_u32_range(doc, "output_direct_port", s.output_direct_port, kMaxPort, error) &&
      text("output_direct_local_bind_address", s.output_direct_local_bind_address) &&
      read_optional_string_map(doc, "output_direct_options", s.output_direct_options, error) &&
      read_optional_string_map(doc, "output_direct_option_sources", s.output_direct_option_sources, error) &&
      text("ui_language", s.ui_language) && text("last_seen_release_notes_key", s.last_seen_release_notes_key);
  if (!typed_ok) return false;

  for (const auto& [name, source] : s.output_direct_option_sources) {
    if (!is_option_source(source))
      return fail(error, "output_direct_option_sources." + name + " must be live or operator.");
    if (s.output_direct_options.count(name) == 0) {
      return fail(error, "output_direct_option_sources." + name + " has no matching output_direct_options value.");
    }
  }
  if (!normalize_output_target(s.output_target, s.output_target)) {
    return fail(error, "output_target must be file, tcp, hoson_direct, or tavik.");
  }
  if (const auto it = doc.find("direct_mode_choice_state"); it != doc.end()) {
    if (!it->is_object()) return fail(error, "direct_mode_choice_state must be an object.");
    s.direct_mode_choice_state = it->dump();
    if (s.direct_mode_choice_state.size() > kDirectModeChoiceStateMaxBytes) {
      return fail(error, "direct_mode_choice_state exceeds its storage limit.");
    }
  }
  if (!normalize_output_file_extension_mode(s.output_file_extension_mode, s.output_file_extension_mode)) {
    return fail(error, "output_file_extension_mode must be auto, prt, prn, png, bigtiff, or custom.");
  }
  if (s.output_file_extension_mode == "custom" || !blank(s.output_file_custom_extension)) {
    std::string cleaned;
    std::string why;
    if (!normalize_custom_output_file_extension(s.output_file_custom_extension, cleaned, &why)) {
      return fail(error, "output_file_custom_extension must be valid: " + why);
    }
    s.output_file_custom_extension = cleaned;
  }
  if (doc.contains("print_mode_id") && !is_known_print_mode_id(s.print_mode_id)) {
    return fail(error, "print_mode_id is not recognized.");
  }
  if (lower_ascii(s.width_policy) != "content_bounds") return fail(error, "width_policy must be content_bounds.");
  s.width_policy = "content_bounds";
  if (doc.contains("output_tcp_port") && s.output_tcp_port == 0) {
    return fail(error, "output_tcp_port must be in range 1..65535.");
  }
  if (s.output_target == "tcp" && s.output_tcp_auto_send && blank(s.output_tcp_host)) {
    return fail(error, "output_tcp_host must not be empty when TCP auto-send is enabled.");
  }
  if (s.output_target == "hoson_direct" && blank(s.output_direct_host) != (s.output_direct_port == 0)) {
    return fail(error, "Direct Print host and port must both be set or both use the selected profile suggestion.");
  }
  if (!text("working_folder_path", s.working_folder_path)) return false;
  if (!valid_working_folder_path(s.working_folder_path)) {
    return fail(error, "working_folder_path must be a valid absolute path.");
  }
  if (s.custom_output_folder_enabled && blank(s.custom_output_folder_path)) {
    return fail(error, "custom_output_folder_path must not be empty when enabled.");
  }
  if (const auto it = doc.find("display_units"); it != doc.end()) {
    if (!it->is_string()) return fail(error, "display_units must be a string.");
    s.display_units = display_units_to_string(display_units_from_string(it->get<std::string>()));
  }
  if (!normalize_default_nesting_mode(s.default_nesting_mode, s.default_nesting_mode)) {
    return fail(error, "default_nesting_mode must be box, vector, or vector_grouped.");
  }

  // Each section only when present, from its current (default) value.
  const auto section = [&](const char* key, auto reader, auto& target) {
    const auto it = doc.find(key);
    return it == doc.end() || reader(*it, target, error, unrecognized);
  };
  return section("rip_performance", rip_performance_from_json_checked, s.rip_performance) &&
         section("filename_copies", filename_copies_from_json_checked, s.filename_copies) &&
         section("image_processing", image_processing_from_json_checked, s.image_processing) &&
         section("sheet_annotations", sheet_annotations_from_json_checked, s.sheet_annotations) &&
         section("channels", channels_from_json_checked, s.channels);
}

bool valid_enum_domains(const RipSettings& s) {
  std::string scratch;
  return normalize_default_nesting_mode(s.default_nesting_mode, scratch) &&
         normalize_output_target(s.output_target, scratch) &&
         normalize_output_file_extension_mode(s.output_file_extension_mode, scratch) &&
         lower_ascii(s.width_policy) == "content_bounds" &&
         normalize_sheet_annotation_placement(s.sheet_annotations.item_label_placement, scratch) &&
         normalize_sheet_annotation_placement(s.sheet_annotations.sheet_label_placement, scratch) &&
         normalize_autotune_input_workload_token(s.rip_performance.autotune_inputs.workload, scratch) &&
         normalize_autotune_input_preset_token(s.rip_performance.autotune_inputs.preset, scratch);
}

template <typename Enum>
bool at_most(Enum value, std::uint32_t max) {
  return static_cast<std::uint32_t>(value) <= max;
}

bool valid_typed_values(const RipSettings& s) {
  const ImageProcessingSettings& ip = s.image_processing;
  const RipPerformanceSettings& perf = s.rip_performance;
  return valid_alpha_optimization_settings(ip) && at_most(ip.ai_upscale_device, 2) &&
         at_most(ip.preview_background_mode, 1) && at_most(ip.halftone_pattern, 13) && at_most(perf.mode, 1) &&
         at_most(perf.parallel_sheets, 2) && at_most(perf.parallel_channels, 2) && at_most(perf.parallel_rows, 2) &&
         at_most(perf.final_dropmap_reuse, 2) && at_most(s.filename_copies.position, 1);
}

// The document of settings that passed the refusals; false when the held
// direct_mode_choice_state is not an object that fits its limit.
bool build_document(const RipSettings& s, const std::string& custom_extension, json& doc) {
  std::string target;
  std::string extension_mode;
  std::string nesting_mode;
  normalize_output_target(s.output_target, target);
  normalize_output_file_extension_mode(s.output_file_extension_mode, extension_mode);
  normalize_default_nesting_mode(s.default_nesting_mode, nesting_mode);
  const auto f = [](float value) { return static_cast<double>(value); };

  doc = json{
      {"last_tiff_path", s.last_tiff_path},
      {"print_mode_id", s.print_mode_id},
      {"nesting_gap_in", f(s.nesting_gap_in)},
      {"sheet_width_in", f(s.sheet_width_in)},
      {"max_length_in", f(s.max_length_in)},
      {"default_nesting_mode", nesting_mode},
      {"width_policy", "content_bounds"},
      {"custom_output_folder_enabled", s.custom_output_folder_enabled},
      {"custom_output_folder_path", s.custom_output_folder_path},
      {"output_file_extension_mode", extension_mode},
      {"output_file_custom_extension", custom_extension},
      {"output_target", target},
      {"output_tcp_host", s.output_tcp_host},
      {"output_tcp_port", s.output_tcp_port},
      {"output_tcp_auto_send", s.output_tcp_auto_send},
      {"output_tcp_delete_after_send", s.output_tcp_delete_after_send},
      {"output_tcp_safe_transfer_speed", s.output_tcp_safe_transfer_speed},
      {"output_tcp_printexp_diagnostics_enabled", s.output_tcp_printexp_diagnostics_enabled},
      {"output_tcp_printexp_folder", s.output_tcp_printexp_folder},
      {"output_direct_profile_id", s.output_direct_profile_id},
      {"output_direct_host", s.output_direct_host},
      {"output_direct_port", s.output_direct_port},
      {"output_direct_local_bind_address", s.output_direct_local_bind_address},
      {"output_direct_options", s.output_direct_options},
      {"output_direct_option_sources", s.output_direct_option_sources},
      {"ui_language", s.ui_language},
      {"display_units", display_units_to_string(display_units_from_string(s.display_units))},
      {"last_seen_release_notes_key", s.last_seen_release_notes_key},
      {"filename_copies", filename_copies_to_json(s.filename_copies)},
      {"image_processing", image_processing_to_json(s.image_processing)},
      {"channels", channels_to_json(s.channels)},
  };
  if (!s.working_folder_path.empty()) doc["working_folder_path"] = s.working_folder_path;
  // The default (true) is left out for other targets, so reading the file
  // back always gives the held value.
  if (target == "tavik" || !s.output_tavik_auto_send) doc["output_tavik_auto_send"] = s.output_tavik_auto_send;
  if (!s.direct_mode_choice_state.empty()) {
    json state = json::parse(s.direct_mode_choice_state, nullptr, /*allow_exceptions=*/false);
    if (!state.is_object() || s.direct_mode_choice_state.size() > kDirectModeChoiceStateMaxBytes) return false;
    doc["direct_mode_choice_state"] = std::move(state);
  }

  RipPerformanceSettings performance = s.rip_performance;
  normalize_autotune_input_workload_token(performance.autotune_inputs.workload, performance.autotune_inputs.workload);
  normalize_autotune_input_preset_token(performance.autotune_inputs.preset, performance.autotune_inputs.preset);
  doc["rip_performance"] = rip_performance_to_json(performance);

  SheetAnnotationSettings annotations = s.sheet_annotations;
  normalize_sheet_annotation_placement(annotations.item_label_placement, annotations.item_label_placement);
  normalize_sheet_annotation_placement(annotations.sheet_label_placement, annotations.sheet_label_placement);
  doc["sheet_annotations"] = sheet_annotations_to_json(annotations);
  return true;
}

void log_error(const std::string& text) { Logger::instance().log(LogLevel::ERROR, text); }

}  // namespace

bool rip_settings_from_json_checked(const json& document, RipSettings& out, std::string* error,
                                    std::vector<std::string>* unrecognized) {
  if (!document.is_object()) return fail(*error, "top-level JSON must be an object.");
  if (!reject_unknown_object_keys(document, kTopLevelKeys, "", *error, unrecognized)) return false;
  RipSettings settings;
  if (!read_document_values(document, settings, *error, unrecognized)) return false;
  out = std::move(settings);
  return true;
}

bool RipSettings::save_to_file(std::string path) const {
  const std::string quoted = "'" + path + "'";
  try {
    NestingSettingsPairAccess access(path, true);
    if (!valid_enum_domains(*this)) {
      log_error("RipSettings: refusing to save invalid enum-domain settings to " + quoted + ".");
      return false;
    }
    if (!valid_typed_values(*this)) {
      log_error("RipSettings: refusing to save invalid typed settings to " + quoted + ".");
      return false;
    }
    std::string extension_mode;
    normalize_output_file_extension_mode(output_file_extension_mode, extension_mode);
    std::string custom_extension;
    if (extension_mode == "custom" || !blank(output_file_custom_extension)) {
      std::string why;
      if (!normalize_custom_output_file_extension(output_file_custom_extension, custom_extension, &why)) {
        log_error("RipSettings: refusing to save invalid File Output extension to " + quoted + ": " + why);
        return false;
      }
    }
    std::string target;
    normalize_output_target(output_target, target);
    if (target == "hoson_direct" && blank(output_direct_host) != (output_direct_port == 0)) {
      log_error("RipSettings: refusing to save an incomplete Direct Print endpoint to " + quoted + ".");
      return false;
    }
    for (const auto& [name, source] : output_direct_option_sources) {
      if (!is_option_source(source) || output_direct_options.count(name) == 0) {
        log_error("RipSettings: refusing to save invalid Direct Print option provenance for '" + name + "' to " +
                  quoted + ".");
        return false;
      }
    }
    if (!valid_working_folder_path(working_folder_path)) {
      log_error("RipSettings: working folder must use a valid absolute path.");
      return false;
    }

    json document;
    if (!build_document(*this, custom_extension, document)) return false;
    RipSettings reloaded;
    std::string reload_error;
    if (!rip_settings_from_json_checked(document, reloaded, &reload_error, nullptr)) {
      log_error("RipSettings: refusing to save settings that fail checked reload for " + quoted + ": " + reload_error);
      return false;
    }
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::strict);
    if (text.size() > kRipSettingsMaxBytes) {
      log_error("RipSettings: refusing to save oversized settings (" + std::to_string(text.size()) + " bytes > " +
                std::to_string(kRipSettingsMaxBytes) + ") to " + quoted + ".");
      return false;
    }
    std::string write_error;
    if (!write_text_file_atomic_utf8(path, text, &write_error)) {
      log_error("RipSettings: save failed for " + quoted + ": " + write_error);
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    log_error("RipSettings: save failed before commit for " + quoted + ": " + e.what());
  } catch (...) {
    log_error("RipSettings: save failed before commit for " + quoted + ": unknown exception.");
  }
  return false;
}

std::vector<int> rip_settings_linearization_channels_for_job(const JobSettings& job) {
  const JobSettings resolved = resolve_job_settings(job);
  std::vector<int> channels = {0, 1, 2, 3, 4};
  if (!resolved.extra_output_channels_enabled) return channels;
  const OutputChannelMap map = normalize_output_channel_map(resolved.device, resolved.output_channel_map);
  for (const OutputChannelAssignment assignment : output_channel_plane_assignments(map)) {
    if (assignment == OutputChannelAssignment::Off) continue;
    const int index = output_channel_assignment_settings_index(assignment);
    if (index < 5) continue;
    if (std::find(channels.begin(), channels.end(), index) == channels.end()) channels.push_back(index);
  }
  return channels;
}

}  // namespace dtf
