#include "runtime/zip_cache/zip_archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "runtime/import/zip_name_test.h"
#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/zip_entry_names.h"

namespace dtf::zip {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordWindow = kEndRecordSize + 65535;
// Deflate cannot shrink data by more than about 1032:1; an entry that
// declares more is lying about its size (a classic bomb).
constexpr std::uint64_t kDeflateMaxRatio = 1032;

unzFile unz(const MinizipReader& reader) { return static_cast<unzFile>(reader.handle()); }

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Reads exactly `size` bytes at `offset`; false on a short read or error.
bool read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The end-of-central-directory record: the last one whose comment runs
// exactly to the end of the file.
struct EndRecord {
  std::uint64_t position = 0;  // absolute offset of the record
  std::uint64_t central_size = 0;
  std::uint64_t central_offset = 0;
  std::uint64_t entries = 0;
};

bool find_end_record(const std::string& path, EndRecord& record) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size <= 21) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::size_t window = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordWindow));
  std::vector<unsigned char> tail(window);
  if (!read_at(fd.get(), size - window, tail.data(), window)) return false;
  for (std::size_t k = 0; k + kEndRecordSize <= window; ++k) {
    const unsigned char* found = tail.data() + window - kEndRecordSize - k;
    if (le32(found) == kEndRecordSignature && le16(found + 20) == k) {
      record.position = size - kEndRecordSize - k;
      record.central_size = le32(found + 12);
      record.central_offset = le32(found + 16);
      record.entries = le16(found + 10);
      return true;
    }
  }
  return false;
}

// Tells a file that ends in a proper end record (the central directory is
// merely unreadable) from one that was cut before it (a copy in progress).
bool has_end_record(const std::string& path) {
  EndRecord record;
  return find_end_record(path, record);
}

// minizip walks exactly the count the end record declares, so central
// entries beyond that count are looked for here: the bytes after the last
// walked entry must be the end of the central directory. `walked_end` is
// the relative offset just past the last entry walked.
bool central_directory_ends_at(const std::string& path, std::uint64_t walked_end, std::string& error) {
  EndRecord record;
  if (!find_end_record(path, record)) return true;  // minizip found one; Zip64 layouts are left to it
  if (record.central_size == 0xFFFFFFFFu || record.central_offset == 0xFFFFFFFFu) return true;
  const std::uint64_t central_end = record.central_offset + record.central_size;
  if (walked_end == central_end) return true;
  if (walked_end > central_end || record.position < central_end) {
    error = "ZIP central directory is incomplete";
    return false;
  }
  const std::uint64_t prefix = record.position - central_end;  // bytes before the archive proper
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  unsigned char signature[4] = {};
  if (fd.get() >= 0 && read_at(fd.get(), prefix + walked_end, signature, 4) && le32(signature) == 0x02014B50) {
    error = "ZIP entry count does not match central directory";
  } else {
    error = "ZIP central directory is incomplete";
  }
  return false;
}

// The local header of the open entry as stored on disk. minizip checks the
// signature, method, sizes and name length when it opens an entry but does
// not hand out the header's flags and name bytes, so those few fields are
// read here from the offset minizip reached.
struct LocalHeader {
  std::uint64_t offset = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::vector<unsigned char> name;
  std::vector<unsigned char> extra;
  std::uint64_t data_offset = 0;
};

bool read_local_header(const MinizipReader& reader, std::size_t name_size, LocalHeader& header) {
  const int extra_size = unzGetLocalExtrafield(unz(reader), nullptr, 0);
  if (extra_size < 0) return false;
  const ZPOS64_T data_offset = unzGetCurrentFileZStreamPos64(unz(reader));
  const std::uint64_t before = kLocalHeaderSize + name_size + static_cast<std::uint64_t>(extra_size);
  if (data_offset < before) return false;
  header.offset = data_offset - before;
  header.data_offset = data_offset;
  Descriptor fd(::open(reader.path().c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(before));
  if (!read_at(fd.get(), header.offset, bytes.data(), bytes.size())) return false;
  if (le32(bytes.data()) != kLocalHeaderSignature) return false;
  const std::size_t local_name = le16(bytes.data() + 26);
  const std::size_t local_extra = le16(bytes.data() + 28);
  if (local_name != name_size || local_extra != static_cast<std::size_t>(extra_size)) return false;
  header.flags = le16(bytes.data() + 6);
  header.method = le16(bytes.data() + 8);
  header.crc = le32(bytes.data() + 14);
  header.compressed_size = le32(bytes.data() + 18);
  header.uncompressed_size = le32(bytes.data() + 22);
  header.name.assign(bytes.begin() + kLocalHeaderSize, bytes.begin() + static_cast<long>(kLocalHeaderSize + name_size));
  header.extra.assign(bytes.begin() + static_cast<long>(kLocalHeaderSize + name_size), bytes.end());
  // Zip64: 0xFFFFFFFF sizes are carried by the 0x0001 extra record, the
  // uncompressed size first.
  if (header.compressed_size == 0xFFFFFFFFu || header.uncompressed_size == 0xFFFFFFFFu) {
    std::size_t pos = 0;
    while (pos + 4 <= header.extra.size()) {
      const std::uint16_t id = le16(header.extra.data() + pos);
      const std::uint16_t size = le16(header.extra.data() + pos + 2);
      const std::size_t data = pos + 4;
      if (size > header.extra.size() - data) break;
      if (id == 0x0001) {
        std::size_t field = data;
        if (header.uncompressed_size == 0xFFFFFFFFu && field + 8 <= data + size) {
          header.uncompressed_size = le64(header.extra.data() + field);
          field += 8;
        }
        if (header.compressed_size == 0xFFFFFFFFu && field + 8 <= data + size) {
          header.compressed_size = le64(header.extra.data() + field);
        }
        break;
      }
      pos = data + size;
    }
  }
  return true;
}

bool has_winzip_aes(const std::vector<unsigned char>& extra) {
  std::size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const std::uint16_t id = le16(extra.data() + pos);
    const std::uint16_t size = le16(extra.data() + pos + 2);
    if (id == 0x9901) return true;
    if (size > extra.size() - pos - 4) break;
    pos += 4u + size;
  }
  return false;
}

struct DataSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

bool validate_local_header(const MinizipReader& reader, ZipEntry& entry, std::string& error, DataSpan* span) {
  if (reader.handle() == nullptr) {
    error = "ZIP reader has no active archive";
    return false;
  }
  LocalHeader local;
  if (!read_local_header(reader, entry.raw_name.size(), local) || local.name.empty()) {
    error = "cannot read ZIP local header";
    return false;
  }
  entry.local_header_offset = local.offset;
  if (local.method != entry.compression_method) {
    error = "local header compression method does not match central directory";
    return false;
  }
  if (local.flags != entry.flags) {
    error = "local header flags do not match central directory";
    return false;
  }
  const std::string filename_error = "local header filename does not match central directory";
  if (local.name != entry.raw_name) {
    error = filename_error;
    return false;
  }
  const DecodedZipName decoded = decode_zip_name_to_utf8(local.name.data(), local.name.size(),
                                                         (local.flags & 0x0800) != 0, local.extra.data(),
                                                         local.extra.size());
  const bool local_directory =
      !decoded.utf8.empty() && (decoded.utf8.back() == '/' || decoded.utf8.back() == '\\');
  std::filesystem::path local_path;
  std::string local_name;
  if (local_directory != entry.is_directory ||
      !sanitize_zip_relative_path(decoded.utf8, local_directory, local_path, local_name)) {
    error = filename_error;
    return false;
  }
  if (decoded.from_unicode_path == entry.name_from_unicode_path) {
    if (local_name != entry.name) {
      error = filename_error;
      return false;
    }
  } else if (decoded.from_unicode_path) {
    entry.name = local_name;
    entry.name_from_unicode_path = true;
  }
  const bool streamed = (local.flags & 0x0008) != 0;
  if (!(streamed && local.crc == 0 && local.compressed_size == 0 && local.uncompressed_size == 0)) {
    if (local.crc != entry.crc || local.compressed_size != entry.compressed_size ||
        local.uncompressed_size != entry.uncompressed_size) {
      error = "local header sizes or CRC do not match central directory";
      return false;
    }
  }
  if (span != nullptr) {
    span->begin = local.offset;
    span->end = local.data_offset + entry.compressed_size;
    if (span->end < local.data_offset) span->end = std::numeric_limits<std::uint64_t>::max();
  }
  return true;
}

// Entries whose data overlap let a small archive expand to many copies of
// one huge stream; every entry must own its own bytes.
bool spans_disjoint(std::vector<DataSpan> spans) {
  std::sort(spans.begin(), spans.end(), [](const DataSpan& a, const DataSpan& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].begin < spans[i - 1].end) return false;
  }
  return true;
}

bool load_entries(const MinizipReader& reader, ZipArchive& archive, std::vector<ZipEntry>& all,
                  std::string& error, const CancelQuery& cancelled) {
  std::vector<DataSpan> spans;
  spans.reserve(all.capacity());
  std::uint64_t walked_end = 0;
  if (archive.entry_count == 0) {
    EndRecord record;
    if (find_end_record(reader.path(), record)) walked_end = record.central_offset;
  }
  int move = archive.entry_count == 0 ? UNZ_OK : unzGoToFirstFile(unz(reader));
  for (std::uint64_t i = 0; i < archive.entry_count; ++i) {
    if (cancelled && cancelled()) {
      error = "ZIP import cancelled while checking archive entries.";
      return false;
    }
    if (move != UNZ_OK) {
      error = "ZIP central directory is incomplete";
      return false;
    }
    ZipEntry entry;
    if (!read_current_central_entry(reader, i, entry, error)) return false;
    const int opened = unzOpenCurrentFile(unz(reader));
    if (opened != UNZ_OK) {
      error = std::string("cannot open ZIP local entry: ") + minizip_error_name(opened);
      return false;
    }
    DataSpan span;
    const bool local_ok = validate_local_header(reader, entry, error, &span);
    // Closing an entry that was not read to its end reports no CRC verdict;
    // the CRC is verified while extracting.
    const int closed = unzCloseCurrentFile(unz(reader));
    if (!local_ok) return false;
    if (closed != UNZ_OK) {
      error = std::string("cannot close ZIP local entry: ") + minizip_error_name(closed);
      return false;
    }
    unz_file_info64 sizes{};
    unzGetCurrentFileInfo64(unz(reader), &sizes, nullptr, 0, nullptr, 0, nullptr, 0);
    walked_end = unzGetOffset64(unz(reader)) + kCentralHeaderSize + sizes.size_filename + sizes.size_file_extra +
                 sizes.size_file_comment;
    spans.push_back(span);
    all.push_back(std::move(entry));
    move = unzGoToNextFile(unz(reader));
  }
  // minizip cannot step onto the first entry of an empty directory; it
  // answers an error there instead of the end of the list.
  if (archive.entry_count == 0) move = UNZ_END_OF_LIST_OF_FILE;
  if (move == UNZ_OK) {
    error = "ZIP entry count does not match central directory";
    return false;
  }
  if (move != UNZ_END_OF_LIST_OF_FILE) {
    error = "ZIP central directory is incomplete";
    return false;
  }
  if (!central_directory_ends_at(reader.path(), walked_end, error)) return false;
  if (!spans_disjoint(std::move(spans))) {
    error = "ZIP entries share or overlap their data";
    return false;
  }
  return true;
}

}  // namespace

MinizipReader::~MinizipReader() {
  if (handle_ != nullptr) unzClose(static_cast<unzFile>(handle_));
}

const char* minizip_error_name(int code) {
  switch (code) {
    case -3: return "compressed data error";
    case -4: return "memory error";
    case -5: return "buffer error";
    case -100: return "end of list";
    case -101: return "end of stream";
    case -102: return "invalid parameter";
    case -103: return "invalid format";
    case -104: return "internal error";
    case -105: return "CRC mismatch";
    case -106: return "encryption error";
    case -108: return "password required";
    case -109: return "unsupported feature";
    case -111: return "open error";
    case -112: return "close error";
    case -113: return "seek error";
    case -114: return "tell error";
    case -115: return "read error";
    case -116: return "write error";
    default: return "unknown error";
  }
}

bool open_zip_reader(const std::string& path, MinizipReader& reader, std::string& error) {
  if (reader.handle_ != nullptr) {
    unzClose(static_cast<unzFile>(reader.handle_));
    reader.handle_ = nullptr;
  }
  // minizip never rebuilds a damaged central directory from local headers,
  // so there is no recovery mode to switch off. It gives no code for a file
  // it cannot open, so that case is told apart here first.
  {
    Descriptor probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (probe.get() < 0) {
      error = "cannot open ZIP";
      return false;
    }
  }
  reader.handle_ = unzOpen64(path.c_str());
  if (reader.handle_ == nullptr) {
    error = has_end_record(path) ? std::string("invalid ZIP central directory: ") + minizip_error_name(UNZ_BADZIPFILE)
                                 : "ZIP end record not found";
    return false;
  }
  reader.path_ = path;
  return true;
}

bool read_current_central_entry(const MinizipReader& reader, std::uint64_t index, ZipEntry& entry,
                                std::string& error) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(unz(reader), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.size_filename == 0) {
    error = "cannot read ZIP central directory entry";
    return false;
  }
  std::vector<unsigned char> name(info.size_filename);
  std::vector<unsigned char> extra(info.size_file_extra);
  if (unzGetCurrentFileInfo64(unz(reader), &info, reinterpret_cast<char*>(name.data()), name.size(),
                              extra.empty() ? nullptr : extra.data(), extra.size(), nullptr, 0) != UNZ_OK) {
    error = "cannot read ZIP central directory entry";
    return false;
  }
  const auto max_signed = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (info.compressed_size > max_signed || info.uncompressed_size > max_signed) {
    error = "ZIP entry contains a negative size or offset";
    return false;
  }
  if (info.disk_num_start != 0) {
    error = "multi-disk ZIP is not supported";
    return false;
  }
  if ((info.flag & 0x0001) != 0 || has_winzip_aes(extra)) {
    error = "encrypted ZIP entries are not supported";
    return false;
  }
  if (info.compression_method != 0 && info.compression_method != 8) {
    error = "unsupported ZIP compression method";
    return false;
  }
  // Declared sizes that no encoder produces: a stored entry is its own size,
  // and deflate has a hard ceiling on its ratio.
  if ((info.compression_method == 0 && info.compressed_size != info.uncompressed_size) ||
      (info.compression_method == 8 && info.uncompressed_size / kDeflateMaxRatio > info.compressed_size)) {
    error = "ZIP entry declares an impossible size";
    return false;
  }
  const DecodedZipName decoded =
      decode_zip_name_to_utf8(name.data(), name.size(), (info.flag & 0x0800) != 0, extra.data(), extra.size());
  const bool is_directory = !decoded.utf8.empty() && (decoded.utf8.back() == '/' || decoded.utf8.back() == '\\');
  std::filesystem::path sanitized;
  std::string text;
  if (!sanitize_zip_relative_path(decoded.utf8, is_directory, sanitized, text)) {
    error = "unsafe ZIP entry path";
    return false;
  }
  entry.name = std::move(text);
  entry.raw_name = std::move(name);
  entry.name_from_unicode_path = decoded.from_unicode_path;
  entry.central_index = index;
  entry.flags = static_cast<std::uint16_t>(info.flag);
  entry.compression_method = static_cast<std::uint16_t>(info.compression_method);
  entry.crc = static_cast<std::uint32_t>(info.crc);
  entry.disk_number = 0;
  entry.compressed_size = info.compressed_size;
  entry.uncompressed_size = info.uncompressed_size;
  entry.local_header_offset = 0;  // known once the local header is read
  entry.is_directory = is_directory;
  return true;
}

bool validate_current_local_header(const MinizipReader& reader, ZipEntry& entry, std::string& error) {
  return validate_local_header(reader, entry, error, nullptr);
}

bool load_zip_archive(const std::string& path, ZipArchive& archive, std::string& error, const CancelQuery& cancelled) {
  archive = ZipArchive{};
  MinizipReader reader;
  if (!open_zip_reader(path, reader, error)) {
    // minizip cannot open an archive without entries; such an archive is
    // an end record alone and holds nothing to check.
    EndRecord record;
    if (error.rfind("invalid ZIP central directory: ", 0) == 0 && find_end_record(path, record) &&
        record.entries == 0 && record.central_size == 0 && record.central_offset == 0 && record.position == 0) {
      error.clear();
      return true;
    }
    return false;
  }
  if (reader.handle() == nullptr) {
    error = "ZIP reader has no active archive";
    return false;
  }
  // minizip refuses multi-disk archives and encrypted central directories
  // when it opens them, so both have already been answered above.
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(unz(reader), &global) != UNZ_OK) {
    error = "cannot read ZIP entry count";
    return false;
  }
  archive.entry_count = global.number_entry;
  std::vector<ZipEntry> all;
  if (archive.entry_count > all.max_size()) {
    error = "ZIP central directory has too many entries for this system";
    return false;
  }
  try {
    all.reserve(static_cast<std::size_t>(archive.entry_count));
  } catch (const std::bad_alloc&) {
    error = "ZIP central directory requires too much memory";
    return false;
  } catch (const std::length_error&) {
    error = "ZIP central directory requires too much memory";
    return false;
  }
  if (!load_entries(reader, archive, all, error, cancelled)) return false;
  all.erase(std::remove_if(all.begin(), all.end(),
                           [](const ZipEntry& e) { return should_skip_zip_metadata_path_utf8(e.name); }),
            all.end());
  if (!validate_zip_entry_path_collisions(all, error)) return false;
  for (ZipEntry& entry : all) {
    if (entry.is_directory) continue;
    if (archive.total_uncompressed_size > std::numeric_limits<std::uint64_t>::max() - entry.uncompressed_size) {
      error = "ZIP total uncompressed size overflows";
      return false;
    }
    archive.total_uncompressed_size += entry.uncompressed_size;
    archive.entries.push_back(std::move(entry));
  }
  return true;
}

ZipProbeStatus classify_zip_load_failure(const std::string& error) {
  if (error == "cannot open ZIP" || error == "ZIP end record not found" ||
      error == "ZIP central directory is incomplete" || error == "ZIP source changed during extraction") {
    return ZipProbeStatus::not_ready;
  }
  return ZipProbeStatus::invalid;
}

bool ensure_extraction_space(const std::string& path, std::uint64_t required, std::string& error) {
  struct statvfs fs {};
  if (::statvfs(path.c_str(), &fs) != 0) {
    error = std::string("cannot determine free space for ZIP extraction: ") + std::strerror(errno);
    return false;
  }
  const std::uint64_t available = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
  if (available < required) {
    error = "not enough disk space for ZIP extraction: required " + std::to_string(required) + " bytes, available " +
            std::to_string(available) + " bytes";
    return false;
  }
  return true;
}

}  // namespace dtf::zip

namespace dtf {

ZipProbeResult probe_zip_archive_ready(const std::string& path) {
  ZipProbeResult result;
  if (!is_zip_file(path)) {
    result.status = static_cast<std::int32_t>(ZipProbeStatus::invalid);
    result.message = "not a ZIP archive";
    return result;
  }
  zip::ZipArchive archive;
  std::string error;
  if (!zip::load_zip_archive(path, archive, error, {})) {
    result.status = static_cast<std::int32_t>(zip::classify_zip_load_failure(error));
    result.message = error.empty() ? "ZIP parse failed" : error;
    return result;
  }
  const std::string root = managed_import_cache_root();
  if (root.empty()) {
    result.status = static_cast<std::int32_t>(ZipProbeStatus::invalid);
    result.message = "Managed import cache root is unavailable";
    return result;
  }
  if (!zip::ensure_extraction_space(root, archive.total_uncompressed_size, error)) {
    result.status = static_cast<std::int32_t>(ZipProbeStatus::invalid);
    result.message = error;
    return result;
  }
  result.status = static_cast<std::int32_t>(ZipProbeStatus::ready);
  result.message = "ok";
  return result;
}

}  // namespace dtf
