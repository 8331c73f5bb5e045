#pragma once

// Where the managed import cache lives and how the directory of one archive
// version is named inside it.

#include <string>

namespace dtf {

// "managed_imports" in the working folder's ZUVRA-work when a working folder
// is set (empty when that area cannot be prepared: there is no fallback
// then), else "managed_imports" beside the hot-folder settings in the
// configuration home. Empty means the cache location is unavailable.
std::string managed_import_cache_root();

// "zip_" + the fingerprint with every byte other than a letter, digit, '-'
// or '_' replaced by '_' ("zip_archive" for an empty fingerprint).
std::string managed_import_cache_dir_name_for_fingerprint(const std::string& fingerprint);

}  // namespace dtf
