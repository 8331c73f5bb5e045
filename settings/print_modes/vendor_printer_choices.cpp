#include "settings/print_modes/vendor_printer_choices.h"

#include <stdexcept>

#include "settings/job/job_settings.h"

namespace dtf {
namespace {

TavikOutputKey current_output_key(const JobSettings& job) {
  return {job.tavik.print_mode_index, job.tavik.mdx_id};
}

[[noreturn]] void select_tavik_model_first() { throw std::invalid_argument("Select a Tavik model first."); }

bool is_tavik_backend(PrinterBackend backend) {
  return backend == PrinterBackend::TavikR600 || backend == PrinterBackend::TavikR900;
}

}  // namespace

std::optional<TavikOutputChoice> tavik_output_for(const JobSettings& job) {
  const auto printer = job.tavik_printers.find(job.device.backend);
  if (printer == job.tavik_printers.end()) return std::nullopt;
  const auto choice = printer->second.outputs.find(current_output_key(job));
  if (choice == printer->second.outputs.end()) return std::nullopt;
  return choice->second;
}

void restore_tavik_output(JobSettings& job) {
  if (const auto choice = tavik_output_for(job)) {
    job.icc.enabled = choice->enabled;
    job.icc.output_profile = choice->path;
    job.tavik_profile = choice->binding;
  } else {
    job.icc.enabled = false;
    job.icc.output_profile.clear();
    job.tavik_profile = tavik::ProfileBinding{};
  }
  // Extra profile channels never apply: the vendor printers take CMYK + W.
  job.icc.output_profile_extra_channel_map.clear();
}

void remember_tavik_printer_settings(JobSettings& job) {
  if (!is_tavik_device(job.device)) return;
  TavikPrinterPreferences& entry = job.tavik_printers[job.device.backend];
  if (entry.ink_mode && entry.settings.print_mode_index != job.tavik.print_mode_index) entry.ink_mode.reset();
  entry.settings = job.tavik;
  entry.print_mode_id = job.print_mode.id;
}

void restore_tavik_printer_settings(JobSettings& job, PrinterBackend target) {
  if (!is_tavik_backend(target)) select_tavik_model_first();
  if (job.device.backend == target) return;
  if (job.device.backend == PrinterBackend::Board) {
    job.board_output =
        SavedBoardOutput{job.icc.enabled, job.icc.output_profile, job.icc.output_profile_extra_channel_map};
  }
  remember_tavik_printer_settings(job);

  const DeviceSpec device{job.device.board, job.device.head, target};
  tavik::Settings settings;
  PrintMode mode = default_print_mode(device);
  if (const auto entry = job.tavik_printers.find(target); entry != job.tavik_printers.end()) {
    const PrintMode* remembered = find_print_mode_by_id(device, entry->second.print_mode_id);
    if (!remembered) throw std::invalid_argument("The saved Tavik resolution is unavailable for this model.");
    settings = entry->second.settings;
    mode = *remembered;
  }
  job.device = device;
  job.tavik = std::move(settings);
  job.print_mode = std::move(mode);
  job.output_channel_map = default_output_channel_map(device);
  job.extra_output_channels_enabled = false;
  restore_tavik_output(job);
}

void restore_board_output_after_tavik(JobSettings& job, PrinterBackend previous) {
  if (!is_tavik_backend(previous) || job.device.backend != PrinterBackend::Board) return;
  if (job.board_output) {
    job.icc.enabled = job.board_output->enabled;
    job.icc.output_profile = job.board_output->path;
    job.icc.output_profile_extra_channel_map = job.board_output->extra_channel_map;
  } else {
    job.icc.enabled = false;
    job.icc.output_profile.clear();
    job.icc.output_profile_extra_channel_map.clear();
  }
}

void select_tavik_media_settings(JobSettings& job, const tavik::Settings& settings) {
  if (!is_tavik_device(job.device)) select_tavik_model_first();
  tavik::validate_settings(settings);
  const bool mode_changed = settings.print_mode_index != job.tavik.print_mode_index;
  const bool media_changed = settings.mdx_id != job.tavik.mdx_id;
  if (const auto entry = job.tavik_printers.find(job.device.backend);
      entry != job.tavik_printers.end() && mode_changed) {
    // The ink mode was chosen for the old print mode.
    entry->second.ink_mode.reset();
  }
  job.tavik = settings;
  if (mode_changed || media_changed) restore_tavik_output(job);
}

void validate_tavik_output_choice(tavik::Model model, std::int32_t print_mode_index, const std::string& mdx_id,
                                  const TavikOutputChoice& choice) {
  tavik::validate_profile_binding(choice.binding);
  const auto refuse = [] {
    throw std::invalid_argument("Invalid Tavik output choice for the selected printer, print mode or media.");
  };
  if (print_mode_index < 0 || !tavik::text_within_limits(mdx_id) || !tavik::text_within_limits(choice.path) ||
      (choice.enabled && choice.path.empty())) {
    refuse();
  }
  const tavik::ProfileBinding& b = choice.binding;
  if (b.pmi < 0) return;  // the empty binding: a profile chosen by hand
  if (b.pmi != print_mode_index || b.model != model || b.mdx_id != mdx_id || b.path != choice.path) refuse();
}

void confirm_tavik_output_choice(JobSettings& job) {
  if (!is_tavik_device(job.device)) {
    throw std::invalid_argument("The selected printer is not a Tavik R-series device.");
  }
  if (job.tavik.print_mode_index < 0) {
    throw std::invalid_argument("Select the Tavik print mode before choosing its output profile.");
  }
  TavikOutputChoice choice{job.icc.enabled, job.icc.output_profile, job.tavik_profile};
  validate_tavik_output_choice(tavik_model(job.device), job.tavik.print_mode_index, job.tavik.mdx_id, choice);
  remember_tavik_printer_settings(job);
  job.tavik_printers[job.device.backend].outputs[current_output_key(job)] = std::move(choice);
}

bool has_tavik_output_choice(const JobSettings& job) {
  const auto choice = tavik_output_for(job);
  return choice && choice->enabled == job.icc.enabled && choice->path == job.icc.output_profile &&
         choice->binding == job.tavik_profile;
}

}  // namespace dtf
