#include "runtime/zip_cache/zip_entry_names.h"

#include <zlib.h>

#include <array>
#include <string_view>
#include <unordered_map>

#include "core/foundation/strict_text.h"
#include "runtime/zip_cache/zip_archive.h"

namespace dtf::zip {

namespace {

// Bytes 0x80..0xFF of the two code pages as the published tables define
// them; 0x98 is unassigned in Windows-1251.
constexpr std::array<char16_t, 128> kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

constexpr std::array<char16_t, 128> kWindows1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::int32_t cyrillic_points(char32_t cp) {
  if (cp >= 0x0410 && cp <= 0x042F) cp += 0x20;
  if (cp == 0x0401) cp = 0x0451;
  switch (cp) {
    case U'а': case U'е': case U'и': case U'о': case U'у': case U'ы': case U'э': case U'ю': case U'я': case U'ё':
      return 11;
    case U'в': case U'д': case U'к': case U'л': case U'м': case U'н': case U'п': case U'р': case U'с': case U'т':
      return 10;
    case U'ъ': case U'ь':
      return 7;
    case 0x0454: case 0x0456: case 0x0457: case 0x045E: case 0x0491:
      return 4;
    default:
      return 8;
  }
}

// How plausible one decoded character is in a file name.
std::int32_t plausibility(char32_t cp) {
  if (cp == 0xFFFD) return -50;
  if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return -40;
  if (cp >= 0x0400 && cp <= 0x052F) return cyrillic_points(cp);
  if (cp >= 0x2500 && cp <= 0x259F) return -12;
  if (cp == 0x00AD) return -8;
  if (cp < 0x80) {
    const char c = static_cast<char>(cp);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return 2;
    if (std::string_view(" -./[\\]_").find(c) != std::string_view::npos) return 2;
    if (c == ':') return -4;
    return 0;
  }
  if (cp == 0x00B0 || cp == 0x00B7 || cp == 0x2013 || cp == 0x2014 || cp == 0x2022 || cp == 0x2116) return 1;
  if (cp >= 0x00A0 && cp <= 0x024F) return 0;
  return -1;
}

std::uint16_t read_le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t read_le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The first Info-ZIP Unicode Path record (0x7075) whose CRC matches the
// stored name bytes; records are walked until one would overrun the field.
bool unicode_path_field(const unsigned char* name, std::size_t name_size, const unsigned char* extra,
                        std::size_t extra_size, std::string& out) {
  if (extra == nullptr) return false;
  const auto name_crc =
      static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), name, static_cast<uInt>(name_size)));
  std::size_t pos = 0;
  while (pos + 4 <= extra_size) {
    const std::uint16_t id = read_le16(extra + pos);
    const std::uint16_t size = read_le16(extra + pos + 2);
    const std::size_t data = pos + 4;
    if (size > extra_size - data) break;
    if (id == 0x7075 && size > 5 && extra[data] == 1 && read_le32(extra + data + 1) == name_crc) {
      const unsigned char* text = extra + data + 5;
      const std::size_t text_size = size - 5u;
      bool has_nul = false;
      for (std::size_t i = 0; i < text_size; ++i) has_nul = has_nul || text[i] == 0;
      if (!has_nul && is_valid_utf8_bytes(text, text_size)) {
        out.assign(reinterpret_cast<const char*>(text), text_size);
        return true;
      }
    }
    pos = data + size;
  }
  return false;
}

bool reserved_device_name(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  if (base.size() < 4 || (base.compare(0, 3, "com") != 0 && base.compare(0, 3, "lpt") != 0)) return false;
  const std::string tail = base.substr(3);
  if (tail.size() == 1) return tail[0] >= '1' && tail[0] <= '9';
  return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";  // ¹ ² ³
}

bool component_allowed(const std::string& component) {
  if (component.empty() || component == "." || component == "..") return false;
  if (component.back() == ' ' || component.back() == '.') return false;
  for (const char ch : component) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x1F || c == 0x7F) return false;
    if (std::string_view("\"*:<>?|").find(ch) != std::string_view::npos) return false;
  }
  return !reserved_device_name(component);
}

std::string fold_ascii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equals_ignoring_ascii_case(const std::string& a, std::string_view b) {
  return a.size() == b.size() && fold_ascii(a) == fold_ascii(std::string(b));
}

}  // namespace

bool is_valid_utf8_bytes(const unsigned char* bytes, std::size_t size) {
  if (size == 0) return true;
  return is_valid_utf8(std::string(reinterpret_cast<const char*>(bytes), size));
}

LegacyNameCandidate decode_legacy_name_candidate(const unsigned char* bytes, std::size_t size, bool windows_1251) {
  const auto& table = windows_1251 ? kWindows1251 : kCp866;
  LegacyNameCandidate candidate;
  candidate.utf8.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    const char32_t cp = bytes[i] < 0x80 ? bytes[i] : table[bytes[i] - 0x80];
    append_utf8(candidate.utf8, cp);
    candidate.score += plausibility(cp);
  }
  return candidate;
}

DecodedZipName decode_zip_name_to_utf8(const unsigned char* bytes, std::size_t size, bool /*utf8_flag*/,
                                       const unsigned char* extra, std::size_t extra_size) {
  DecodedZipName decoded;
  if (size == 0) return decoded;
  // The flag is not trusted either way: tools set it on CP866 names and
  // leave it off on real UTF-8.
  if (is_valid_utf8_bytes(bytes, size)) {
    decoded.utf8.assign(reinterpret_cast<const char*>(bytes), size);
    return decoded;
  }
  if (unicode_path_field(bytes, size, extra, extra_size, decoded.utf8)) {
    decoded.from_unicode_path = true;
    return decoded;
  }
  LegacyNameCandidate dos = decode_legacy_name_candidate(bytes, size, false);
  LegacyNameCandidate windows = decode_legacy_name_candidate(bytes, size, true);
  decoded.utf8 = windows.score > dos.score ? std::move(windows.utf8) : std::move(dos.utf8);
  return decoded;
}

bool sanitize_zip_relative_path(const std::string& decoded, bool is_directory, std::filesystem::path& path,
                                std::string& text) {
  path.clear();
  text.clear();
  std::string name = decoded;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty()) return false;
  if (is_directory) {
    if (name.back() != '/') return false;
    name.pop_back();
    if (name.empty()) return false;
  } else if (name.back() == '/') {
    return false;
  }
  if (name.front() == '/') return false;
  if (name.size() >= 2 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) &&
      name[1] == ':') {
    return false;
  }
  std::size_t start = 0;
  std::size_t components = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    const std::string component = name.substr(start, end - start);
    if (!component_allowed(component)) {
      path.clear();
      text.clear();
      return false;
    }
    if (!text.empty()) text.push_back('/');
    text += component;
    path /= std::filesystem::path(std::u8string(component.begin(), component.end()));
    ++components;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return components > 0;
}

bool should_skip_zip_metadata_path_utf8(const std::string& relative) {
  std::string name = relative;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    const std::string component = name.substr(start, end - start);
    if (!component.empty()) {
      if (equals_ignoring_ascii_case(component, "__MACOSX") || equals_ignoring_ascii_case(component, ".DS_Store") ||
          component.compare(0, 2, "._") == 0) {
        return true;
      }
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

bool validate_zip_entry_path_collisions(const std::vector<ZipEntry>& entries, std::string& error) {
  std::unordered_map<std::string, bool> names;  // folded name -> is directory
  std::unordered_map<std::string, std::string> directories;  // folded directory -> first spelling
  names.reserve(entries.size());
  directories.reserve(entries.size());
  const auto record_directory = [&](const std::string& spelling) {
    const auto [it, inserted] = directories.emplace(fold_ascii(spelling), spelling);
    return inserted || it->second == spelling;
  };
  for (const ZipEntry& entry : entries) {
    if (!names.emplace(fold_ascii(entry.name), entry.is_directory).second) {
      error = "ZIP entry path collision";
      return false;
    }
    for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
         slash = entry.name.find('/', slash + 1)) {
      if (!record_directory(entry.name.substr(0, slash))) {
        error = "ZIP directory path collision";
        return false;
      }
    }
    if (entry.is_directory && !record_directory(entry.name)) {
      error = "ZIP directory path collision";
      return false;
    }
  }
  for (const ZipEntry& entry : entries) {
    const std::string folded = fold_ascii(entry.name);
    for (std::size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1)) {
      const auto it = names.find(folded.substr(0, slash));
      if (it != names.end() && !it->second) {
        error = "ZIP file path conflicts with a child entry";
        return false;
      }
    }
  }
  return true;
}

}  // namespace dtf::zip
