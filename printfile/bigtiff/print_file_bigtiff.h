#pragma once

// Converts a finished print file (a Hoson or BYHX board file, or a Tavik
// PRN) into an 8-bit multi-channel BigTIFF, one sample per exported ink:
// cyan, magenta, yellow and black as the process inks of a separated image,
// every other ink as a spot channel named through Photoshop image
// resources. The output may be scaled down and have the pixel aspect of the
// print resolution restored, and a JSON statistics sidecar may be written
// beside it. The input is streamed row by row; the output is written to an
// exclusive temporary file beside the target, read back and only then put
// in place atomically, so a failed or cancelled conversion leaves an
// existing output untouched.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "printfile/analysis/print_file_conversion_analysis.h"
#include "printfile/bigtiff/print_file_stats_json.h"

namespace dtf {

struct PrintFileBigTiffOptions {
  std::string input_path;
  std::string output_path;  // an existing file there is replaced
  // Empty: the analysis's default export channels.
  std::vector<PrintFileExportChannel> channels;
  bool write_stats_json = false;      // needs analyze_dots
  bool restore_pixel_aspect = false;  // scale the denser axis down to square pixels
  bool analyze_dots = false;
  std::uint32_t resize_width = 0;  // 0: the (restored) source width
  PrintFileInkUsageSettings ink_usage;
  // Called after every written row with (rows written, rows in total);
  // returning false cancels. May be empty.
  std::function<bool(std::uint32_t, std::uint32_t)> progress;
  TavikPrnDecodeOptions decode_options;
};

struct PrintFileBigTiffResult {
  PrintFileConversionAnalysis analysis;
  std::uint32_t channels_written = 0;  // not 0 once the BigTIFF is published
  std::uint64_t output_bytes = 0;
  std::string stats_path;
  // Empty on full success. With channels_written set, the BigTIFF was
  // published and only its sidecar failed.
  std::string error;
};

// Problems come back in `error`; only allocation failures throw.
PrintFileBigTiffResult convert_print_file_to_bigtiff(const PrintFileBigTiffOptions& options);

}  // namespace dtf
