#pragma once

// ZIP entry names: stored name bytes to UTF-8 (legacy names are read as
// Cyrillic, CP866 or Windows-1251 by plausibility), the relative path that
// extraction will create, macOS metadata that is never imported, and the
// collisions a case-insensitive file system would make of an archive.
// Pure functions; the archive loader and the extraction both apply them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dtf::zip {

struct ZipEntry;

struct DecodedZipName {
  std::string utf8;  // may still hold '\' separators and a trailing separator
  bool from_unicode_path = false;
};

struct LegacyNameCandidate {
  std::string utf8;
  std::int32_t score = 0;
};

// `extra` may be null (then `extra_size` is ignored). `utf8_flag` is bit 11
// of the entry flags; valid UTF-8 is taken as such whatever the flag says.
DecodedZipName decode_zip_name_to_utf8(const unsigned char* bytes, std::size_t size, bool utf8_flag,
                                       const unsigned char* extra, std::size_t extra_size);
bool is_valid_utf8_bytes(const unsigned char* bytes, std::size_t size);
// `windows_1251` false: CP866.
LegacyNameCandidate decode_legacy_name_candidate(const unsigned char* bytes, std::size_t size, bool windows_1251);

// The normalised '/'-separated relative path in `text` and the same path in
// `path`; false for anything that could escape the extraction folder or
// that a file system cannot store under that name.
bool sanitize_zip_relative_path(const std::string& decoded, bool is_directory, std::filesystem::path& path,
                                std::string& text);
// "__MACOSX", ".DS_Store" (any ASCII case) or "._" companions anywhere.
bool should_skip_zip_metadata_path_utf8(const std::string& relative);
// Names that collide under ASCII case folding, a directory spelled two ways,
// or a file that other entries use as a directory.
bool validate_zip_entry_path_collisions(const std::vector<ZipEntry>& entries, std::string& error);

}  // namespace dtf::zip
