#pragma once

// The record every route to a row's authoritative processed source returns,
// with the two helpers they share: the visible box of the processed pixels
// (Auto Crop) and the processed thumbnail. Pure; any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"
#include "imaging/formats/png/png_hdr.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

struct RuntimeProcessedCropAnalysisResult {
  std::shared_ptr<const dtf::PngDerivedColour> colour;
  SourceCropRect crop;  // in processed pixels
  std::uint32_t processed_width = 0;
  std::uint32_t processed_height = 0;
  std::string cache_path;
  dtf::qtui::PreviewImage thumbnail;
  dtf::qtui::PreviewImage detail;                          // early crop results only
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;  // early crop results only; straight RGBA
  bool ok = false;
  bool from_cache = false;
  std::string error;
};

// The box of visible pixels; the whole image when they reach every edge.
RuntimeProcessedCropAnalysisResult runtime_analyze_processed_crop_rgba(const std::vector<std::uint8_t>& rgba,
                                                                       std::uint32_t width, std::uint32_t height);
// Thumbnail size of a 512 request, nearest samples; the image itself when
// it is already that small.
dtf::qtui::PreviewImage runtime_thumbnail_from_processed_image(const dtf::qtui::PreviewImage& image);

}  // namespace dtf::gui::runtime
