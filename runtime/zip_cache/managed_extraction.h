#pragma once

// Extracting a ZIP archive into the managed import cache: one directory per
// archive version, named from the archive's fingerprint, published
// crash-safely and reused when the same archive is imported again. Also
// the extraction of an archive into a plain directory, swapped in whole.

#include <functional>
#include <string>
#include <vector>

#include "runtime/import/zip_name_test.h"

namespace dtf {

// The whole content of a reusable cache directory's ".ready" marker.
inline constexpr const char* kManagedZipReadyMarker = "dtf-managed-zip-cache-v3\n";

// `fingerprint` names this version of the archive (managed_import_archive_fingerprint);
// `is_cancelled` and `crash_point` may be empty. Failures are reported in
// the result's error, never thrown.
ZipExtractResult extract_zip_archive_to_managed_cache(const std::string& archive_path, const std::string& fingerprint,
                                                      const std::function<bool()>& is_cancelled,
                                                      const std::function<void(const std::string&)>& crash_point = {});

// Replaces `destination` as a whole: at every moment the old destination,
// the new one, or the old one kept in a backup beside it exists.
bool extract_zip_archive_to_directory(const std::string& archive_path, const std::string& destination,
                                      std::string* error);

namespace zip {

// Supported images below `directory`, metadata skipped; throws
// std::runtime_error on failure or cancellation.
std::vector<std::string> collect_supported_images_recursively(const std::string& directory,
                                                              const std::function<bool()>& cancelled);
bool create_unique_sibling_directory(const std::string& target, const std::string& prefix, std::string& created,
                                     std::string& error);
bool rename_directory_with_transient_retry(const std::string& from, const std::string& to, std::error_code& error);
std::string directory_rename_error_detail(const std::error_code& error);

}  // namespace zip

}  // namespace dtf
