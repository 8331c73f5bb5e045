#pragma once

// The rules the BigTIFF conversion, its spot-channel resources and its
// statistics sidecar share to decide by an ink channel's name what the
// channel is. Names are UTF-8; the rules speak of ASCII only, so bytes of
// 0x80 and above are neither white space nor letters here. Pure functions
// that never fail.

#include <cstdint>
#include <string>
#include <vector>

#include "printfile/analysis/print_file_conversion_analysis.h"

namespace dtf::print_file_export {

inline constexpr std::uint32_t kRankCyan = 0;
inline constexpr std::uint32_t kRankMagenta = 1;
inline constexpr std::uint32_t kRankYellow = 2;
inline constexpr std::uint32_t kRankBlack = 3;
inline constexpr std::uint32_t kRankOther = 4;

// A single-line, non-empty name: trimmed, NUL, tab, line feed and carriage
// return turned into blanks, "Slot <slot + 1>" when nothing is left.
std::string sanitize_ink_name(const std::string& name, std::uint32_t slot);
// The ASCII letters and digits of the name, lower-cased ("Spot-White 2" is
// "spotwhite2").
std::string compact_ink_key(const std::string& name);
// 0 cyan, 1 magenta, 2 yellow, 3 black (whole keys only), 4 anything else.
std::uint32_t process_rank_for_name(const std::string& name);
// "Cyan", "Magenta", "Yellow", "Black", "White", or the cleaned name.
std::string tiff_ink_name_for_channel(const PrintFileExportChannel& channel);
// The list starts with cyan, magenta, yellow and black, in that order.
bool has_cmyk_process_prefix(const std::vector<PrintFileExportChannel>& channels);
// The enabled channels whose slot the analysis knows, in order, with
// cleaned names (the analysis's name for an unnamed channel).
std::vector<PrintFileExportChannel> enabled_channels(const std::vector<PrintFileExportChannel>& channels,
                                                     const PrintFileConversionAnalysis& analysis);

}  // namespace dtf::print_file_export
