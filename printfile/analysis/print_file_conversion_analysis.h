#pragma once

// The common front end for the two kinds of print file the system reads
// back, the board print file of the Hoson and BYHX controllers and the
// Tavik TVR raster PRN: what the file is, its geometry, what each slot is
// called and, on request, how many small, medium and large drops every slot
// holds. It only reads files, and reports every problem in the result's
// `error`; nothing throws for bad input.

#include <cstdint>
#include <string>
#include <vector>

#include "printfile/tavik_prn/tavik_prn_decoder.h"
#include "rip/board_file/print_file_inspector.h"

namespace dtf {

struct PrintFileDotStats {
  std::uint32_t slot = 0;
  std::string name;
  std::uint64_t total_pixels = 0;
  std::uint64_t zero_dots = 0;
  std::uint64_t s_dots = 0;
  std::uint64_t m_dots = 0;
  std::uint64_t l_dots = 0;
  double nonzero_ratio = 0.0;
  // A small drop counts a third of full coverage, a medium one two thirds.
  double equivalent_coverage = 0.0;
  // After the dot count: the slot holds at least one drop.
  bool export_by_default = false;
};

struct PrintFileExportChannel {
  std::uint32_t slot = 0;
  std::string name;
  bool enabled = false;
};

// The header fields of the inspection come first. `error` here is the
// analysis's own; the inspection's error stays reachable as
// PrintFileInspection::error and keeps its meaning.
struct PrintFileConversionAnalysis : PrintFileInspection {
  std::string format;
  std::uint64_t row_cycle_bytes = 0;
  std::vector<PrintFileDotStats> slots;
  bool dots_analyzed = false;
  std::string error;
  bool tavik_prn = false;
};

// Header only: every slot offered for export.
PrintFileConversionAnalysis inspect_print_file_header_for_conversion(const std::string& path,
                                                                     const TavikPrnDecodeOptions& options);
// The header and one pass over the whole body counting drops.
PrintFileConversionAnalysis analyze_print_file_dots(const std::string& path, const TavikPrnDecodeOptions& options);

std::string default_print_file_channel_name(const PrintFileInspection& inspection, std::uint32_t slot);
std::vector<PrintFileExportChannel> default_print_file_export_channels(const PrintFileConversionAnalysis& analysis);

// The widest output the conversion accepts: narrower than the file only for
// a Tavik PRN whose pixels are taller than wide, with proportions restored.
std::uint32_t print_file_max_output_width(const PrintFileConversionAnalysis& analysis, bool restore_proportions);

}  // namespace dtf
