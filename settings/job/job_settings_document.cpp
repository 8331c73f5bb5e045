#include "settings/job/job_settings_document.h"

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "platform/files/json_file.h"
#include "platform/paths/platform_paths.h"
#include "settings/job/job_settings_json.h"
#include "settings/job/job_settings_validation.h"

namespace dtf {
namespace {

using nlohmann::json;

constexpr int kJsonIndent = 2;

template <typename... Pieces>
bool log_refusal(const Pieces&... pieces) {
  Logger::instance().log(LogLevel::ERROR, "JobSettings: ", pieces...);
  return false;
}

// Lengths and percentages are held as floats; the file gets exactly that
// float widened, so a value read back is the value that was saved.
json float_value(float value) { return json(static_cast<double>(value)); }

// The file's remembered vendor-printer choices updated with the job's: a
// backend the job knows replaces the file's entry field by field, its
// output choices by print mode and media; everything else the file held
// stays, so choices made on another machine or by a newer version survive.
void merge_printer_preferences(const TavikPrinterPreferencesMap& job, TavikPrinterPreferencesMap& file) {
  for (const auto& [backend, entry] : job) {
    TavikPrinterPreferences& merged = file[backend];
    merged.settings = entry.settings;
    merged.print_mode_id = entry.print_mode_id;
    merged.ink_mode = entry.ink_mode;
    if (entry.print_after_rip) merged.print_after_rip = entry.print_after_rip;
    for (const auto& [key, choice] : entry.outputs) merged.outputs[key] = choice;
  }
}

void write_backend(json& doc, const JobSettings& job) {
  if (!is_tavik_device(job.device)) {
    doc.erase("printer_backend");
    doc.erase("tavik");
    doc.erase("tavik_profile");
    return;
  }
  doc["printer_backend"] = job.device.backend == PrinterBackend::TavikR900 ? "tavik_r900" : "tavik_r600";
  tavik::to_json(doc["tavik"], job.tavik);
  tavik::to_json(doc["tavik_profile"], job.tavik_profile);
}

void write_device_and_sheet(json& doc, const JobSettings& job) {
  doc["device_board"] = device_board_to_string(job.device.board);
  doc["print_head"] = print_head_to_string(job.device.head);
  doc["print_mode_id"] = job.print_mode.id.empty() ? default_print_mode_id(job.device) : job.print_mode.id;
  json map = json::array();
  for (const auto assignment : normalize_output_channel_map(job.device, job.output_channel_map)) {
    map.push_back(output_channel_assignment_to_string(assignment));
  }
  doc["output_channel_map"] = std::move(map);
  doc["extra_output_channels_enabled"] = job.extra_output_channels_enabled;
  doc["nesting_gap_in"] = float_value(job.nesting_gap_in);
  doc["sheet_width_in"] = float_value(job.sheet_width_in);
  doc["max_length_in"] = float_value(job.max_length_in);
  doc["sheet_margin_left_in"] = float_value(job.sheet_margin_left_in);
  doc["sheet_margin_right_in"] = float_value(job.sheet_margin_right_in);
  doc["sheet_margin_top_in"] = float_value(job.sheet_margin_top_in);
  doc["sheet_margin_bottom_in"] = float_value(job.sheet_margin_bottom_in);
  doc["sheet_placement_mode"] = sheet_placement_mode_to_string(job.sheet_placement_mode);
  doc["screening_phase_policy"] = screening_phase_policy_to_string(job.screening_phase_policy);
}

// Extension fields the file holds and the settings do not are kept: they
// belong to a newer version that may still read this file.
void write_icc(json& doc, const IccSettings& icc) {
  json merged = json::object();
  if (const auto it = doc.find("icc"); it != doc.end() && it->is_object()) merged = *it;
  json fields = icc_to_json(icc);
  for (auto& [key, value] : fields.items()) merged[key] = std::move(value);
  doc["icc"] = std::move(merged);
}

void write_white_and_ink(json& doc, const JobSettings& job) {
  doc["white_generation_mode"] = white_generation_mode_to_string(job.white_generation_mode);
  doc["white_choke_enabled"] = job.white_choke_enabled;
  doc["white_choke_amount_px_at_300dpi"] = float_value(job.white_choke_amount_px_at_300dpi);
  doc["white_choke_algorithm"] = white_choke_algorithm_to_string(job.white_choke_algorithm);
  doc["white_choke_adaptive_min_width_dots"] = job.white_choke_adaptive_min_width_dots;
  doc["white_choke_adaptive_protect_light_enabled"] = job.white_choke_adaptive_protect_light_enabled;
  doc["white_choke_adaptive_lightness_threshold"] = float_value(job.white_choke_adaptive_lightness_threshold);
  // Both spellings of the resampling keys are written so that older
  // versions, which read only the short ones, see the same choice.
  doc["color_resampling"] = doc["color_resampling_mode"] = resampling_mode_to_string(job.color_resampling_mode);
  doc["color_resampling_linear_light"] = job.color_resampling_linear_light;
  doc["white_resampling"] = doc["white_resampling_mode"] = resampling_mode_to_string(job.white_resampling_mode);
  doc["white_ink_limit_enabled"] = job.white_ink_limit_enabled;
  doc["total_ink_budget_pct"] = float_value(job.total_ink_budget_pct);
  doc["max_white_pct"] = float_value(job.max_white_pct);
  doc["min_white_pct"] = float_value(job.min_white_pct);
}

bool save(const std::string& path, const JobSettings& settings) {
  JobSettings job = resolve_job_settings(settings);

  // The existing file is the starting point, so it must be one this version
  // understands; anything else stays on disk untouched for the user or the
  // start-up recovery to deal with.
  json doc = json::object();
  TavikPrinterPreferencesMap file_printers;
  std::optional<SavedBoardOutput> file_board_output;
  json existing;
  const BoundedReadResult read = parse_json_file_bounded_checked(path, kJobSettingsJsonMaxBytes, existing);
  if (read.status != BoundedReadStatus::not_found) {
    if (read.status != BoundedReadStatus::ok) {
      return log_refusal("refusing to overwrite unreadable settings at '", path, "': ", read.message);
    }
    if (!existing.is_object()) return log_refusal("refusing to overwrite non-object settings at '", path, "'.");
    std::string message;
    if (!validate_job_settings_schema(existing, job, &message, &file_printers, &file_board_output)) {
      return log_refusal("refusing to overwrite incompatible settings at '", path, "': ", message);
    }
    doc = std::move(existing);
  }

  doc["schema_version"] = is_tavik_device(job.device) ? 3 : 2;

  if (!job.tavik_printers.empty() || job.board_output) {
    remember_tavik_printer_settings(job);
    merge_printer_preferences(job.tavik_printers, file_printers);
    if (job.board_output) file_board_output = job.board_output;
    doc["tavik_printers"] = tavik_printers_to_json(file_printers, file_board_output);
  }
  write_backend(doc, job);
  write_device_and_sheet(doc, job);
  write_icc(doc, job.icc);
  write_white_and_ink(doc, job);

  std::string message;
  if (!validate_job_settings_schema(doc, job, &message)) {
    return log_refusal("refusing to save invalid settings to '", path, "': ", message);
  }
  // Serialised here rather than by the JSON writer so the size is known
  // before anything is written; a string that is not valid UTF-8 throws.
  const std::string text = doc.dump(kJsonIndent, ' ', false, json::error_handler_t::strict);
  if (text.size() > kJobSettingsJsonMaxBytes) {
    return log_refusal("refusing to save settings larger than ", kJobSettingsJsonMaxBytes, " bytes to '", path, "'.");
  }
  std::string error;
  if (!write_text_file_atomic_utf8(path, text, &error)) {
    return log_refusal("save failed for '", path, "': ", error);
  }
  return true;
}

}  // namespace

JobSettingsLocation resolve_job_settings_location() {
  const PlatformPathResult resolved =
      platform_user_config_file(RipSettings::app_config_dir_name(), kJobSettingsFileName);
  return JobSettingsLocation{resolved.path, resolved.ok && !resolved.used_fallback && !resolved.path.empty(),
                             resolved.message};
}

bool save_default_job_settings(const JobSettings& settings) {
  const JobSettingsLocation location = resolve_job_settings_location();
  if (!location.usable) {
    return log_refusal("refusing to save without a canonical user-config path", location.error.empty() ? "" : ": ",
                       location.error);
  }
  return save_default_job_settings_to_file(location.path, settings);
}

bool save_default_job_settings_to_file(const std::string& path, const JobSettings& settings) {
  try {
    return save(path, settings);
  } catch (const std::exception& e) {
    return log_refusal("save failed for '", path, "': ", e.what());
  } catch (...) {
    return log_refusal("save failed for '", path, "': unknown error");
  }
}

std::string job_settings_path() { return job_settings_path_for(RipSettings::settings_path()); }

std::string job_settings_path_for(const std::string& settings_path) {
  constexpr std::string_view kSettingsName = "settings.json";
  const auto pos = settings_path.rfind(kSettingsName);
  if (pos == std::string::npos) return settings_path + ".job_settings.json";
  std::string path = settings_path;
  path.replace(pos, kSettingsName.size(), kJobSettingsFileName);
  return path;
}

}  // namespace dtf
