#pragma once

// AI upscaling before the RIP: every placed source that would print below
// the configured effective resolution is replaced, on the sheet RIP's own
// copy of the sheet, by an upscaled copy from the external upscaler and its
// cache. The print size of the item does not change; only its source gains
// pixels.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/types/sheet.h"
#include "settings/document/image_processing_settings.h"
#include "settings/document/rip_settings.h"

namespace dtf {

struct ProbedImageMeta;

enum class RipSourceUpscaleAssessment : std::uint8_t {
  none = 0,
  upscale = 1,
  unsupported_channels = 2,   // CMYK, spot or extra channels
  unsupported_page = 3,       // a page other than 0
  unsupported_format = 4,     // a file type the upscaler does not read
  not_single_page_raster = 5, // a PDF or a document of several pages
  output_too_large = 6,       // a 4x result would exceed the output limits
};

struct RipSourceUpscaleStats {
  std::uint64_t candidates = 0;
  std::uint64_t replaced = 0;
  std::uint64_t cache_hits = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t elapsed_ms = 0;
};

// A refusal or a failed upscaler run: the runtime offers the operator to
// continue without upscaling this item.
class OptionalPreRipUpscaleError : public std::runtime_error {
 public:
  OptionalPreRipUpscaleError(const std::string& message, std::string source_path, bool gpu_pinned,
                             bool alpha_cleanup)
      : std::runtime_error(message), source_path(std::move(source_path)), gpu_pinned(gpu_pinned),
        alpha_cleanup(alpha_cleanup) {}

  std::string source_path;
  bool gpu_pinned = false;     // the failed run's last attempt was pinned to a GPU
  bool alpha_cleanup = false;  // cleanup after upscaling was on and the source has alpha
};

// The print size the upscale policy judges an item by: its content size
// when known, else its frame (turned back for a rotated item).
std::pair<float, float> ai_upscale_policy_print_size_for_placed_item(const PlacedItem& item);

// Pure; a refusal is a value, never an exception.
RipSourceUpscaleAssessment assess_pre_rip_upscale(const PlacedItem& item, const ProbedImageMeta& meta,
                                                  const ImageProcessingSettings& settings);

// Replaces the sources of the sheet's low-resolution items by upscaled
// copies; throws at the first failing item, RipCancelledError when
// `cancel_requested` says so. Both callbacks may be empty.
RipSourceUpscaleStats prepare_sheet_ai_upscale_sources(Sheet& sheet, const RipSettings& settings,
                                                       const std::function<void(const std::string&)>& progress,
                                                       const std::function<bool()>& cancel_requested);

}  // namespace dtf
