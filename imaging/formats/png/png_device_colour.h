#pragma once

// The colour model of a PNG read unconverted for the RIP's ICC path: built
// from the file's own declaration (iCCP, cICP, gAMA/cHRM, narrow range,
// HDR tone mapping) and handed to the colour converter. Recently used
// models are cached process-wide by file version.

#include <memory>
#include <string>

#include "imaging/colour/png_device_colour.h"
#include "imaging/formats/png/png_colour_transform.h"

namespace dtf {

// The only model: a colour transform state opened in device mode, whose
// input profile, decode tables and HDR signal every converter shares.
class PngDeviceColourModel final : public PngDeviceColour {
 public:
  cmsHTRANSFORM create_transform(cmsContext context, cmsHPROFILE output_profile, cmsUInt32Number output_format,
                                 cmsUInt32Number intent, cmsUInt32Number flags, bool has_16bit_input) const override;
  void convert(cmsHTRANSFORM transform, const std::uint8_t* rgb8, const std::uint16_t* rgb16, std::uint8_t* out,
               std::uint32_t count, std::uint32_t out_stride) const override;

  PngColorTransform::State& state() const { return state_; }

 private:
  // Its lock serialises transform creation from the shared profile.
  mutable PngColorTransform::State state_;
};

// Null when the file declares sRGB, BT.709/sRGB cICP in full range, or
// nothing. Throws a sentence when the file cannot be read or changes.
std::shared_ptr<const PngDeviceColour> read_png_device_colour(const std::string& path);

// The read generation of the file at path (opened for reading); throws the
// read-generation error when it cannot be opened or identified.
std::string png_source_generation(const std::string& path);

}  // namespace dtf
