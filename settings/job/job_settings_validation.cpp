#include "settings/job/job_settings_validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <utility>

#include "settings/document/settings_enums.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {
namespace {

using nlohmann::json;

// A single text field larger than this is damage, not a setting.
constexpr std::size_t kMaxFieldTextBytes = 32768;
constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());

// The keys an unversioned document may hold. Versioned documents are not
// held to a list: keys a newer version added survive a rewrite by this one.
constexpr std::array<std::string_view, 41> kUnversionedKeys = {
    "device_board",
    "printer_backend",
    "tavik",
    "tavik_profile",
    "print_head",
    "print_mode_id",
    "output_channel_map",
    "extra_output_channels_enabled",
    "nesting_gap_in",
    "repeated_file_gap_in",
    "sheet_width_in",
    "max_length_in",
    "sheet_margin_left_in",
    "sheet_margin_right_in",
    "sheet_margin_top_in",
    "sheet_margin_bottom_in",
    "sheet_placement_mode",
    "screening_phase_policy",
    "icc",
    "white_generation_mode",
    "white_choke_enabled",
    "use_color_expansion_over_white",
    "white_choke_amount_px_at_300dpi",
    "expansion_amount_px_at_300dpi",
    "white_choke_algorithm",
    "white_choke_strategy",
    "white_choke_adaptive_min_width_dots",
    "adaptive_white_choke_min_width_dots",
    "white_choke_adaptive_protect_light_enabled",
    "adaptive_white_choke_protect_light_enabled",
    "white_choke_adaptive_lightness_threshold",
    "adaptive_white_choke_lightness_threshold",
    "color_resampling_mode",
    "color_resampling",
    "color_resampling_linear_light",
    "white_resampling_mode",
    "white_resampling",
    "white_ink_limit_enabled",
    "total_ink_budget_pct",
    "max_white_pct",
    "min_white_pct",
};

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

std::string quoted_field(std::string_view path) { return "Job settings field '" + std::string(path) + "'"; }

// The member, or null when the key is absent or the value is not an object.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool check_kinds(const json& object, JobFieldKind kind, std::initializer_list<std::string_view> keys,
                 std::string* error, std::string_view prefix = {}) {
  for (const auto key : keys) {
    if (!validate_optional_job_field_type(object, key, kind, error, prefix)) return false;
  }
  return true;
}

bool check_top_level_kinds(const json& doc, std::string* error) {
  using K = JobFieldKind;
  return check_kinds(
             doc, K::string,
             {"device_board", "printer_backend", "print_head", "print_mode_id", "sheet_placement_mode",
              "screening_phase_policy", "white_generation_mode", "white_choke_algorithm", "white_choke_strategy",
              "color_resampling_mode", "color_resampling", "white_resampling_mode", "white_resampling"},
             error) &&
         check_kinds(doc, K::boolean,
                     {"extra_output_channels_enabled", "white_choke_enabled", "use_color_expansion_over_white",
                      "white_choke_adaptive_protect_light_enabled", "adaptive_white_choke_protect_light_enabled",
                      "color_resampling_linear_light", "white_ink_limit_enabled"},
                     error) &&
         check_kinds(doc, K::number,
                     {"nesting_gap_in", "repeated_file_gap_in", "sheet_width_in", "max_length_in",
                      "sheet_margin_left_in", "sheet_margin_right_in", "sheet_margin_top_in", "sheet_margin_bottom_in",
                      "white_choke_amount_px_at_300dpi", "expansion_amount_px_at_300dpi",
                      "white_choke_adaptive_lightness_threshold", "adaptive_white_choke_lightness_threshold",
                      "total_ink_budget_pct", "max_white_pct", "min_white_pct"},
                     error) &&
         check_kinds(doc, K::integer, {"white_choke_adaptive_min_width_dots", "adaptive_white_choke_min_width_dots"},
                     error) &&
         check_kinds(doc, K::array, {"output_channel_map"}, error) && check_kinds(doc, K::object, {"icc"}, error);
}

bool check_icc_kinds(const json& icc, std::string* error) {
  using K = JobFieldKind;
  return check_kinds(icc, K::string, {"input_rgb_profile", "input_cmyk_profile", "output_profile"}, error, "icc") &&
         check_kinds(icc, K::boolean, {"enabled", "use_bpc"}, error, "icc") &&
         check_kinds(icc, K::array, {"output_profile_extra_channel_map"}, error, "icc") &&
         check_kinds(icc, K::integer, {"intent"}, error, "icc");
}

const char* kind_phrase(JobFieldKind kind) {
  switch (kind) {
    case JobFieldKind::string: return "a string";
    case JobFieldKind::boolean: return "a boolean";
    case JobFieldKind::number: return "a finite number";
    case JobFieldKind::integer: return "an integer";
    case JobFieldKind::array: return "an array";
    case JobFieldKind::object: break;
  }
  return "an object";
}

bool has_kind(const json& value, JobFieldKind kind) {
  switch (kind) {
    case JobFieldKind::string: return value.is_string();
    case JobFieldKind::boolean: return value.is_boolean();
    case JobFieldKind::number: return value.is_number();
    case JobFieldKind::integer: return value.is_number_integer();
    case JobFieldKind::array: return value.is_array();
    case JobFieldKind::object: break;
  }
  return value.is_object();
}

bool fits_int32(const json& value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax);
  const auto v = value.get<std::int64_t>();
  return v >= kMin && v <= kMax;
}

// Everything but the process and white inks and Off needs a device with
// slots beyond its standard map.
bool is_standard_assignment(OutputChannelAssignment a) {
  using A = OutputChannelAssignment;
  return a == A::C || a == A::M || a == A::Y || a == A::K || a == A::W || a == A::Off;
}

bool is_process_or_white(OutputChannelAssignment a) {
  return is_standard_assignment(a) && a != OutputChannelAssignment::Off;
}

// One run over one document: the device the rules apply to changes as the
// document's backend, board and head are reached.
class SchemaCheck {
 public:
  SchemaCheck(const json& document, const JobSettings& base, std::string* error, TavikPrinterPreferencesMap* printers,
              std::optional<SavedBoardOutput>* board_output)
      : doc_(document),
        base_(base),
        error_(error),
        printers_(printers),
        board_output_(board_output),
        device_{base.device.board, base.device.head, PrinterBackend::Board} {}

  bool run() {
    return check_version() && check_top_level_kinds(doc_, error_) && check_tavik_printers() && check_backend() &&
           check_board() && check_head() && check_print_mode() && check_extra_outputs_supported() &&
           check_channel_map() && check_extra_outputs_consistent() && check_tokens() && check_white_generation() &&
           check_icc();
  }

 private:
  bool versioned() const { return member(doc_, "schema_version") != nullptr; }

  bool check_version() {
    if (!versioned()) return reject_unknown_job_fields(doc_, kUnversionedKeys, error_, {});
    if (!validate_optional_job_field_type(doc_, "schema_version", JobFieldKind::integer, error_)) return false;
    const auto version = member(doc_, "schema_version")->get<std::int64_t>();
    if (version < 1 || version > 3) {
      return fail(error_, "Job settings field 'schema_version' has unsupported value " + std::to_string(version) + ".");
    }
    return true;
  }

  bool check_tavik_printers() {
    const json* value = member(doc_, "tavik_printers");
    if (value == nullptr) return true;
    try {
      std::optional<SavedBoardOutput> board;
      auto printers = read_tavik_printers(*value, &board);
      if (printers_ != nullptr) *printers_ = std::move(printers);
      if (board_output_ != nullptr) *board_output_ = std::move(board);
    } catch (const std::exception& e) {
      return fail(error_, std::string("Tavik printer preferences: ") + e.what());
    }
    return true;
  }

  bool check_backend() {
    const json* value = member(doc_, "printer_backend");
    if (value == nullptr) return true;
    const auto& text = value->get_ref<const std::string&>();
    if (text == "board") {
      device_.backend = PrinterBackend::Board;
    } else if (text == "tavik_r600") {
      device_.backend = PrinterBackend::TavikR600;
    } else if (text == "tavik_r900") {
      device_.backend = PrinterBackend::TavikR900;
    } else {
      return fail(error_, "Unsupported printer_backend '" + text + "'.");
    }
    if (!is_tavik_device(device_)) return true;
    try {
      const json* settings = member(doc_, "tavik");
      if (settings == nullptr) return fail(error_, "Tavik printer settings are missing.");
      tavik::Settings parsed_settings;
      tavik::from_json(*settings, parsed_settings);
      const json* binding = member(doc_, "tavik_profile");
      if (binding == nullptr) {
        return fail(error_,
                    "Tavik ICC provenance is missing. Open Printer Settings and choose the media/profile again.");
      }
      tavik::ProfileBinding parsed_binding;
      tavik::from_json(*binding, parsed_binding);
    } catch (const std::exception& e) {
      return fail(error_, e.what());
    }
    return true;
  }

  bool check_board() {
    const json* value = member(doc_, "device_board");
    if (value == nullptr) return true;
    const auto& text = value->get_ref<const std::string&>();
    if (!try_parse_device_board_token(text, device_.board)) {
      return fail(error_, quoted_field("device_board") + " has unsupported value '" + text + "'.");
    }
    return true;
  }

  bool check_head() {
    if (const json* value = member(doc_, "print_head")) {
      const auto& text = value->get_ref<const std::string&>();
      if (!try_parse_print_head_token(text, device_.head)) {
        return fail(error_, quoted_field("print_head") + " has unsupported value '" + text + "'.");
      }
      const auto need = [this](PrintHead head, const char* head_name, const char* board_name) {
        if (device_.head == head) return true;
        return fail(error_, quoted_field("print_head") + " must be " + head_name + " for " + board_name + " devices.");
      };
      switch (device_.board) {
        case DeviceBoard::BYHX:
          if (!need(PrintHead::Q3900, "q3900", "BYHX")) return false;
          break;
        case DeviceBoard::Senyang:
          if (!need(PrintHead::QX300, "qx300", "Senyang")) return false;
          break;
        case DeviceBoard::WellPrintM1630:
          if (!need(PrintHead::QX300, "qx300", "WellPrint / Lancelot M1630")) return false;
          break;
        case DeviceBoard::Hoson: break;
      }
    }
    // The head follows the board from here on, named or not.
    if (device_.board == DeviceBoard::BYHX) device_.head = PrintHead::Q3900;
    if (device_.board == DeviceBoard::Senyang || device_.board == DeviceBoard::WellPrintM1630) {
      device_.head = PrintHead::QX300;
    }
    return true;
  }

  bool check_print_mode() {
    const json* value = member(doc_, "print_mode_id");
    if (value == nullptr) return true;
    const auto& id = value->get_ref<const std::string&>();
    if (find_print_mode_by_id(device_, id) != nullptr) return true;
    // A standard mode is acceptable where the device has the same
    // resolution and bit depth under another pass count.
    if (const PrintMode* standard = find_print_mode_by_id(id)) {
      const PrintMode fitted = normalize_print_mode_for_device(device_, *standard);
      if (fitted.x_dpi == standard->x_dpi && fitted.y_dpi == standard->y_dpi &&
          fitted.bit_depth == standard->bit_depth) {
        return true;
      }
    }
    return fail(error_, quoted_field("print_mode_id") + " has unsupported value '" + id + "' for the selected device.");
  }

  bool check_extra_outputs_supported() {
    const json* value = member(doc_, "extra_output_channels_enabled");
    if (value != nullptr && value->get<bool>() && !device_supports_extra_output_channels(device_)) {
      return fail(error_, quoted_field("extra_output_channels_enabled") + " is not supported by the selected device.");
    }
    return true;
  }

  bool check_channel_map() {
    reference_map_ = is_tavik_device(device_) ? default_output_channel_map(device_)
                                              : normalize_output_channel_map(device_, base_.output_channel_map);
    const json* value = member(doc_, "output_channel_map");
    if (value == nullptr) return true;
    const std::size_t limit = device_output_channel_slot_count(device_);
    if (value->size() > limit) {
      return fail(error_, quoted_field("output_channel_map") + " exceeds the device limit of " + std::to_string(limit) +
                              " entries.");
    }
    const bool extras = device_supports_extra_output_channels(device_);
    OutputChannelMap parsed;
    parsed.reserve(value->size());
    for (std::size_t i = 0; i < value->size(); ++i) {
      const json& entry = (*value)[i];
      const std::string field = quoted_field("output_channel_map[" + std::to_string(i) + "]");
      if (!entry.is_string()) return fail(error_, field + " must be a string.");
      const auto& text = entry.get_ref<const std::string&>();
      if (text.size() > kMaxFieldTextBytes) return fail(error_, field + " is too large.");
      OutputChannelAssignment assignment = OutputChannelAssignment::Off;
      if (!try_parse_output_channel_assignment_token(text, assignment)) {
        return fail(error_, field + " has unsupported value '" + text + "'.");
      }
      if (!extras && !is_standard_assignment(assignment)) {
        return fail(error_, field + " selects an extra channel unsupported by the device.");
      }
      parsed.push_back(assignment);
    }
    reference_map_ = normalize_output_channel_map(device_, parsed);
    return true;
  }

  bool check_extra_outputs_consistent() {
    const json* value = member(doc_, "extra_output_channels_enabled");
    if (value != nullptr && !value->get<bool>() && output_channel_map_has_extra_assignments(device_, reference_map_)) {
      return fail(error_, quoted_field("extra_output_channels_enabled") +
                              " is false but output_channel_map contains active extra channels.");
    }
    return true;
  }

  template <typename Enum>
  bool check_token(const char* key, bool (*parse)(const std::string&, Enum&)) {
    const json* value = member(doc_, key);
    if (value == nullptr) return true;
    const auto& text = value->get_ref<const std::string&>();
    Enum parsed{};
    if (parse(text, parsed)) return true;
    return fail(error_, quoted_field(key) + " has unsupported value '" + text + "'.");
  }

  bool check_tokens() {
    return check_token("sheet_placement_mode", try_parse_sheet_placement_mode_token) &&
           check_token("screening_phase_policy", try_parse_screening_phase_policy_token) &&
           check_token("white_choke_algorithm", try_parse_white_choke_algorithm_token) &&
           check_token("white_choke_strategy", try_parse_white_choke_algorithm_token) &&
           check_token("color_resampling_mode", try_parse_resampling_mode_token) &&
           check_token("color_resampling", try_parse_resampling_mode_token) &&
           check_token("white_resampling_mode", try_parse_resampling_mode_token) &&
           check_token("white_resampling", try_parse_resampling_mode_token);
  }

  bool check_white_generation() {
    const json* value = member(doc_, "white_generation_mode");
    if (value == nullptr) return true;
    const auto& text = value->get_ref<const std::string&>();
    WhiteGenerationMode mode{};
    bool legacy_ink_budget = false;
    if (parse_white_generation_mode_for_settings(text, mode, legacy_ink_budget)) return true;
    return fail(error_, quoted_field("white_generation_mode") + " has unsupported value '" + text + "'.");
  }

  bool check_icc() {
    const json* value = member(doc_, "icc");
    if (value == nullptr) return true;
    return validate_job_settings_icc_schema(*value, reference_map_, base_.icc, versioned(), error_);
  }

  const json& doc_;
  const JobSettings& base_;
  std::string* error_;
  TavikPrinterPreferencesMap* printers_;
  std::optional<SavedBoardOutput>* board_output_;
  DeviceSpec device_;
  OutputChannelMap reference_map_;
};

bool check_icc_extra_channel_map(const json& icc, const json& extra, const OutputChannelMap& map,
                                 const IccSettings& base, std::string* error) {
  if (extra.size() > kIccMaxExtraChannels) {
    return fail(error, quoted_field("icc.output_profile_extra_channel_map") + " must contain at most " +
                           std::to_string(kIccMaxExtraChannels) + " entries.");
  }
  const json* enabled = member(icc, "enabled");
  const json* output = member(icc, "output_profile");
  const bool active = (enabled != nullptr ? enabled->get<bool>() : base.enabled) &&
                      !(output != nullptr ? output->get_ref<const std::string&>() : base.output_profile).empty();

  std::vector<OutputChannelAssignment> seen;
  for (std::size_t i = 0; i < extra.size(); ++i) {
    const json& entry = extra[i];
    const std::string field = quoted_field("icc.output_profile_extra_channel_map[" + std::to_string(i) + "]");
    if (!entry.is_string()) return fail(error, field + " must be a string.");
    const auto& text = entry.get_ref<const std::string&>();
    if (text.size() > kMaxFieldTextBytes) return fail(error, field + " is too large.");
    if (text.empty()) continue;  // "" stands for Off
    OutputChannelAssignment assignment = OutputChannelAssignment::Off;
    if (!try_parse_output_channel_assignment_token(text, assignment)) {
      return fail(error, field + " has unsupported value '" + text + "'.");
    }
    // The mapping is only used, and so only has to fit the channel map,
    // while the ICC output is on.
    if (!active || assignment == OutputChannelAssignment::Off) continue;
    if (is_process_or_white(assignment)) return fail(error, field + " must map to an extra/spot channel or Off.");
    if (std::find(map.begin(), map.end(), assignment) == map.end()) {
      return fail(error, field + " references a channel absent from output_channel_map.");
    }
    if (std::find(seen.begin(), seen.end(), assignment) != seen.end()) {
      return fail(error, field + " duplicates an earlier output channel mapping.");
    }
    seen.push_back(assignment);
  }
  return true;
}

}  // namespace

std::string job_settings_field_path(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string path(prefix);
  path += '.';
  path += name;
  return path;
}

bool validate_optional_job_field_type(const json& object, std::string_view key, JobFieldKind kind, std::string* error,
                                      std::string_view prefix) {
  const json* value = member(object, key);
  if (value == nullptr) return true;
  const std::string field = quoted_field(job_settings_field_path(prefix, key));
  if (!has_kind(*value, kind)) return fail(error, field + " must be " + kind_phrase(kind) + ".");
  switch (kind) {
    case JobFieldKind::string:
      if (value->get_ref<const std::string&>().size() > kMaxFieldTextBytes)
        return fail(error, field + " is too large.");
      break;
    case JobFieldKind::number: {
      const double v = value->get<double>();
      if (!std::isfinite(v) || std::fabs(v) > kFloatMax) {
        return fail(error, field + " must be a finite number representable as float.");
      }
      break;
    }
    case JobFieldKind::integer:
      if (!fits_int32(*value)) return fail(error, field + " must be representable as int.");
      break;
    default: break;
  }
  return true;
}

bool reject_unknown_job_fields(const json& object, std::span<const std::string_view> allowed, std::string* error,
                               std::string_view prefix) {
  if (!object.is_object()) return true;
  for (const auto& item : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
      return fail(error, "Unknown job settings field '" + job_settings_field_path(prefix, item.key()) + "'.");
    }
  }
  return true;
}

bool validate_job_settings_schema(const json& document, const JobSettings& base, std::string* error,
                                  TavikPrinterPreferencesMap* printers, std::optional<SavedBoardOutput>* board_output) {
  return SchemaCheck(document, base, error, printers, board_output).run();
}

bool validate_job_settings_icc_schema(const json& icc, const std::vector<OutputChannelAssignment>& map,
                                      const IccSettings& base, bool versioned, std::string* error) {
  if (!versioned && !reject_unknown_job_fields(icc, kJobIccKeys, error, "icc")) return false;
  if (!check_icc_kinds(icc, error)) return false;
  if (const json* extra = member(icc, "output_profile_extra_channel_map")) {
    if (!check_icc_extra_channel_map(icc, *extra, map, base, error)) return false;
  }
  if (const json* intent = member(icc, "intent")) {
    const auto v = intent->get<std::int64_t>();
    if (v < 0 || v > 3) return fail(error, quoted_field("icc.intent") + " must be in range 0..3.");
  }
  std::string message;
  if (!validate_icc_settings(icc_from_json(icc, base), &message)) {
    return fail(error, quoted_field("icc") + " is invalid: " + message);
  }
  return true;
}

}  // namespace dtf
