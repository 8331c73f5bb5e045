#pragma once

// The input colour model of one PNG whose samples reach the colour converter
// unconverted: built by image input from the file's own colour declaration
// (profile, narrow-range decoding, HDR tone mapping) and used by the
// converter, which owns the transforms it asks the model for. Instances are
// shared and immutable; transform creation from one model is serialised by
// the model itself.

#include <lcms2.h>

#include <cstdint>

namespace dtf {

class PngDeviceColour {
 public:
  virtual ~PngDeviceColour() = default;

  // A transform in `context` from the PNG's colours to `output_profile`;
  // null when Little CMS refuses it. The caller owns and deletes it.
  virtual cmsHTRANSFORM create_transform(cmsContext context, cmsHPROFILE output_profile,
                                         cmsUInt32Number output_format, cmsUInt32Number intent,
                                         cmsUInt32Number flags, bool has_16bit_input) const = 0;
  // Converts `count` pixels of 3 samples (rgb16 when given, else rgb8) with a
  // transform this model created; output pixels are out_stride bytes apart.
  virtual void convert(cmsHTRANSFORM transform, const std::uint8_t* rgb8, const std::uint16_t* rgb16,
                       std::uint8_t* out, std::uint32_t count, std::uint32_t out_stride) const = 0;
};

}  // namespace dtf
