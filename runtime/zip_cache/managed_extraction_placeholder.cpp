// Stands in until archives can be extracted into the managed cache: every
// archive is refused with a sentence, so an import names it as not added.
#include "runtime/zip_cache/managed_extraction.h"

namespace dtf {

ZipExtractResult extract_zip_archive_to_managed_cache(const std::string&, const std::string&,
                                                      const std::function<bool()>&,
                                                      const std::function<void(const std::string&)>&) {
  ZipExtractResult result;
  result.error = "ZIP import is not available in this build.";
  return result;
}

}  // namespace dtf
