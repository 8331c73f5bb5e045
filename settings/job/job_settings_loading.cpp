#include "settings/job/job_settings_loading.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "platform/files/json_file.h"
#include "settings/colour/icc_settings_file.h"
#include "settings/job/job_settings_document.h"
#include "settings/job/job_settings_json.h"
#include "settings/job/job_settings_validation.h"

namespace dtf {
namespace {

using nlohmann::json;
using Status = JobSettingsLoadStatus;
using Source = JobSettingsLoadSource;

constexpr const char* kQx300WhiteNotice =
    "This older QX300 profile keeps White enabled in channel 5, as previous ZUVRA versions interpreted it. The old "
    "file does not distinguish an intentional Off from an old UI error. To print without this White channel, choose "
    "Off for channel 5 in Printer settings and save the settings again.";

JobSettingsLoadResult job_settings_load_failure(Status status, const std::string& path, const JobSettings& fallback,
                                                const std::string& message, Source source) {
  JobSettingsLoadResult result;
  result.status = status;
  result.source = source;
  result.settings = fallback;
  result.path = path;
  result.message = message;
  return result;
}

Status status_of_failed_read(BoundedReadStatus read) {
  switch (read) {
    case BoundedReadStatus::not_found: return Status::Missing;
    case BoundedReadStatus::too_large: return Status::TooLarge;
    case BoundedReadStatus::parse_failed: return Status::Invalid;
    default: return Status::IoError;
  }
}

// Typed views of a checked document: a key counts only when present with
// its type.
class Reader {
 public:
  explicit Reader(const json& doc) : doc_(doc) {}

  const json* find(const char* key) const {
    const auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
  }
  std::optional<std::string> text(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
  }
  std::optional<bool> flag(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_boolean() ? std::optional(v->get<bool>()) : std::nullopt;
  }
  std::optional<float> number(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_number() ? std::optional(static_cast<float>(v->get<double>())) : std::nullopt;
  }
  std::optional<std::int64_t> integer(const char* key) const {
    const json* v = find(key);
    return v != nullptr && v->is_number_integer() ? std::optional(v->get<std::int64_t>()) : std::nullopt;
  }
  // The current key, else its legacy twin.
  template <typename T>
  static std::optional<T> either(std::optional<T> current, std::optional<T> legacy) {
    return current ? current : legacy;
  }

 private:
  const json& doc_;
};

void force_head_for_board(DeviceSpec& device) {
  if (device.board == DeviceBoard::BYHX) device.head = PrintHead::Q3900;
  if (device.board == DeviceBoard::Senyang || device.board == DeviceBoard::WellPrintM1630) {
    device.head = PrintHead::QX300;
  }
}

template <typename Enum>
void take_token(const std::optional<std::string>& text, bool (*parse)(const std::string&, Enum&), Enum& field) {
  if (text) parse(*text, field);
}

struct Applied {
  JobSettings job;
  std::string notice;
};

void apply_device(const Reader& doc, JobSettings& job) {
  if (const auto backend = doc.text("printer_backend")) {
    job.device.backend = *backend == "tavik_r600"   ? PrinterBackend::TavikR600
                         : *backend == "tavik_r900" ? PrinterBackend::TavikR900
                                                    : PrinterBackend::Board;
    if (is_tavik_device(job.device)) {
      tavik::from_json(*doc.find("tavik"), job.tavik);
      tavik::from_json(*doc.find("tavik_profile"), job.tavik_profile);
      job.output_channel_map = default_output_channel_map(job.device);
    }
  }
  if (const auto board = doc.text("device_board")) {
    try_parse_device_board_token(*board, job.device.board);
    force_head_for_board(job.device);
  }
  if (const auto head = doc.text("print_head")) {
    try_parse_print_head_token(*head, job.device.head);
    force_head_for_board(job.device);
  }
  if (const auto id = doc.text("print_mode_id")) {
    if (const PrintMode* mode = find_print_mode_by_id(job.device, *id)) {
      job.print_mode = *mode;
    } else if (const PrintMode* standard = find_print_mode_by_id(*id)) {
      job.print_mode = normalize_print_mode_for_device(job.device, *standard);
    }
  }
}

// Older versions stored a QX300 map whose fifth slot read as Off but was
// printed as White; the files cannot tell an intended Off from that, so
// the old behaviour is kept and the user told how to change it.
bool migrate_old_qx300_white(const Reader& doc, JobSettings& job) {
  using A = OutputChannelAssignment;
  const auto version = doc.integer("schema_version");
  if ((version && *version != 1) || job.device.board != DeviceBoard::Hoson || job.device.head != PrintHead::QX300) {
    return false;
  }
  if (job.output_channel_map != OutputChannelMap{A::K, A::C, A::M, A::Y, A::Off, A::Off, A::Off}) return false;
  job.output_channel_map[4] = A::W;
  return true;
}

void apply_channel_map(const Reader& doc, Applied& applied) {
  JobSettings& job = applied.job;
  if (const json* map = doc.find("output_channel_map"); map != nullptr && map->is_array()) {
    OutputChannelMap parsed;
    for (const auto& entry : *map) {
      OutputChannelAssignment assignment = OutputChannelAssignment::Off;
      if (entry.is_string()) try_parse_output_channel_assignment_token(entry.get<std::string>(), assignment);
      parsed.push_back(assignment);
    }
    job.output_channel_map = normalize_output_channel_map(job.device, parsed);
    if (migrate_old_qx300_white(doc, job)) {
      applied.notice = kQx300WhiteNotice;
      Logger::instance().log(LogLevel::WARN, "JobSettings compatibility (schema 1/unversioned): ", applied.notice);
    }
  }
  if (const auto extras = doc.flag("extra_output_channels_enabled")) job.extra_output_channels_enabled = *extras;
}

void apply_sheet(const Reader& doc, JobSettings& job) {
  if (const auto gap = Reader::either(doc.number("nesting_gap_in"), doc.number("repeated_file_gap_in"))) {
    job.nesting_gap_in = std::max(*gap, 0.0f);
  }
  if (const auto v = doc.number("sheet_width_in")) job.sheet_width_in = std::max(*v, 0.01f);
  if (const auto v = doc.number("max_length_in")) job.max_length_in = std::max(*v, 0.01f);
  if (const auto v = doc.number("sheet_margin_left_in")) job.sheet_margin_left_in = std::max(*v, 0.0f);
  if (const auto v = doc.number("sheet_margin_right_in")) job.sheet_margin_right_in = std::max(*v, 0.0f);
  if (const auto v = doc.number("sheet_margin_top_in")) job.sheet_margin_top_in = std::max(*v, 0.0f);
  if (const auto v = doc.number("sheet_margin_bottom_in")) job.sheet_margin_bottom_in = std::max(*v, 0.0f);
  take_token(doc.text("sheet_placement_mode"), try_parse_sheet_placement_mode_token, job.sheet_placement_mode);
  take_token(doc.text("screening_phase_policy"), try_parse_screening_phase_policy_token, job.screening_phase_policy);
}

void apply_white_and_ink(const Reader& doc, JobSettings& job) {
  bool legacy_ink_budget = false;
  if (const auto mode = doc.text("white_generation_mode")) {
    parse_white_generation_mode_for_settings(*mode, job.white_generation_mode, legacy_ink_budget);
    if (*mode == "SourceCoverage" || *mode == "SolidUnderbase" || legacy_ink_budget) {
      Logger::instance().log(LogLevel::WARN, "JobSettings: legacy white_generation_mode '", *mode,
                             "' migrated to Auto");
    }
    if (legacy_ink_budget) {
      Logger::instance().log(LogLevel::WARN, "JobSettings: legacy InkBudget maps to white_ink_limit_enabled.");
    }
  }
  if (const auto v = Reader::either(doc.flag("white_choke_enabled"), doc.flag("use_color_expansion_over_white"))) {
    job.white_choke_enabled = *v;
  }
  if (const auto v =
          Reader::either(doc.number("white_choke_amount_px_at_300dpi"), doc.number("expansion_amount_px_at_300dpi"))) {
    job.white_choke_amount_px_at_300dpi = clamp_white_choke_amount(*v);
  }
  take_token(Reader::either(doc.text("white_choke_algorithm"), doc.text("white_choke_strategy")),
             try_parse_white_choke_algorithm_token, job.white_choke_algorithm);
  if (const auto v = Reader::either(doc.integer("white_choke_adaptive_min_width_dots"),
                                    doc.integer("adaptive_white_choke_min_width_dots"))) {
    // The checks hold the value within int; clamping in 64 bits first keeps
    // the conversion exact regardless.
    job.white_choke_adaptive_min_width_dots = static_cast<std::int32_t>(std::clamp<std::int64_t>(*v, 1, 16));
  }
  if (const auto v = Reader::either(doc.flag("white_choke_adaptive_protect_light_enabled"),
                                    doc.flag("adaptive_white_choke_protect_light_enabled"))) {
    job.white_choke_adaptive_protect_light_enabled = *v;
  }
  if (const auto v = Reader::either(doc.number("white_choke_adaptive_lightness_threshold"),
                                    doc.number("adaptive_white_choke_lightness_threshold"))) {
    job.white_choke_adaptive_lightness_threshold = clamp_white_choke_adaptive_lightness_threshold(*v);
  }
  take_token(Reader::either(doc.text("color_resampling_mode"), doc.text("color_resampling")),
             try_parse_resampling_mode_token, job.color_resampling_mode);
  if (const auto v = doc.flag("color_resampling_linear_light")) job.color_resampling_linear_light = *v;
  take_token(Reader::either(doc.text("white_resampling_mode"), doc.text("white_resampling")),
             try_parse_resampling_mode_token, job.white_resampling_mode);
  if (const auto v = doc.flag("white_ink_limit_enabled")) {
    job.white_ink_limit_enabled = *v;
  } else if (legacy_ink_budget) {
    job.white_ink_limit_enabled = true;
  }
  if (const auto v = doc.number("total_ink_budget_pct")) job.total_ink_budget_pct = *v;
  if (const auto v = doc.number("max_white_pct")) job.max_white_pct = *v;
  if (const auto v = doc.number("min_white_pct")) job.min_white_pct = *v;
}

// Files written before the per-model choices existed carry the vendor
// printer's output only in the job itself: it is remembered as the choice
// for its print mode and media when the document's ICC object really
// states it and the binding vouches for that very output.
void adopt_vendor_choice_of_older_file(const Reader& doc, JobSettings& job) {
  if (!is_tavik_device(job.device) || doc.find("tavik_printers") != nullptr) return;
  remember_tavik_printer_settings(job);
  const json* icc = doc.find("icc");
  if (job.tavik.print_mode_index < 0 || icc == nullptr || !icc->is_object() || !icc->contains("enabled")) return;
  const bool output_stated = !job.icc.enabled || (icc->contains("output_profile") && !job.icc.output_profile.empty());
  if (output_stated &&
      binding_matches_tavik_output(job.tavik_profile, tavik_model(job.device), job.tavik.print_mode_index,
                                   job.tavik.mdx_id, job.icc.output_profile)) {
    confirm_tavik_output_choice(job);
  }
}

Applied apply_document(const json& document, const JobSettings& defaults, TavikPrinterPreferencesMap printers,
                       std::optional<SavedBoardOutput> board_output) {
  const Reader doc(document);
  Applied applied{defaults, {}};
  JobSettings& job = applied.job;
  job.tavik_printers = std::move(printers);
  job.board_output = std::move(board_output);
  job.tavik_profile = tavik::ProfileBinding{};
  job.device.backend = PrinterBackend::Board;

  apply_device(doc, job);
  apply_channel_map(doc, applied);
  apply_sheet(doc, job);
  if (const json* icc = doc.find("icc"); icc != nullptr && icc->is_object())
    job.icc = icc_from_json(*icc, defaults.icc);
  apply_white_and_ink(doc, job);

  settle_ink_percentages(job);
  // Print mode and map to the device, the extra-outputs flag to what the
  // device and map allow, choke and resampling into their ranges.
  job = resolve_job_settings(job);
  adopt_vendor_choice_of_older_file(doc, job);
  return applied;
}

JobSettingsLoadResult load_file(const std::string& path, const JobSettings& defaults) {
  json document;
  const BoundedReadResult read = parse_json_file_bounded_checked(path, kJobSettingsJsonMaxBytes, document);
  if (read.status != BoundedReadStatus::ok) {
    return job_settings_load_failure(status_of_failed_read(read.status), path, defaults, read.message,
                                     Source::JobSettingsFile);
  }
  if (!document.is_object()) {
    return job_settings_load_failure(Status::Invalid, path, defaults, "Job settings root must be a JSON object.",
                                     Source::JobSettingsFile);
  }
  TavikPrinterPreferencesMap printers;
  std::optional<SavedBoardOutput> board_output;
  std::string message;
  if (!validate_job_settings_schema(document, defaults, &message, &printers, &board_output)) {
    return job_settings_load_failure(Status::Invalid, path, defaults, message, Source::JobSettingsFile);
  }
  Applied applied = apply_document(document, defaults, std::move(printers), std::move(board_output));
  JobSettingsLoadResult result;
  result.status = Status::Loaded;
  result.settings = std::move(applied.job);
  result.path = path;
  result.show_compatibility_notice = !applied.notice.empty();
  result.compatibility_notice = std::move(applied.notice);
  return result;
}

// An existing job settings file is never combined with icc_settings.json;
// only while it is missing do the older file's ICC settings become the
// job's, and only when they fit the default channel map.
JobSettingsLoadResult apply_legacy_icc_migration_result(JobSettingsLoadResult job_result,
                                                        const IccSettingsLoadResult& icc_result,
                                                        const RipSettings& settings) {
  const auto legacy_failure = [&](Status status, const std::string& message) {
    return job_settings_load_failure(status, icc_result.path, job_result.settings, message,
                                     Source::LegacyIccSettingsFile);
  };
  switch (icc_result.status) {
    case IccSettingsLoadStatus::missing: return job_result;
    case IccSettingsLoadStatus::loaded: break;
    case IccSettingsLoadStatus::invalid: return legacy_failure(Status::Invalid, icc_result.message);
    case IccSettingsLoadStatus::oversized: return legacy_failure(Status::TooLarge, icc_result.message);
    default: return legacy_failure(Status::IoError, icc_result.message);
  }
  try {
    JobSettings candidate = make_job_settings(settings, icc_result.settings);
    const OutputChannelMap map = normalize_output_channel_map(candidate.device, candidate.output_channel_map);
    std::string message;
    if (!validate_job_settings_icc_schema(icc_to_json(icc_result.settings), map, candidate.icc, true, &message)) {
      return legacy_failure(Status::Invalid, message);
    }
    job_result.settings = std::move(candidate);
    return job_result;
  } catch (const std::exception& e) {
    return legacy_failure(Status::Invalid, e.what());
  }
}

const char* failure_kind(Status status, Source source) {
  const bool legacy = source == Source::LegacyIccSettingsFile;
  switch (status) {
    case Status::Invalid: return legacy ? "invalid legacy ICC settings" : "invalid job settings";
    case Status::TooLarge: return legacy ? "oversized legacy ICC settings" : "oversized job settings";
    default: return legacy ? "legacy ICC settings I/O error" : "job settings I/O error";
  }
}

JobSettings job_settings_value_or_throw(JobSettingsLoadResult result) {
  if (result.status == Status::Missing || result.status == Status::Loaded) return std::move(result.settings);
  std::string text = std::string("JobSettings: cannot load ") + failure_kind(result.status, result.source) + " from '" +
                     result.path + "'";
  if (!result.message.empty()) text += ": " + result.message;
  if (text.back() != '.') text += '.';
  text += result.source == Source::LegacyIccSettingsFile
              ? " Repair or replace the legacy ICC settings file, then retry."
              : " Repair or replace the job settings file, then retry.";
  Logger::instance().log(LogLevel::ERROR, text);
  throw std::runtime_error(text);
}

}  // namespace

JobSettingsLoadResult load_default_job_settings_from_file_checked(const std::string& path, const RipSettings& settings,
                                                                  const IccSettings& icc) {
  const JobSettings defaults = make_job_settings(settings, icc);
  const auto failure = [&](Status status, const std::string& message) {
    return job_settings_load_failure(status, path, defaults, message, Source::JobSettingsFile);
  };
  try {
    return load_file(path, defaults);
  } catch (const json::exception& e) {
    return failure(Status::Invalid, std::string("Job settings parse failed: ") + e.what());
  } catch (const std::exception& e) {
    return failure(Status::IoError, std::string("Job settings load failed: ") + e.what());
  } catch (...) {
    return failure(Status::IoError, "Job settings load failed: unknown error");
  }
}

JobSettingsLoadResult load_default_job_settings_checked(const RipSettings& settings) {
  const JobSettingsLocation location = resolve_job_settings_location();
  if (!location.usable) {
    std::string message = "Cannot resolve canonical user-config path";
    if (!location.error.empty()) message += ": " + location.error;
    return job_settings_load_failure(Status::IoError, location.path, make_job_settings(settings, IccSettings{}),
                                     message, Source::JobSettingsFile);
  }
  JobSettingsLoadResult result = load_default_job_settings_from_file_checked(location.path, settings, IccSettings{});
  if (result.status != Status::Missing) return result;
  return apply_legacy_icc_migration_result(std::move(result), IccSettings::load_checked(), settings);
}

JobSettingsLoadResult load_default_job_settings_from_paths_checked(const std::string& job_path,
                                                                   const std::string& icc_path,
                                                                   const RipSettings& settings) {
  JobSettingsLoadResult result = load_default_job_settings_from_file_checked(job_path, settings, IccSettings{});
  if (result.status != Status::Missing) return result;
  return apply_legacy_icc_migration_result(std::move(result), IccSettings::load_from_file_checked(icc_path), settings);
}

JobSettings load_default_job_settings(const RipSettings& settings) {
  return job_settings_value_or_throw(load_default_job_settings_checked(settings));
}

JobSettings load_default_job_settings_from_file(const std::string& path, const RipSettings& settings,
                                                const IccSettings& icc) {
  return job_settings_value_or_throw(load_default_job_settings_from_file_checked(path, settings, icc));
}

}  // namespace dtf
