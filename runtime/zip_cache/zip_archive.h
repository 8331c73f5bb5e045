#pragma once

// Deciding whether a ZIP archive is acceptable before a byte of it is
// extracted: the whole central directory and every local header are
// checked through minizip, the table of file entries is built, and a
// failure becomes ready / not ready yet (a copy still arriving) / invalid.
// Also the free-space check run before every extraction.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dtf {

enum class ZipProbeStatus : std::int32_t { ready = 0, not_ready = 1, invalid = 2 };

struct ZipProbeResult {
  std::int32_t status = static_cast<std::int32_t>(ZipProbeStatus::invalid);
  std::string message;
};

// For the hot folder's scan: not_ready is an archive still being copied,
// invalid one to drop. Extracts nothing and creates nothing for the archive.
ZipProbeResult probe_zip_archive_ready(const std::string& path);

}  // namespace dtf

namespace dtf::zip {

struct ZipEntry {
  std::string name;  // sanitised, '/'-separated, no trailing separator
  std::vector<unsigned char> raw_name;
  bool name_from_unicode_path = false;
  std::uint64_t central_index = 0;
  std::uint16_t flags = 0;
  std::uint16_t compression_method = 0;
  std::uint32_t crc = 0;
  std::uint32_t disk_number = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  bool is_directory = false;
};

struct ZipArchive {
  std::vector<ZipEntry> entries;  // files only, central-directory order, metadata removed
  std::uint64_t entry_count = 0;  // as the central directory declares (all kinds)
  std::uint64_t total_uncompressed_size = 0;
};

// Owns one minizip reader handle and the path it was opened on (the local
// headers are read beside minizip from the same file).
class MinizipReader {
 public:
  MinizipReader() = default;
  ~MinizipReader();
  MinizipReader(const MinizipReader&) = delete;
  MinizipReader& operator=(const MinizipReader&) = delete;

  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }

 private:
  friend bool open_zip_reader(const std::string& path, MinizipReader& reader, std::string& error);
  void* handle_ = nullptr;
  std::string path_;
};

using CancelQuery = std::function<bool()>;

bool load_zip_archive(const std::string& path, ZipArchive& archive, std::string& error, const CancelQuery& cancelled);
ZipProbeStatus classify_zip_load_failure(const std::string& error);
bool ensure_extraction_space(const std::string& path, std::uint64_t required, std::string& error);
bool open_zip_reader(const std::string& path, MinizipReader& reader, std::string& error);
bool read_current_central_entry(const MinizipReader& reader, std::uint64_t index, ZipEntry& entry,
                                std::string& error);
// While the current entry is open; may replace `entry.name` by the local
// header's Unicode Path name.
bool validate_current_local_header(const MinizipReader& reader, ZipEntry& entry, std::string& error);
const char* minizip_error_name(int code);

}  // namespace dtf::zip
