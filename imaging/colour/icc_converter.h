#pragma once

// Colour conversion through Little CMS: rows of source pixels into the ink
// channels of the printer's output profile (4 to 12 channels, 8 bits each,
// interleaved), or output CMYK back to sRGB. One converter holds one
// transform; it has its own Little CMS context, so converters on different
// threads never share state, and one converter serves one thread at a time
// (its conversions build and cache the 16-bit and PNG transforms).
//
// Every failing operation returns false with one sentence in the optional
// error text; nothing is thrown.

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/colour/png_device_colour.h"
#include "settings/colour/icc_settings.h"

namespace dtf {

enum class IccConvertMode : std::uint32_t { rgb_to_output = 0, cmyk_to_output = 1, output_cmyk_to_srgb = 2 };

// What an output (printer) ICC profile says about its device channels.
struct IccOutputProfileInfo {
  std::uint32_t channel_count = 0;  // 4 to 12; 0 after a failed inspection
  // One per channel: the profile's colorant name where it gives one, else
  // "C", "M", "Y", "K" and "Profile channel <n>".
  std::vector<std::string> colorant_names;
  bool has_profile_colorants = false;
  bool is_four_channel_cmyk_output = false;
};

class IccConverter {
 public:
  IccConverter();
  ~IccConverter();
  IccConverter(const IccConverter&) = delete;
  IccConverter& operator=(const IccConverter&) = delete;

  // RGB (the input RGB profile, or sRGB when none is set) to the output
  // profile's channels.
  bool init_rgb_to_cmyk(const IccSettings& settings, std::string* error = nullptr);
  // The input CMYK profile to the output profile's channels.
  bool init_cmyk_to_cmyk(const IccSettings& settings, std::string* error = nullptr);
  // A four-channel output profile's CMYK to sRGB, for PNG export.
  bool init_output_cmyk_to_srgb(const IccSettings& settings, std::string* error = nullptr);

  // Source and destination hold `count` pixels; false (nothing written)
  // without a matching transform or with a count of 0.
  bool convert_rgb_to_output(const std::uint8_t* rgb, std::uint8_t* out, std::uint32_t count) const;
  // 3 host-order 16-bit words a pixel.
  bool convert_rgb16_to_output(const std::uint16_t* rgb, std::uint8_t* out, std::uint32_t count) const;
  // PNG samples in the PNG's own colour: rgb16, when given, is used instead
  // of rgb8.
  bool convert_png_to_output(const std::shared_ptr<const PngDeviceColour>& colour, const std::uint8_t* rgb8,
                             const std::uint16_t* rgb16, std::uint8_t* out, std::uint32_t count) const;
  bool convert_cmyk_to_output(const std::uint8_t* cmyk, std::uint8_t* out, std::uint32_t count) const;
  // Only for a four-channel output.
  bool convert_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::uint32_t count) const;
  bool convert_cmyk_to_cmyk(const std::uint8_t* cmyk, std::uint8_t* out, std::uint32_t count) const;
  bool convert_output_cmyk_to_srgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t count) const;

  std::string description() const;
  IccConvertMode mode() const { return mode_; }
  std::uint32_t output_channel_count() const { return channel_count_; }
  const std::vector<std::string>& output_colorant_names() const { return colorant_names_; }

  // Whether the profile at `path` can drive the printer: CMYK, or CMYK with
  // additional channels whose first four colorants are named C, M, Y and K.
  static bool inspect_output_profile(const std::string& path, IccOutputProfileInfo& info, std::string* error);
  // Little CMS's estimate of the output profile's total area coverage, in
  // percent.
  static bool detect_output_profile_total_area_coverage(const std::string& path, double& tac, std::string* error);
  // The fixed formula used where no profile applies: K from the brightest
  // component, C, M, Y relative to it. 4 bytes a pixel out.
  static void fallback_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::uint32_t count);
  // TYPE_CMYK_8 for 4 channels, TYPE_CMYK5_8 .. TYPE_CMYK12_8 for 5 to 12;
  // 0 for any other count.
  static cmsUInt32Number pipeline_output_lcms_format(std::uint32_t channels);
  static cmsUInt32Number pipeline_cmyk_lcms_format();

  // Releases transforms, profiles and buffers; the mode is kept.
  void cleanup();

 private:
  struct ContextRecord;

  bool init_common(cmsHPROFILE input, cmsHPROFILE output, IccConvertMode mode, cmsUInt32Number input_format,
                   cmsUInt32Number output_format, const IccSettings& settings, std::string* error);
  bool run(const void* in, void* out, std::uint32_t count) const;

  std::unique_ptr<ContextRecord> record_;  // the context's user data, alive as long as it
  cmsContext context_ = nullptr;
  cmsHPROFILE input_profile_ = nullptr;
  cmsHPROFILE output_profile_ = nullptr;
  cmsHTRANSFORM transform_ = nullptr;
  IccConvertMode mode_ = IccConvertMode::rgb_to_output;
  std::vector<std::uint8_t> input_bytes_;
  std::vector<std::uint8_t> output_bytes_;
  std::uint32_t channel_count_ = 4;
  std::vector<std::string> colorant_names_;
};

}  // namespace dtf
