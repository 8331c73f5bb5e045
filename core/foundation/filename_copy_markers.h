#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dtf {

// Where the copy count stands relative to its marker word in a file name.
enum class FilenameCopiesMarkerPosition : std::uint32_t {
  MarkerBeforeNumber = 0,  // "logo copies 12"
  NumberBeforeMarker = 1,  // "12 copies logo"
};

// The option that reads a copy count from artwork file names.
struct FilenameCopiesSettings {
  bool enabled = false;
  std::vector<std::string> markers{"copies", "\u043a\u043e\u043f\u0438\u0438", "\u043a\u043e\u043f\u0438\u0439"};
  FilenameCopiesMarkerPosition position = FilenameCopiesMarkerPosition::MarkerBeforeNumber;
};

// "number_before_marker" for NumberBeforeMarker, "marker_before_number"
// otherwise.
const char* filename_copies_position_to_string(FilenameCopiesMarkerPosition position);
// Lenient: number_before_marker, before_marker, number_before and before
// (any case, blanks, "-" and "_" ignored) give NumberBeforeMarker.
FilenameCopiesMarkerPosition filename_copies_position_from_string(const std::string& text);

// Cuts a free-text field at ",", ";", tab and line breaks, then normalises.
std::vector<std::string> split_filename_copy_markers(const std::string& text);
// Trimmed entries; empty, invalid UTF-8 and case-duplicate ones (Latin and
// Cyrillic folding) dropped; the first spelling of a duplicate stays.
std::vector<std::string> normalize_filename_copy_markers(const std::vector<std::string>& markers);
// The normalised list joined with ", ".
std::string join_filename_copy_markers(const std::vector<std::string>& markers);

// The copy count in the file name's stem, clamped to the two bounds (in
// either order); empty when the option is off or no marker meets a number.
// The match that starts earliest in the name wins.
std::optional<int> parse_filename_copies(const std::string& path_or_name, const FilenameCopiesSettings& settings,
                                         int first_bound, int second_bound);

}  // namespace dtf
