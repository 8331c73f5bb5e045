#pragma once

// Auto crop: the smallest rectangle holding every visible pixel of a source
// image (alpha other than 0, or white coverage other than 0, and in CMYK
// with White any process ink). An empty rectangle means nothing to crop,
// also when the visible pixels touch all four borders.

#include "core/types/source_crop_rect.h"
#include "imaging/sources/image_types.h"

namespace dtf {

SourceCropRect analyze_source_alpha_crop(const LoadedImage& image);
// PNG, JPEG, BMP and WebP through the decode service's row scan; every
// other file is loaded whole.
SourceCropRect analyze_source_alpha_crop_file(const ImageSourceRef& ref);
SourceCropRect analyze_source_alpha_crop_file(const std::string& path);

}  // namespace dtf
