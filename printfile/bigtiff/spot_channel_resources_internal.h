#pragma once

// The Photoshop spot-channel resources of a per-channel BigTIFF: every
// channel after a leading C M Y K (or every channel, without that prefix)
// named by its TIFF ink name and shown in a colour its name suggests.

#include <cstdint>
#include <vector>

#include "printfile/analysis/print_file_conversion_analysis.h"

namespace dtf::print_file_export {

// Empty when no spot channel remains.
std::vector<std::uint8_t> build_photoshop_spot_resources(const std::vector<PrintFileExportChannel>& ordered);

}  // namespace dtf::print_file_export
