#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/colour/icc_settings.h"
#include "settings/devices/tavik_model.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/print_modes/print_mode_catalogue.h"
#include "settings/print_modes/vendor_printer_choices.h"

namespace dtf {

// The remembered choices of each vendor-printer backend of a job.
using TavikPrinterPreferencesMap = std::map<PrinterBackend, TavikPrinterPreferences>;

// The keys of the "icc" object that are fields of IccSettings; any other key
// is an extension field.
inline constexpr std::array<std::string_view, 7> kJobIccKeys = {
    "enabled", "input_rgb_profile", "input_cmyk_profile", "output_profile", "output_profile_extra_channel_map",
    "intent",  "use_bpc"};

// The ICC settings of the "icc" object laid over `base`. Keys other than the
// seven ICC keys become the extension fields (replacing the base's); a known
// key of another JSON type leaves the base's value.
IccSettings icc_from_json(const nlohmann::json& icc, const IccSettings& base);

// The "icc" object of the settings: the extension fields with the seven ICC
// keys set over them. Throws std::runtime_error for settings that are not
// acceptable or extension fields that are not a JSON object.
nlohmann::json icc_to_json(const IccSettings& icc);

// Reads a "tavik_printers" object strictly. Throws std::invalid_argument with
// a sentence for the operator, and lets the JSON library's and the vendor
// records' exceptions through. The saved board output goes to `board_output`
// when given.
TavikPrinterPreferencesMap read_tavik_printers(const nlohmann::json& value,
                                               std::optional<SavedBoardOutput>* board_output);

// The "tavik_printers" object. Throws std::invalid_argument for a backend that
// is not a vendor printer.
nlohmann::json tavik_printers_to_json(const TavikPrinterPreferencesMap& printers,
                                      const std::optional<SavedBoardOutput>& board_output);

// Whether a vendor binding may stand for the given output: the empty binding
// always may; any other only for exactly this model, print mode, media and
// profile path.
bool binding_matches_tavik_output(const tavik::ProfileBinding& binding, tavik::Model model,
                                  std::int32_t print_mode_index, const std::string& mdx_id,
                                  const std::string& output_profile);

}  // namespace dtf
