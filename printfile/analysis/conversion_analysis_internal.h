#pragma once

// The two stages of the conversion analysis, separate so that the BigTIFF
// conversion can run them on its own decoder and then read the same file
// again.

#include <string>

#include "printfile/analysis/print_file_conversion_analysis.h"

namespace dtf::print_file_analysis {

// Recognises the file (through the decoder for a Tavik PRN, the header
// inspection otherwise) and fills the geometry and the slot names.
PrintFileConversionAnalysis inspect_for_conversion(const std::string& path, TavikPrnDecoder& decoder,
                                                   const TavikPrnDecodeOptions& options);
// Counts the drops of every slot; runs only when `analysis.error` is empty.
void analyze_rows(PrintFileConversionAnalysis& analysis, TavikPrnDecoder& decoder);
// Adds the first `width` pixels of one packed slot row to the counts.
void count_packed_dots(const std::uint8_t* packed, std::uint32_t width, PrintFileDotStats& stats);

}  // namespace dtf::print_file_analysis
