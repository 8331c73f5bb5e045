#pragma once

// Extracting a ZIP archive into the managed import cache: one directory per
// archive version, named from the archive's fingerprint, published
// crash-safely and reused when the same archive is imported again.

#include <functional>
#include <string>

#include "runtime/import/zip_name_test.h"

namespace dtf {

// `fingerprint` names this version of the archive (runtime_archive_fingerprint);
// `is_cancelled` and `crash_point` may be empty. Failures are reported in
// the result's error, never thrown.
ZipExtractResult extract_zip_archive_to_managed_cache(const std::string& archive_path, const std::string& fingerprint,
                                                      const std::function<bool()>& is_cancelled,
                                                      const std::function<void(const std::string&)>& crash_point = {});

}  // namespace dtf
