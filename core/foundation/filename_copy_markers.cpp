#include "core/foundation/filename_copy_markers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "core/foundation/strict_text.h"
#include "core/foundation/string_util.h"

namespace dtf {

namespace {

// Decodes strict UTF-8 and folds ASCII and Cyrillic capitals, the two
// scripts marker words are written in. Empty optional for invalid text.
std::optional<std::u32string> decode_folded(std::string_view text) {
  std::u32string out;
  if (!utf8_to_code_points_strict(text, out)) return std::nullopt;
  for (char32_t& cp : out) {
    if (cp >= U'A' && cp <= U'Z') {
      cp += U'a' - U'A';
    } else if (cp >= 0x0410 && cp <= 0x042F) {
      cp += 0x20;
    } else if (cp == 0x0401) {
      cp = 0x0451;
    }
  }
  return out;
}

bool is_digit(char32_t cp) { return cp >= U'0' && cp <= U'9'; }

// Letters after folding; everything else separates words.
bool is_letter(char32_t cp) { return (cp >= U'a' && cp <= U'z') || (cp >= 0x0430 && cp <= 0x044F) || cp == 0x0451; }

// The stem of the last path element, else that element, else the text.
std::string copy_count_subject(const std::string& text) {
  try {
    const std::filesystem::path path(text);
    std::string subject = path.stem().string();
    if (subject.empty()) subject = path.filename().string();
    if (!subject.empty()) return subject;
  } catch (...) {
  }
  return text;
}

struct DigitRun {
  std::size_t first = 0;
  std::size_t last = 0;  // inclusive
};

std::optional<DigitRun> number_before(const std::u32string& s, std::size_t marker_start) {
  if (marker_start == 0) return std::nullopt;
  std::size_t end = marker_start - 1;
  if (is_letter(s[end])) return std::nullopt;
  if (!is_digit(s[end])) {
    // One separator may stand between number and marker.
    if (end == 0) return std::nullopt;
    --end;
    if (!is_digit(s[end])) return std::nullopt;
  }
  std::size_t first = end;
  while (first > 0 && is_digit(s[first - 1])) --first;
  return DigitRun{first, end};
}

std::optional<DigitRun> number_after(const std::u32string& s, std::size_t marker_end) {
  if (marker_end >= s.size()) return std::nullopt;
  std::size_t first = marker_end;
  if (is_letter(s[first])) return std::nullopt;
  if (!is_digit(s[first])) {
    ++first;
    if (first >= s.size() || !is_digit(s[first])) return std::nullopt;
  }
  std::size_t last = first;
  while (last + 1 < s.size() && is_digit(s[last + 1])) ++last;
  return DigitRun{first, last};
}

int digits_value(const std::u32string& s, DigitRun run, int lower, int upper) {
  std::int64_t value = 0;
  for (std::size_t i = run.first; i <= run.last; ++i) {
    value = value * 10 + static_cast<std::int64_t>(s[i] - U'0');
    if (value > upper) return upper;
  }
  return static_cast<int>(std::clamp<std::int64_t>(value, lower, upper));
}

}  // namespace

const char* filename_copies_position_to_string(FilenameCopiesMarkerPosition position) {
  return position == FilenameCopiesMarkerPosition::NumberBeforeMarker ? "number_before_marker" : "marker_before_number";
}

FilenameCopiesMarkerPosition filename_copies_position_from_string(const std::string& text) {
  std::string key;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) != 0 || c == '-' || c == '_') continue;
    key += static_cast<char>(std::tolower(byte));
  }
  if (key == "numberbeforemarker" || key == "beforemarker" || key == "numberbefore" || key == "before") {
    return FilenameCopiesMarkerPosition::NumberBeforeMarker;
  }
  return FilenameCopiesMarkerPosition::MarkerBeforeNumber;
}

std::vector<std::string> split_filename_copy_markers(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(",;\t\r\n", start);
    std::string piece = trim_copy(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return normalize_filename_copy_markers(pieces);
}

std::vector<std::string> normalize_filename_copy_markers(const std::vector<std::string>& markers) {
  std::vector<std::string> kept;
  std::vector<std::u32string> kept_folded;
  for (const std::string& marker : markers) {
    std::string trimmed = trim_copy(marker);
    if (trimmed.empty()) continue;
    std::optional<std::u32string> folded = decode_folded(trimmed);
    if (!folded) continue;
    if (std::find(kept_folded.begin(), kept_folded.end(), *folded) != kept_folded.end()) continue;
    kept_folded.push_back(std::move(*folded));
    kept.push_back(std::move(trimmed));
  }
  return kept;
}

std::string join_filename_copy_markers(const std::vector<std::string>& markers) {
  std::string joined;
  for (const std::string& marker : normalize_filename_copy_markers(markers)) {
    if (!joined.empty()) joined += ", ";
    joined += marker;
  }
  return joined;
}

std::optional<int> parse_filename_copies(const std::string& path_or_name, const FilenameCopiesSettings& settings,
                                         int first_bound, int second_bound) {
  if (!settings.enabled) return std::nullopt;
  std::vector<std::u32string> markers;
  for (const std::string& marker : normalize_filename_copy_markers(settings.markers)) {
    markers.push_back(*decode_folded(marker));
  }
  if (markers.empty()) return std::nullopt;
  const std::optional<std::u32string> subject = decode_folded(copy_count_subject(path_or_name));
  if (!subject || subject->empty()) return std::nullopt;
  const int upper = std::max(first_bound, second_bound);
  const int lower = std::min(first_bound, second_bound);
  const bool number_first = settings.position == FilenameCopiesMarkerPosition::NumberBeforeMarker;

  const std::u32string& s = *subject;
  std::optional<int> result;
  std::size_t result_position = 0;
  for (std::size_t j = 0; j < s.size(); ++j) {
    for (const std::u32string& marker : markers) {
      if (marker.size() > s.size() - j || s.compare(j, marker.size(), marker) != 0) continue;
      const std::optional<DigitRun> run = number_first ? number_before(s, j) : number_after(s, j + marker.size());
      if (!run) continue;
      const std::size_t position = number_first ? run->first : j;
      if (result && position >= result_position) continue;
      result = digits_value(s, *run, lower, upper);
      result_position = position;
    }
  }
  return result;
}

}  // namespace dtf
