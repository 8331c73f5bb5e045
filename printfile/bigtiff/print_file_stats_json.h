#pragma once

// The statistics of a converted print file as a JSON document: where the
// output came from, how it was made, the drop counts of every slot and an
// estimate of the ink used and its cost from per-drop volumes and an ink
// price. The converter window shows the same ink figures, computed by the
// same functions.

#include <cstdint>
#include <string>
#include <vector>

#include "printfile/analysis/print_file_conversion_analysis.h"

namespace dtf {

struct PrintFileInkUsageSettings {
  double small_drop_ml = 0.0;
  double medium_drop_ml = 0.0;
  double large_drop_ml = 0.0;
  double price_per_liter_usd = 0.0;
};

// A volume or price as the estimate uses it: the value when it is finite
// and above 0, else 0.
double usable_ink_value(double value);
// Millilitres of ink a slot's drops take, with the usable volumes.
double print_file_slot_ink_ml(const PrintFileDotStats& slot, const PrintFileInkUsageSettings& ink);
// US dollars for that much ink at the usable price.
double print_file_ink_cost_usd(double ink_ml, const PrintFileInkUsageSettings& ink);

// The document: keys sorted byte-wise, two blanks of indentation, UTF-8
// written unchanged. Throws the JSON library's exception for a string that
// is not valid UTF-8.
std::string print_file_stats_json(const PrintFileConversionAnalysis& analysis,
                                  const std::vector<PrintFileExportChannel>& exported, const std::string& output_path,
                                  std::uint32_t output_width, std::uint32_t output_height, bool restore_pixel_aspect,
                                  const PrintFileInkUsageSettings& ink);

}  // namespace dtf
