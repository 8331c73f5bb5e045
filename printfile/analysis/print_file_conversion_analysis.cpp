#include "printfile/analysis/print_file_conversion_analysis.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/files/file_ops.h"
#include "printfile/analysis/conversion_analysis_internal.h"
#include "rip/board_file/print_file_format.h"

namespace dtf {
namespace {

// Wider than the body inspector's limits (16 slots, 256 MiB): the converter
// reads one row cycle at a time and never compares slots pairwise.
constexpr std::uint32_t kMaxConverterChannels = 64;
constexpr std::uint64_t kMaxConverterRowCycleBytes = 536870912;

const std::array<const char*, 5> kByhxBaseNames = {"Y", "M", "C", "K", "W"};
const std::array<const char*, 10> kByhxExtendedNames = {"Y", "M", "C", "K", "Orange", "Green", "Blue", "Red", "W", "W"};
const std::array<const char*, 6> kHosonBaseNames = {"K", "C", "M", "Y", "W", "Off"};
const std::array<const char*, 9> kHosonExtendedNames = {"K",     "C",    "M",   "Y", "Orange",
                                                        "Green", "Blue", "Red", "W"};
const std::array<const char*, 5> kTavikNames = {"C", "M", "Y", "K", "W"};

// For each byte value, how many of its four pixels hold level 0, 1, 2, 3.
constexpr std::array<std::array<std::uint8_t, 4>, 256> make_histograms() {
  std::array<std::array<std::uint8_t, 4>, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned pixel = 0; pixel < 4; ++pixel) ++table[byte][(byte >> (6 - 2 * pixel)) & 3];
  }
  return table;
}
constexpr auto kHistograms = make_histograms();

std::string format_for_magic(std::uint32_t magic) {
  if (magic == kStandardPrintFileMagic) return "Hoson PRT/PRN";
  if (magic == kByhxPrintFileMagic) return "BYHX PRT";
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", magic);
  return std::string("Unknown 48-byte PRT/PRN (magic 0x") + hex + ")";
}

void add_slots(PrintFileConversionAnalysis& analysis, std::uint32_t count,
               const std::function<std::string(std::uint32_t)>& name) {
  analysis.slots.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    PrintFileDotStats stats;
    stats.slot = i;
    stats.name = name(i);
    stats.total_pixels = std::uint64_t{analysis.width} * analysis.height;
    stats.export_by_default = true;
    analysis.slots.push_back(std::move(stats));
  }
}

// The first failure of the board file's header for conversion, or "".
std::string board_header_problem(const PrintFileConversionAnalysis& a) {
  if (!a.header_valid) return a.PrintFileInspection::error.empty() ? "header parse failed" : a.PrintFileInspection::error;
  if (!a.PrintFileInspection::error.empty()) return a.PrintFileInspection::error;
  if (!a.body_matches) return "body size does not match header";
  if (a.width == 0 || a.height == 0 || a.stride == 0 || a.channels == 0) {
    return "header contains zero width, height, stride, or channel count";
  }
  if (a.channels > kMaxConverterChannels) return "channel count exceeds converter safety limit";
  if (a.stride < packed_row_bytes(a.width)) return "stride is too small for 2bpp image width";
  if (std::uint64_t{a.stride} * a.channels > kMaxConverterRowCycleBytes) {
    return "row-cycle size exceeds converter safety limit";
  }
  return "";
}

// Feeds every row of the file to `count_row` (the row's bytes, laid out as
// a row cycle); false with the message in `error` on failure.
bool read_board_rows(const PrintFileConversionAnalysis& a, std::string& error,
                     const std::function<void(const std::uint8_t*)>& count_row) {
  std::ifstream in(native_file_api_path_from_utf8(a.path), std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    error = "cannot open input file";
    return false;
  }
  in.seekg(static_cast<std::streamoff>(a.header_size), std::ios::beg);
  if (!in) {
    error = "cannot seek to print file body";
    return false;
  }
  std::vector<std::uint8_t> cycle(static_cast<std::size_t>(a.row_cycle_bytes));
  for (std::uint32_t r = 0; r < a.height; ++r) {
    in.read(reinterpret_cast<char*>(cycle.data()), static_cast<std::streamsize>(cycle.size()));
    if (static_cast<std::uint64_t>(in.gcount()) != cycle.size()) {
      error = "truncated body while reading row-cycle";
      return false;
    }
    count_row(cycle.data());
  }
  return true;
}

bool read_tavik_rows(PrintFileConversionAnalysis& a, TavikPrnDecoder& decoder,
                     const std::function<void(const std::uint8_t*)>& count_row) {
  std::vector<std::uint8_t> row;
  for (std::uint32_t r = 0; r < a.height; ++r) {
    if (!decoder.read_row(r, row, a.error)) return false;
    count_row(row.data());
  }
  // Records that lie below the page are verified too.
  return decoder.finish_rows(a.error);
}

}  // namespace

namespace print_file_analysis {

void count_packed_dots(const std::uint8_t* packed, std::uint32_t width, PrintFileDotStats& stats) {
  std::array<std::uint64_t, 4> counts{};
  const std::uint32_t whole = width / 4;
  for (std::uint32_t i = 0; i < whole; ++i) {
    const auto& h = kHistograms[packed[i]];
    counts[0] += h[0];
    counts[1] += h[1];
    counts[2] += h[2];
    counts[3] += h[3];
  }
  for (std::uint32_t p = 0; p < width % 4; ++p) ++counts[(packed[whole] >> (6 - 2 * p)) & 3];
  stats.zero_dots += counts[0];
  stats.s_dots += counts[1];
  stats.m_dots += counts[2];
  stats.l_dots += counts[3];
}

PrintFileConversionAnalysis inspect_for_conversion(const std::string& path, TavikPrnDecoder& decoder,
                                                   const TavikPrnDecodeOptions& options) {
  PrintFileConversionAnalysis a;
  if (decoder.recognized()) {
    a.tavik_prn = true;
    a.format = options.model == 1 ? "Tavik R600 / R607 RC51 v2.4" : "Tavik TVR Raster";
    if (!decoder.read_header(a.error)) return a;
    a.path = path;
    a.file_size = decoder.file_size();
    a.expected_body_size = a.actual_body_size = decoder.payload_bytes();
    a.header_size = decoder.job_header_size();
    a.header_valid = a.body_matches = true;
    a.x_dpi = decoder.x_dpi();
    a.y_dpi = decoder.y_dpi();
    a.width = decoder.width();
    a.height = decoder.height();
    a.stride = static_cast<std::uint32_t>(packed_row_bytes(a.width));
    a.channels = TavikPrnDecoder::kPlanes;
    a.row_cycle_bytes = std::uint64_t{a.stride} * a.channels;
    add_slots(a, a.channels, [](std::uint32_t i) { return std::string(kTavikNames[i]); });
    return a;
  }
  if (options.model != 0) {
    a.error = "Explicit Tavik model selected for a file without a recognized Tavik header";
    return a;
  }
  static_cast<PrintFileInspection&>(a) = inspect_print_file(path);
  a.format = format_for_magic(a.magic);
  a.error = board_header_problem(a);
  if (!a.error.empty()) return a;
  a.row_cycle_bytes = std::uint64_t{a.stride} * a.channels;
  add_slots(a, a.channels, [&](std::uint32_t i) { return default_print_file_channel_name(a, i); });
  return a;
}

void analyze_rows(PrintFileConversionAnalysis& a, TavikPrnDecoder& decoder) {
  if (!a.error.empty()) return;
  for (PrintFileDotStats& s : a.slots) s.zero_dots = s.s_dots = s.m_dots = s.l_dots = 0;
  const auto count_row = [&](const std::uint8_t* row) {
    for (PrintFileDotStats& s : a.slots) count_packed_dots(row + std::size_t{s.slot} * a.stride, a.width, s);
  };
  const bool ok = a.tavik_prn ? read_tavik_rows(a, decoder, count_row) : read_board_rows(a, a.error, count_row);
  if (!ok) {
    a.slots.clear();
    a.dots_analyzed = false;
    return;
  }
  for (PrintFileDotStats& s : a.slots) {
    const std::uint64_t inked = s.s_dots + s.m_dots + s.l_dots;
    if (s.total_pixels != 0) {
      const double total = static_cast<double>(s.total_pixels);
      s.nonzero_ratio = static_cast<double>(inked) / total;
      s.equivalent_coverage = (85.0 * static_cast<double>(s.s_dots) + 170.0 * static_cast<double>(s.m_dots) +
                               255.0 * static_cast<double>(s.l_dots)) /
                              (255.0 * total);
    }
    s.export_by_default = inked > 0;
  }
  a.dots_analyzed = true;
}

}  // namespace print_file_analysis

PrintFileConversionAnalysis inspect_print_file_header_for_conversion(const std::string& path,
                                                                     const TavikPrnDecodeOptions& options) {
  TavikPrnDecoder decoder(path, options);
  return print_file_analysis::inspect_for_conversion(path, decoder, options);
}

PrintFileConversionAnalysis analyze_print_file_dots(const std::string& path, const TavikPrnDecodeOptions& options) {
  TavikPrnDecoder decoder(path, options);
  PrintFileConversionAnalysis analysis = print_file_analysis::inspect_for_conversion(path, decoder, options);
  print_file_analysis::analyze_rows(analysis, decoder);
  return analysis;
}

std::string default_print_file_channel_name(const PrintFileInspection& inspection, std::uint32_t slot) {
  const std::string numbered = "Slot " + std::to_string(std::uint64_t{slot} + 1);
  if (inspection.magic == kByhxPrintFileMagic) {
    if (inspection.channels == 5 && slot < 5) return kByhxBaseNames[slot];
    if (inspection.channels == 10 && slot < 10) return kByhxExtendedNames[slot];
    return numbered;
  }
  if (inspection.channels < 9 && slot < 6) return kHosonBaseNames[slot];
  if (inspection.channels >= 9 && slot < 9) return kHosonExtendedNames[slot];
  return numbered;
}

std::vector<PrintFileExportChannel> default_print_file_export_channels(const PrintFileConversionAnalysis& analysis) {
  std::vector<PrintFileExportChannel> channels;
  for (const PrintFileDotStats& s : analysis.slots) channels.push_back({s.slot, s.name, s.export_by_default});
  return channels;
}

std::uint32_t print_file_max_output_width(const PrintFileConversionAnalysis& analysis, bool restore_proportions) {
  const std::uint32_t width = analysis.width;
  if (!analysis.tavik_prn || !restore_proportions || width == 0 || analysis.y_dpi == 0 ||
      analysis.y_dpi >= analysis.x_dpi) {
    return width;
  }
  const double r = std::round(static_cast<double>(analysis.y_dpi) / analysis.x_dpi * width);
  return static_cast<std::uint32_t>(std::max(1.0, std::min(r, static_cast<double>(width))));
}

}  // namespace dtf
