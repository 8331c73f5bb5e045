#include "settings/job/calibration_job_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/foundation/logger.h"
#include "settings/job/job_settings_json.h"

namespace dtf {

namespace {

using json = nlohmann::json;

const json* member(const json& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The member of the newer key when it has the wanted type, else that of
// the older key when it has, else null.
template <typename IsType>
const json* member_or_legacy(const json& object, const char* key, const char* legacy_key, IsType is_type) {
  for (const char* name : {key, legacy_key}) {
    const json* value = member(object, name);
    if (value != nullptr && is_type(*value)) return value;
  }
  return nullptr;
}

bool is_string(const json& value) { return value.is_string(); }
bool is_boolean(const json& value) { return value.is_boolean(); }
bool is_number(const json& value) { return value.is_number(); }

void take_bool(const json& object, const char* key, bool& field) {
  if (const json* value = member(object, key); value != nullptr && value->is_boolean()) field = value->get<bool>();
}

// A number that still means something in single precision; a magnitude
// beyond the float range would turn a length or percentage into an
// infinity, so it is skipped like a member of the wrong type.
void take_float_at_least(const json& object, const char* key, float bound, float& field) {
  const json* value = member(object, key);
  float number = 0.0f;
  if (value == nullptr || !json_number_to_float(*value, number) || !std::isfinite(number)) return;
  field = std::max(number, bound);
}

// A board that is sold with one head only fixes the head.
void apply_board_head(DeviceSpec& device) {
  switch (device.board) {
    case DeviceBoard::BYHX: device.head = PrintHead::Q3900; break;
    case DeviceBoard::Senyang:
    case DeviceBoard::WellPrintM1630: device.head = PrintHead::QX300; break;
    case DeviceBoard::Hoson: break;
  }
}

void read_intent(const json& icc, IccIntent& intent) {
  const json* value = member(icc, "intent");
  if (value == nullptr) return;
  if (!value->is_number_integer()) {
    Logger::instance().log(LogLevel::WARN, "ColorConfigPackage: ignoring invalid ICC intent type in imported package.");
    return;
  }
  const bool in_range = value->is_number_unsigned()
                            ? value->get<std::uint64_t>() <= 3
                            : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 3;
  if (!in_range) {
    Logger::instance().log(LogLevel::WARN, "ColorConfigPackage: unsupported ICC intent value ", value->dump(),
                           " in imported package; keeping fallback intent.");
    return;
  }
  intent = static_cast<IccIntent>(value->get<std::int64_t>());
}

IccSettings read_icc(const json& icc, const IccSettings& current) {
  if (!icc.is_object()) return current;
  // The shared reader takes the extension members, the flags, the paths
  // and the extra channel map; the intent is read with the warnings an
  // operator needs when a package carries one this version cannot use.
  IccSettings result = icc_from_json(icc, current);
  result.intent = current.intent;
  read_intent(icc, result.intent);
  std::string reason;
  if (!validate_icc_settings(result, &reason)) throw std::runtime_error("Invalid imported ICC settings: " + reason);
  return result;
}

void read_device_and_mode(const json& subset, JobSettings& job) {
  if (const json* board = member(subset, "device_board"); board != nullptr && board->is_string()) {
    job.device.board = device_board_from_string(board->get<std::string>());
    apply_board_head(job.device);
  }
  if (const json* head = member(subset, "print_head"); head != nullptr && head->is_string()) {
    job.device.head = print_head_from_string(head->get<std::string>());
    apply_board_head(job.device);
  }
  if (const json* id = member(subset, "print_mode_id"); id != nullptr && id->is_string()) {
    const PrintMode* mode = find_print_mode_by_id(job.device, id->get<std::string>());
    job.print_mode = mode != nullptr ? *mode : default_print_mode(job.device);
  }
  if (const json* map = member(subset, "output_channel_map"); map != nullptr && map->is_array()) {
    OutputChannelMap assignments;
    for (const auto& entry : *map) {
      if (entry.is_string()) assignments.push_back(output_channel_assignment_from_string(entry.get<std::string>()));
    }
    job.output_channel_map = normalize_output_channel_map(job.device, assignments);
  }
  take_bool(subset, "extra_output_channels_enabled", job.extra_output_channels_enabled);
}

void read_white_and_resampling(const json& subset, JobSettings& job) {
  if (const json* mode = member(subset, "sheet_placement_mode"); mode != nullptr && mode->is_string()) {
    job.sheet_placement_mode = sheet_placement_mode_from_string(mode->get<std::string>());
  }
  if (const json* mode = member(subset, "white_generation_mode"); mode != nullptr && mode->is_string()) {
    job.white_generation_mode = white_generation_mode_from_string(mode->get<std::string>(), job.white_generation_mode);
  }
  take_bool(subset, "white_choke_enabled", job.white_choke_enabled);
  if (const json* algorithm = member_or_legacy(subset, "white_choke_algorithm", "white_choke_strategy", is_string)) {
    job.white_choke_algorithm = white_choke_algorithm_from_string(algorithm->get<std::string>());
  }
  if (const json* width = member_or_legacy(subset, "white_choke_adaptive_min_width_dots",
                                           "adaptive_white_choke_min_width_dots", is_number)) {
    const double dots = width->get<double>();
    if (std::isfinite(dots)) {
      // Bounded before the conversion so that no double overflows the int.
      const double bounded = std::clamp(std::round(dots), -1.0e6, 1.0e6);
      job.white_choke_adaptive_min_width_dots =
          clamp_white_choke_adaptive_min_width_dots(static_cast<std::int32_t>(bounded));
    }
  }
  if (const json* protect = member_or_legacy(subset, "white_choke_adaptive_protect_light_enabled",
                                             "adaptive_white_choke_protect_light_enabled", is_boolean)) {
    job.white_choke_adaptive_protect_light_enabled = protect->get<bool>();
  }
  if (const json* threshold = member_or_legacy(subset, "white_choke_adaptive_lightness_threshold",
                                               "adaptive_white_choke_lightness_threshold", is_number)) {
    const double lightness = threshold->get<double>();
    if (std::isfinite(lightness)) {
      job.white_choke_adaptive_lightness_threshold =
          clamp_white_choke_adaptive_lightness_threshold(static_cast<float>(std::clamp(lightness, -1.0, 101.0)));
    }
  }
  if (const json* mode = member_or_legacy(subset, "color_resampling_mode", "color_resampling", is_string)) {
    job.color_resampling_mode = resampling_mode_from_string(mode->get<std::string>(), ResamplingMode::Smooth);
  }
  take_bool(subset, "color_resampling_linear_light", job.color_resampling_linear_light);
  if (const json* mode = member_or_legacy(subset, "white_resampling_mode", "white_resampling", is_string)) {
    job.white_resampling_mode = resampling_mode_from_string(mode->get<std::string>(), ResamplingMode::Smooth);
  }
  take_bool(subset, "white_ink_limit_enabled", job.white_ink_limit_enabled);
}

void normalize_imported(JobSettings& job) {
  settle_ink_percentages(job);
  job.print_mode = normalize_print_mode_for_device(job.device, job.print_mode);
  job.output_channel_map = normalize_output_channel_map(job.device, job.output_channel_map);
  if (job.white_choke_algorithm != WhiteChokeAlgorithm::Adaptive &&
      job.white_choke_algorithm != WhiteChokeAlgorithm::Hybrid) {
    job.white_choke_algorithm = production_white_choke_algorithm();
  }
  job.white_choke_adaptive_min_width_dots =
      clamp_white_choke_adaptive_min_width_dots(job.white_choke_adaptive_min_width_dots);
  job.white_choke_adaptive_lightness_threshold =
      clamp_white_choke_adaptive_lightness_threshold(job.white_choke_adaptive_lightness_threshold);
  if (job.color_resampling_mode == ResamplingMode::Hard) job.color_resampling_linear_light = false;
}

}  // namespace

bool json_number_to_float(const json& value, float& out) {
  if (!value.is_number()) return false;
  const double number = value.get<double>();
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  out = number > kMax ? kInfinity : number < -kMax ? -kInfinity : static_cast<float>(number);
  return true;
}

json job_to_json(const JobSettings& job) {
  const JobSettings resolved = resolve_job_settings(job);
  // Validates the ICC settings first and throws "Invalid ICC settings: ..."
  // before anything else is built.
  json icc = icc_to_json(resolved.icc);

  json map = json::array();
  for (const OutputChannelAssignment assignment :
       normalize_output_channel_map(resolved.device, resolved.output_channel_map)) {
    map.push_back(output_channel_assignment_to_string(assignment));
  }
  const char* color_resampling = resampling_mode_to_string(resolved.color_resampling_mode);
  const char* white_resampling = resampling_mode_to_string(resolved.white_resampling_mode);
  const auto number = [](float value) { return static_cast<double>(value); };
  return json{
      {"device_board", device_board_to_string(resolved.device.board)},
      {"print_head", print_head_to_string(resolved.device.head)},
      {"print_mode_id",
       resolved.print_mode.id.empty() ? default_print_mode_id(resolved.device) : resolved.print_mode.id},
      {"print_mode_display", resolved.print_mode.display_name},
      {"output_channel_map", std::move(map)},
      {"extra_output_channels_enabled", resolved.extra_output_channels_enabled},
      {"icc", std::move(icc)},
      {"nesting_gap_in", number(resolved.nesting_gap_in)},
      {"sheet_width_in", number(resolved.sheet_width_in)},
      {"max_length_in", number(resolved.max_length_in)},
      {"sheet_margin_left_in", number(resolved.sheet_margin_left_in)},
      {"sheet_margin_right_in", number(resolved.sheet_margin_right_in)},
      {"sheet_margin_top_in", number(resolved.sheet_margin_top_in)},
      {"sheet_margin_bottom_in", number(resolved.sheet_margin_bottom_in)},
      {"sheet_placement_mode", sheet_placement_mode_to_string(resolved.sheet_placement_mode)},
      {"white_generation_mode", white_generation_mode_to_string(resolved.white_generation_mode)},
      {"white_choke_enabled", resolved.white_choke_enabled},
      {"white_choke_amount_px_at_300dpi", number(resolved.white_choke_amount_px_at_300dpi)},
      {"white_choke_algorithm", white_choke_algorithm_to_string(resolved.white_choke_algorithm)},
      {"white_choke_adaptive_min_width_dots", resolved.white_choke_adaptive_min_width_dots},
      {"white_choke_adaptive_protect_light_enabled", resolved.white_choke_adaptive_protect_light_enabled},
      {"white_choke_adaptive_lightness_threshold", number(resolved.white_choke_adaptive_lightness_threshold)},
      {"color_resampling", color_resampling},
      {"color_resampling_mode", color_resampling},
      {"color_resampling_linear_light", resolved.color_resampling_linear_light},
      {"white_resampling", white_resampling},
      {"white_resampling_mode", white_resampling},
      {"white_ink_limit_enabled", resolved.white_ink_limit_enabled},
      {"total_ink_budget_pct", number(resolved.total_ink_budget_pct)},
      {"max_white_pct", number(resolved.max_white_pct)},
      {"min_white_pct", number(resolved.min_white_pct)},
  };
}

JobSettings job_from_json(const json& subset, const JobSettings& current) {
  JobSettings job = current;
  if (!subset.is_object()) return job;

  read_device_and_mode(subset, job);
  if (const json* icc = member(subset, "icc")) job.icc = read_icc(*icc, current.icc);

  take_float_at_least(subset, "nesting_gap_in", 0.0f, job.nesting_gap_in);
  take_float_at_least(subset, "sheet_width_in", 0.01f, job.sheet_width_in);
  take_float_at_least(subset, "max_length_in", 0.01f, job.max_length_in);
  take_float_at_least(subset, "sheet_margin_left_in", 0.0f, job.sheet_margin_left_in);
  take_float_at_least(subset, "sheet_margin_right_in", 0.0f, job.sheet_margin_right_in);
  take_float_at_least(subset, "sheet_margin_top_in", 0.0f, job.sheet_margin_top_in);
  take_float_at_least(subset, "sheet_margin_bottom_in", 0.0f, job.sheet_margin_bottom_in);
  take_float_at_least(subset, "white_choke_amount_px_at_300dpi", 0.0f, job.white_choke_amount_px_at_300dpi);
  // The percentages are taken as they are; the normalisation below decides.
  constexpr float kNoBound = -std::numeric_limits<float>::max();
  take_float_at_least(subset, "total_ink_budget_pct", kNoBound, job.total_ink_budget_pct);
  take_float_at_least(subset, "max_white_pct", kNoBound, job.max_white_pct);
  take_float_at_least(subset, "min_white_pct", kNoBound, job.min_white_pct);

  read_white_and_resampling(subset, job);
  normalize_imported(job);
  return job;
}

}  // namespace dtf
