#pragma once

// What the import road needs of the ZIP code before any archive is read:
// the name test that sorts archives from other paths, and the result record
// of extracting one archive into the managed import cache.

#include <string>
#include <vector>

namespace dtf {

struct ZipExtractResult {
  bool ok = false;         // the cache directory is ready and its images were listed
  bool not_ready = false;  // the archive may still be being written; try again later
  std::string directory;   // the published cache directory, also when the listing failed
  std::vector<std::string> image_paths;  // supported images below `directory`, in walk order
  std::string error;
  // What cache recovery or publication reported; the caller shows it with
  // the archive's path.
  std::string cache_notice;
};

// True when the text after the last '.' of the whole path is "zip" in any
// ASCII case. A name test; nothing is opened.
bool is_zip_file(const std::string& path);

}  // namespace dtf
