#pragma once

// What a nesting preview build takes and gives: the sources of one nest (or
// of one multi-copy file) with their print sizes and crops, and the preview
// sheets laid out from them. The builder polls the request's cancel
// callback and stops early when it answers true.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"
#include "nesting/box/nesting_layout.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui {

struct QtNestingPreviewSource {
  std::string id;
  std::string title;
  std::string path;
  float print_width_in = 0.0f;
  float print_height_in = 0.0f;
  std::int32_t quantity = 1;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::uint32_t source_width_px = 0;
  std::uint32_t source_height_px = 0;
  SourceCropRect crop;
  dtf::qtui::PreviewImage thumbnail;
  std::vector<std::uint8_t> rgba;
  std::shared_ptr<const std::vector<std::uint8_t>> shared_rgba;
  std::uint32_t rgba_width = 0;
  std::uint32_t rgba_height = 0;
  SourceCropRect contour_crop;
  std::uint64_t rgba_key = 0;
};

struct QtNestingPreviewRequest {
  std::string nest_key;
  std::string title;
  std::string display_units = "in";
  std::uint64_t max_preview_sheets = 8;
  bool grouped = false;
  double sheet_width_in = 0.0;
  double gap_in = 0.0;
  std::vector<QtNestingPreviewSource> sources;
  std::function<bool()> cancel;  // true asks the builder to stop
};

struct QtNestingPreviewBuildResult {
  bool ok = false;
  std::string error;
  bool vector = false;
  double request_preparation_ms = 0.0;
  std::string mode;  // "grouped" or "mixed"
  std::vector<dtf::qtui::PreviewSheet> sheets;
  bool cancelled = false;
  std::vector<std::string> log_lines;
  // A build for the RIP also hands back the layout itself: the nested
  // sheets and their used lengths (one per sheet, inches).
  NestingResult nesting;
  std::vector<float> sheet_lengths_in;
};

}  // namespace dtf::gui

namespace dtf::gui::runtime {

struct ProductGuiNestingPreviewBuildRequest {
  std::string row_id;
  std::string caption;
  bool vector = false;
  double preparation_ms = 0.0;
  dtf::gui::QtNestingPreviewRequest preview_request;
};

}  // namespace dtf::gui::runtime
