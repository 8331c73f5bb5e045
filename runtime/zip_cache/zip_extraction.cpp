#include "runtime/zip_cache/zip_extraction.h"

#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/zip_cache/managed_zip_transaction.h"

namespace dtf::zip {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBatchSize = 32;
constexpr std::size_t kChunkBytes = 1048576;
const char* const kChanged = "ZIP source changed during extraction";

unzFile unz(const MinizipReader& reader) { return static_cast<unzFile>(reader.handle()); }

bool same_entry(const ZipEntry& a, const ZipEntry& b) {
  return a.central_index == b.central_index && a.raw_name == b.raw_name && a.flags == b.flags &&
         a.compression_method == b.compression_method && a.crc == b.crc && a.disk_number == b.disk_number &&
         a.compressed_size == b.compressed_size && a.uncompressed_size == b.uncompressed_size &&
         a.is_directory == b.is_directory;
}

// Closes the open entry on every early return.
class OpenEntry {
 public:
  explicit OpenEntry(const MinizipReader& reader) : reader_(reader) {}
  ~OpenEntry() {
    if (open_) unzCloseCurrentFile(unz(reader_));
  }
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  int open() {
    const int code = unzOpenCurrentFile(unz(reader_));
    open_ = code == UNZ_OK;
    return code;
  }
  int close() {
    open_ = false;
    return unzCloseCurrentFile(unz(reader_));
  }

 private:
  const MinizipReader& reader_;
  bool open_ = false;
};

// Copies the open entry's data into the output and completes the file.
bool copy_entry(const MinizipReader& reader, OpenEntry& open_entry, const ZipEntry& entry, PreparedZipOutput& output,
                std::string& error, const CancelQuery& cancelled, const managed_zip::CrashHook& hook) {
  std::vector<char> buffer(kChunkBytes, 0);
  std::uint64_t written = 0;
  std::string file_error;
  for (;;) {
    if (cancelled && cancelled()) {
      error = "ZIP import cancelled; incomplete extracted files were not published.";
      return false;
    }
    const int n = unzReadCurrentFile(unz(reader), buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      error = std::string(entry.compression_method == 8 ? "ZIP inflate failed: " : "ZIP entry read failed: ") +
              minizip_error_name(n);
      return false;
    }
    if (n > 0) {
      if (written + static_cast<std::uint64_t>(n) > entry.uncompressed_size) {
        error = "ZIP entry output exceeds declared uncompressed size";
        return false;
      }
      if (!output.file->write_all(buffer.data(), static_cast<std::size_t>(n), file_error)) {
        error = "cannot write extracted file: " + file_error;
        return false;
      }
      written += static_cast<std::uint64_t>(n);
      managed_zip::crash_point(hook, "after_payload_chunk");
      continue;
    }
    if (written != entry.uncompressed_size) {
      error = "ZIP entry output size mismatch";
      return false;
    }
    const int closed = open_entry.close();
    if (closed == UNZ_CRCERROR) {
      error = "ZIP entry CRC mismatch";
      return false;
    }
    if (closed != UNZ_OK) {
      error = std::string("ZIP entry close failed: ") + minizip_error_name(closed);
      return false;
    }
    if (!output.file->sync(file_error)) {
      error = "cannot flush extracted file: " + file_error;
      return false;
    }
    if (!output.file->close(file_error)) {
      error = "cannot close extracted file: " + file_error;
      return false;
    }
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(output.path, ec);
    if (ec || !path_is_strictly_within_root(output.root, resolved)) {
      error = "extracted file resolved outside extraction root";
      return false;
    }
    output.file->release_path();
    return true;
  }
}

}  // namespace

bool path_is_strictly_within_root(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || r->native() != p->native()) return false;
  }
  return p != path.end();
}

bool prepare_entry_output(const ZipEntry& entry, const std::string& root, std::set<std::string>& created_directories,
                          PreparedZipOutput& output, std::string& error, ManagedZipTransaction* transaction,
                          const managed_zip::CrashHook& hook) {
  std::error_code ec;
  const fs::path canonical_root = fs::weakly_canonical(root, ec);
  if (ec) {
    error = "cannot resolve extraction root";
    return false;
  }
  if (transaction != nullptr) transaction->validate_directory(canonical_root.string());
  const fs::path name(std::u8string(entry.name.begin(), entry.name.end()));
  if (!path_is_strictly_within_root(canonical_root, (canonical_root / name).lexically_normal())) {
    error = "ZIP entry escapes extraction root";
    return false;
  }
  std::string key;
  fs::path dir = canonical_root;
  for (const fs::path& component : name.parent_path()) {
    key = key.empty() ? component.string() : key + "/" + component.string();
    dir /= component;
    if (created_directories.count(key) != 0) {
      if (transaction != nullptr) {
        transaction->validate_directory(dir.string());
      } else {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          error = "ZIP extraction directory identity changed";
          return false;
        }
      }
      continue;
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
      // An existing name is one the file system folds together with another
      // spelling, or something planted in the stage: never extract into it.
      error = errno == EEXIST ? std::string("ZIP directory path collision on target filesystem")
                              : std::string("cannot create extraction directory: ") + std::strerror(errno);
      return false;
    }
    created_directories.insert(key);
    if (transaction != nullptr) transaction->created(dir.string(), true, nullptr);
  }
  const fs::path resolved = fs::weakly_canonical(canonical_root / name, ec);
  if (ec) {
    error = "cannot resolve extracted file path";
    return false;
  }
  if (!path_is_strictly_within_root(canonical_root, resolved)) {
    error = "ZIP entry escapes extraction root";
    return false;
  }
  output.file = std::make_unique<ExclusiveFile>(resolved.string());
  std::string file_error;
  switch (output.file->create(file_error)) {
    case ExclusiveCreateResult::created:
      break;
    case ExclusiveCreateResult::already_exists:
      error = "cannot create extracted file exclusively: path already exists";
      return false;
    default:
      error = "cannot create extracted file exclusively: " + file_error;
      return false;
  }
  if (transaction != nullptr) output.file->release_path();
  managed_zip::crash_point(hook, "after_file_precreation");
  output.root = canonical_root;
  output.path = resolved;
  return true;
}

bool extract_archive_entries(const std::string& archive_path, const ZipArchive& archive, const std::string& root,
                             std::string& error, const CancelQuery& cancelled, ManagedZipTransaction* transaction,
                             const managed_zip::CrashHook& hook) {
  // minizip cannot open an archive without entries, and there is nothing
  // in one to write.
  if (archive.entry_count == 0) return true;
  MinizipReader reader;
  if (!open_zip_reader(archive_path, reader, error)) return false;
  unz_global_info64 global{};
  if (reader.handle() == nullptr || unzGetGlobalInfo64(unz(reader), &global) != UNZ_OK ||
      global.number_entry != archive.entry_count) {
    error = kChanged;
    return false;
  }
  std::set<std::string> created_directories;
  std::vector<PreparedZipOutput> batch;
  std::size_t batch_first = 0;
  std::size_t next = 0;  // the next table entry to extract
  std::size_t done = 0;
  int move = unzGoToFirstFile(unz(reader));
  for (std::uint64_t i = 0; i < archive.entry_count; ++i) {
    if (cancelled && cancelled()) {
      error = "ZIP import cancelled before extraction finished.";
      return false;
    }
    if (move != UNZ_OK) {
      error = kChanged;
      return false;
    }
    if (next < archive.entries.size() && archive.entries[next].central_index == i) {
      ZipEntry entry = archive.entries[next];
      ZipEntry fresh;
      if (!read_current_central_entry(reader, i, fresh, error)) return false;
      if (!same_entry(fresh, entry)) {
        error = kChanged;
        return false;
      }
      if (transaction != nullptr && next >= batch_first + batch.size()) {
        batch.clear();
        batch_first = next;
        const std::size_t end = std::min(archive.entries.size(), next + kBatchSize);
        for (std::size_t k = next; k < end; ++k) {
          if (cancelled && cancelled()) {
            error = "ZIP import cancelled before extraction finished.";
            return false;
          }
          batch.emplace_back();
          if (!prepare_entry_output(archive.entries[k], root, created_directories, batch.back(), error, transaction,
                                    hook)) {
            return false;
          }
        }
        std::vector<const ExclusiveFile*> files;
        for (const PreparedZipOutput& prepared : batch) files.push_back(prepared.file.get());
        transaction->created_files(files);
        managed_zip::crash_point(hook, "after_chunk_ownership");
      }
      OpenEntry open_entry(reader);
      if (const int code = open_entry.open(); code != UNZ_OK) {
        error = std::string("cannot open ZIP entry: ") + minizip_error_name(code);
        return false;
      }
      if (!validate_current_local_header(reader, entry, error)) return false;
      if (entry.local_header_offset != archive.entries[next].local_header_offset) {
        error = kChanged;
        return false;
      }
      PreparedZipOutput single;
      PreparedZipOutput& output = transaction != nullptr ? batch[next - batch_first] : single;
      if (transaction == nullptr &&
          !prepare_entry_output(entry, root, created_directories, single, error, nullptr, hook)) {
        return false;
      }
      if (transaction != nullptr) transaction->validate_output(*output.file);
      if (!copy_entry(reader, open_entry, entry, output, error, cancelled, hook)) return false;
      ++done;
      ++next;
    }
    move = unzGoToNextFile(unz(reader));
  }
  if (done != archive.entries.size() || move != UNZ_END_OF_LIST_OF_FILE) {
    error = kChanged;
    return false;
  }
  return true;
}

}  // namespace dtf::zip
