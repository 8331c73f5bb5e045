#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/devices/tavik_model.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/devices/tavik_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

struct JobSettings;

// The ICC output confirmed for one print mode and media of a vendor printer.
struct TavikOutputChoice {
  bool enabled = false;
  std::string path;
  tavik::ProfileBinding binding;  // print-mode index below 0: the empty binding
};

// Keyed by print-mode index, then media id byte by byte.
using TavikOutputKey = std::pair<std::int32_t, std::string>;

// What a job remembers of one vendor-printer backend, so that switching away
// and back restores it.
struct TavikPrinterPreferences {
  tavik::Settings settings;
  std::string print_mode_id;
  // Only valid while `settings` keeps the print-mode index it was chosen for.
  std::optional<std::uint8_t> ink_mode;
  std::map<TavikOutputKey, TavikOutputChoice> outputs;
  std::optional<bool> print_after_rip;
};

// The board's ICC output state, kept while a vendor printer is selected.
struct SavedBoardOutput {
  bool enabled = false;
  std::string path;
  std::vector<std::string> extra_channel_map;
};

// Each operation changes the job in place and reports a refusal by throwing
// std::invalid_argument with a sentence for the operator.

// Stores the job's vendor settings and print mode under its backend.
void remember_tavik_printer_settings(JobSettings& job);
// Switches the job to a vendor-printer backend, restoring what was
// remembered for it.
void restore_tavik_printer_settings(JobSettings& job, PrinterBackend target);
// After the job was switched back to the board, restores the saved board
// ICC output.
void restore_board_output_after_tavik(JobSettings& job, PrinterBackend previous);
// Takes new vendor settings (media, mode, delivery, ...) for the current
// vendor printer.
void select_tavik_media_settings(JobSettings& job, const tavik::Settings& settings);
// Records the job's ICC output as the choice for its print mode and media.
void confirm_tavik_output_choice(JobSettings& job);
// The job's ICC output equals the recorded choice for its print mode and media.
bool has_tavik_output_choice(const JobSettings& job);

// Applies the recorded choice for the job's print mode and media, or clears
// the ICC output when there is none.
void restore_tavik_output(JobSettings& job);
std::optional<TavikOutputChoice> tavik_output_for(const JobSettings& job);
// Also used by the reader of saved preferences.
void validate_tavik_output_choice(tavik::Model model, std::int32_t print_mode_index, const std::string& mdx_id,
                                  const TavikOutputChoice& choice);

}  // namespace dtf
