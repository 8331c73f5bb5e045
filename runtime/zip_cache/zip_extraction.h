#pragma once

// Writing the file entries of a checked archive below a fresh extraction
// root. The archive is opened again and every entry re-checked against the
// table loaded before, so that a replaced archive, a name that would leave
// the root, a name that collides on the target file system, and data that
// disagrees with its declared size or CRC each stop the extraction. Under a
// transaction every directory and output file is recorded before any data
// is written; without one, an unfinished output removes itself.

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/files/exclusive_file.h"
#include "runtime/zip_cache/managed_zip_proof.h"
#include "runtime/zip_cache/zip_archive.h"

namespace dtf {
class ManagedZipTransaction;
}

namespace dtf::zip {

struct PreparedZipOutput {
  std::filesystem::path root;
  std::filesystem::path path;
  std::unique_ptr<ExclusiveFile> file;
};

bool extract_archive_entries(const std::string& archive_path, const ZipArchive& archive, const std::string& root,
                             std::string& error, const CancelQuery& cancelled, ManagedZipTransaction* transaction,
                             const managed_zip::CrashHook& hook);
bool prepare_entry_output(const ZipEntry& entry, const std::string& root, std::set<std::string>& created_directories,
                          PreparedZipOutput& output, std::string& error, ManagedZipTransaction* transaction,
                          const managed_zip::CrashHook& hook);
// Lexical, component by component; the path must go at least one step
// below the root.
bool path_is_strictly_within_root(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace dtf::zip
