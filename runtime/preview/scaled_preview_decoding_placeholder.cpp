// Stands in until previews are decoded: every decode fails with a sentence,
// so rows keep their placeholder picture and nothing pretends to be shown.
#include "runtime/preview/scaled_preview_decoding.h"

#include <algorithm>

namespace dtf::gui::runtime {

int runtime_thumbnail_long_side_cap_for_request(int request) {
  if (request <= 0) return 512;
  const long long cap = 4LL * request;
  return static_cast<int>(std::min<long long>(cap >= 516 ? cap : 512, 4096));
}

RuntimeThumbnailPreview load_runtime_scaled_preview(const std::string&, std::uint32_t, int, std::uint64_t, int,
                                                    const char*) {
  RuntimeThumbnailPreview preview;
  preview.error = "Preview decoding is not available in this build.";
  return preview;
}

}  // namespace dtf::gui::runtime
