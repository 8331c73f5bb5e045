#include "imaging/colour/icc_converter.h"

#include <lcms2.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/foundation/logger.h"

namespace dtf {
namespace {

constexpr std::uintmax_t kProfileSizeCap = 33554432;  // 32 MiB

bool load_file_bytes_utf8_path(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (path.empty()) {
    error = "path is empty";
    return false;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "file does not exist or is not a regular file";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot determine file size: " + ec.message();
    return false;
  }
  if (size == 0) {
    error = "profile file is empty";
    return false;
  }
  if (size > kProfileSizeCap) {
    error = "profile file exceeds size cap (" + std::to_string(size) + " bytes > " + std::to_string(kProfileSizeCap) + ")";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open file";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    bytes.clear();
    error = "cannot read complete profile file";
    return false;
  }
  return true;
}

bool multi_ink_space(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSig5colorData: case cmsSig6colorData: case cmsSig7colorData: case cmsSig8colorData:
    case cmsSig9colorData: case cmsSig10colorData: case cmsSig11colorData: case cmsSig12colorData:
    case cmsSigMCH5Data: case cmsSigMCH6Data: case cmsSigMCH7Data: case cmsSigMCH8Data:
    case cmsSigMCH9Data: case cmsSigMCHAData: case cmsSigMCHBData: case cmsSigMCHCData:
      return true;
    default:
      return false;
  }
}

std::string space_name(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigCmykData: return "CMYK";
    case cmsSigGrayData: return "Gray";
    case cmsSigLabData: return "Lab";
    case cmsSigRgbData: return "RGB";
    case cmsSigXYZData: return "XYZ";
    default: break;
  }
  std::string name;
  const auto v = static_cast<std::uint32_t>(space);
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((v >> shift) & 0xFF);
    name += std::isprint(c) ? static_cast<char>(c) : '?';
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "unknown" : name;
}

std::string letters_and_digits_lower(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  }
  return out;
}

bool proven_base_channel(int channel, const std::string& name) {
  const std::string n = letters_and_digits_lower(name);
  auto has = [&](const char* word) { return n.find(word) != std::string::npos; };
  switch (channel) {
    case 0: return n == "c" || has("cyan");
    case 1: return n == "m" || has("magenta");
    case 2: return n == "y" || has("yellow");
    default: return n == "k" || has("black") || has("key");
  }
}

bool read_output_profile_info(cmsHPROFILE profile, IccOutputProfileInfo& info, std::string& error) {
  info = IccOutputProfileInfo{};
  const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
  const auto channels = static_cast<std::uint32_t>(cmsChannelsOf(space));
  const bool cmyk = space == cmsSigCmykData && channels == 4;
  if (!cmyk && !(multi_ink_space(space) && channels >= 5 && channels <= 12)) {
    error = "Printer output ICC must use CMYK or CMYK with additional color channels; profile color space is " +
            space_name(space) + " (" + std::to_string(channels) + " channels).";
    return false;
  }
  info.channel_count = channels;
  info.is_four_channel_cmyk_output = cmyk && cmsGetDeviceClass(profile) == cmsSigOutputClass;
  static const char* const kDefaults[4] = {"C", "M", "Y", "K"};
  std::vector<bool> named(channels, false);
  for (std::uint32_t i = 0; i < channels; ++i) {
    info.colorant_names.push_back(i < 4 ? kDefaults[i] : "Profile channel " + std::to_string(i + 1));
  }
  const void* tag = cmsIsTag(profile, cmsSigColorantTableOutTag) ? cmsReadTag(profile, cmsSigColorantTableOutTag)
                                                                  : cmsReadTag(profile, cmsSigColorantTableTag);
  if (tag != nullptr) {
    auto* list = static_cast<cmsNAMEDCOLORLIST*>(const_cast<void*>(tag));
    const auto count = static_cast<std::uint32_t>(cmsNamedColorCount(list));
    for (std::uint32_t i = 0; i < count && i < channels; ++i) {
      char name[256] = {};
      if (cmsNamedColorInfo(list, i, name, nullptr, nullptr, nullptr, nullptr) && name[0] != '\0') {
        info.colorant_names[i] = name;
        info.has_profile_colorants = true;
        named[i] = true;
      }
    }
  }
  if (!cmyk) {
    for (int c = 0; c < 4; ++c) {
      if (!named[static_cast<std::size_t>(c)] || !proven_base_channel(c, info.colorant_names[static_cast<std::size_t>(c)])) {
        error = "Printer output ICC with additional channels must explicitly identify its first four colorants as C, M, "
                "Y, and K; channel " + std::to_string(c + 1) + " is not a proven CMYK base channel.";
        info = IccOutputProfileInfo{};
        return false;
      }
    }
  }
  return true;
}

const char* intent_name(IccIntent intent) {
  switch (intent) {
    case 0: return "Perceptual";
    case 1: return "Relative Colorimetric";
    case 2: return "Saturation";
    case 3: return "Absolute Colorimetric";
    default: return "Unknown";
  }
}

const char* mode_kind(IccConvertMode mode) {
  switch (mode) {
    case IccConvertMode::rgb_to_output: return "RGB";
    case IccConvertMode::cmyk_to_output: return "CMYK";
    default: return "output CMYK";
  }
}

bool fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// "Cannot open ...: path", followed by the reader's reason when it gave one.
std::string open_failure(const std::string& what, const std::string& path, const std::string& reason) {
  return "Cannot open " + what + ": " + path + (reason.empty() ? "" : ": " + reason);
}

// A profile file read whole and opened from memory in `context` (the
// default context when null); the bytes are kept by the caller.
cmsHPROFILE read_profile(cmsContext context, const std::string& path, const std::string& what,
                         std::vector<std::uint8_t>& bytes, std::string* error) {
  std::string reason;
  if (!load_file_bytes_utf8_path(path, bytes, reason)) {
    fail(error, open_failure(what, path, reason));
    return nullptr;
  }
  cmsHPROFILE profile = cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!profile) fail(error, "Cannot open " + what + ": " + path);
  return profile;
}

constexpr std::size_t kMaxErrorText = 320;

}  // namespace

struct IccConverter::ContextRecord {
  // Built on first use from the main transform's profiles.
  cmsHTRANSFORM rgb16_transform = nullptr;
  // The PNG transform is valid for this model object and this source depth
  // only; holding the model keeps the object it was built for alive.
  std::shared_ptr<const PngDeviceColour> png_colour;
  cmsHTRANSFORM png_transform = nullptr;
  bool png_16bit = false;
  cmsUInt32Number intent = 0;
  cmsUInt32Number flags = 0;
  cmsUInt32Number error_code = 0;
  std::string error_text;
};

IccConverter::IccConverter() : record_(std::make_unique<ContextRecord>()) {
  context_ = cmsCreateContext(nullptr, record_.get());
  if (!context_) return;
  // Errors of the converter's own context are kept for the transform
  // creation message; nothing is logged.
  cmsSetLogErrorHandlerTHR(context_, [](cmsContext context, cmsUInt32Number code, const char* text) {
    auto* record = static_cast<ContextRecord*>(cmsGetContextUserData(context));
    if (!record) return;
    record->error_code = code;
    std::string clean = text ? text : "";
    for (char& c : clean) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    if (clean.size() > kMaxErrorText) clean.resize(kMaxErrorText);
    record->error_text = std::move(clean);
  });
}

IccConverter::~IccConverter() {
  cleanup();
  if (context_) cmsDeleteContext(context_);
}

void IccConverter::cleanup() {
  ContextRecord& r = *record_;
  if (r.png_transform) cmsDeleteTransform(r.png_transform);
  r.png_transform = nullptr;
  r.png_colour.reset();
  if (r.rgb16_transform) cmsDeleteTransform(r.rgb16_transform);
  r.rgb16_transform = nullptr;
  if (transform_) cmsDeleteTransform(transform_);
  transform_ = nullptr;
  if (input_profile_) cmsCloseProfile(input_profile_);
  input_profile_ = nullptr;
  if (output_profile_) cmsCloseProfile(output_profile_);
  output_profile_ = nullptr;
  input_bytes_.clear();
  output_bytes_.clear();
  channel_count_ = 4;
  colorant_names_.clear();
}

bool IccConverter::init_common(cmsHPROFILE input, cmsHPROFILE output, IccConvertMode mode,
                               cmsUInt32Number input_format, cmsUInt32Number output_format,
                               const IccSettings& settings, std::string* error) {
  auto close_both = [&] {
    if (input) cmsCloseProfile(input);
    if (output) cmsCloseProfile(output);
  };
  if (!input || !output) {
    close_both();
    return fail(error, "Invalid profile");
  }
  std::uint32_t channels = 3;
  IccOutputProfileInfo info;
  if (mode != IccConvertMode::output_cmyk_to_srgb) {
    std::string reason;
    if (!read_output_profile_info(output, info, reason)) {
      close_both();
      return fail(error, reason);
    }
    channels = info.channel_count;
    if (output_format == 0) output_format = pipeline_output_lcms_format(channels);
    if (output_format == 0) {
      close_both();
      return fail(error, "Output profile channel count is not supported: " + std::to_string(channels));
    }
  }
  if (!context_) {
    close_both();
    return fail(error, "LittleCMS context could not be initialized");
  }
  ContextRecord& r = *record_;
  r.error_code = 0;
  r.error_text.clear();
  r.intent = settings.intent;
  r.flags = settings.use_bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
  cmsHTRANSFORM transform =
      cmsCreateTransformTHR(context_, input, input_format, output, output_format, r.intent, r.flags);
  if (!transform) {
    close_both();
    std::string message = std::string("Cannot create ") + mode_kind(mode) + "->" + std::to_string(channels) +
                          "-channel ICC transform (intent " + intent_name(settings.intent) +
                          ", black point compensation " + (settings.use_bpc ? "on)" : "off)");
    if (r.error_code != 0 || !r.error_text.empty()) {
      message += ". LittleCMS";
      if (r.error_code != 0) message += " error " + std::to_string(r.error_code);
      if (!r.error_text.empty()) message += ": " + r.error_text;
    }
    return fail(error, message);
  }
  input_profile_ = input;
  output_profile_ = output;
  transform_ = transform;
  mode_ = mode;
  channel_count_ = channels;
  colorant_names_ = std::move(info.colorant_names);
  return true;
}

bool IccConverter::init_rgb_to_cmyk(const IccSettings& settings, std::string* error) {
  cleanup();
  if (!context_) return fail(error, "LittleCMS context could not be initialized");
  std::vector<std::uint8_t> input_bytes, output_bytes;
  cmsHPROFILE input = nullptr;
  if (!settings.input_rgb_profile.empty()) {
    input = read_profile(context_, settings.input_rgb_profile, "input RGB profile", input_bytes, error);
    if (!input) return false;
  } else {
    input = cmsCreate_sRGBProfileTHR(context_);
  }
  std::string reason;
  if (!load_file_bytes_utf8_path(settings.output_profile, output_bytes, reason)) {
    if (input) cmsCloseProfile(input);
    return fail(error, open_failure("output profile", settings.output_profile, reason));
  }
  if (input && cmsGetColorSpace(input) != cmsSigRgbData) {
    cmsCloseProfile(input);
    return fail(error, "Selected input RGB profile is not an RGB ICC profile: " + settings.input_rgb_profile);
  }
  cmsHPROFILE output =
      cmsOpenProfileFromMemTHR(context_, output_bytes.data(), static_cast<cmsUInt32Number>(output_bytes.size()));
  if (!output) {
    if (input) cmsCloseProfile(input);
    return fail(error, "Cannot open output profile: " + settings.output_profile);
  }
  if (!init_common(input, output, IccConvertMode::rgb_to_output, TYPE_RGB_8, 0, settings, error)) return false;
  input_bytes_ = std::move(input_bytes);
  output_bytes_ = std::move(output_bytes);
  Logger::instance().log(LogLevel::INFO, "IccConverter: RGB->output [",
                         settings.input_rgb_profile.empty() ? std::string("sRGB") : settings.input_rgb_profile,
                         " -> ", settings.output_profile, ", ", channel_count_, " channels]");
  return true;
}

bool IccConverter::init_cmyk_to_cmyk(const IccSettings& settings, std::string* error) {
  cleanup();
  if (!context_) return fail(error, "LittleCMS context could not be initialized");
  if (settings.input_cmyk_profile.empty()) return fail(error, "Input CMYK profile not specified");
  std::vector<std::uint8_t> input_bytes, output_bytes;
  cmsHPROFILE input = read_profile(context_, settings.input_cmyk_profile, "input CMYK profile", input_bytes, error);
  if (!input) return false;
  if (cmsGetColorSpace(input) != cmsSigCmykData) {
    cmsCloseProfile(input);
    return fail(error, "Input profile is not CMYK: " + settings.input_cmyk_profile);
  }
  cmsHPROFILE output = read_profile(context_, settings.output_profile, "output profile", output_bytes, error);
  if (!output) {
    cmsCloseProfile(input);
    return false;
  }
  if (!init_common(input, output, IccConvertMode::cmyk_to_output, TYPE_CMYK_8, 0, settings, error)) return false;
  input_bytes_ = std::move(input_bytes);
  output_bytes_ = std::move(output_bytes);
  Logger::instance().log(LogLevel::INFO, "IccConverter: CMYK->output [", settings.input_cmyk_profile, " -> ",
                         settings.output_profile, ", ", channel_count_, " channels]");
  return true;
}

bool IccConverter::init_output_cmyk_to_srgb(const IccSettings& settings, std::string* error) {
  cleanup();
  if (!context_) return fail(error, "LittleCMS context could not be initialized");
  if (settings.output_profile.empty()) return fail(error, "Output CMYK profile not specified");
  std::vector<std::uint8_t> bytes;
  cmsHPROFILE cmyk = read_profile(context_, settings.output_profile, "output CMYK profile", bytes, error);
  if (!cmyk) return false;
  if (cmsGetColorSpace(cmyk) != cmsSigCmykData) {
    cmsCloseProfile(cmyk);
    return fail(error, "PNG export requires a four-channel CMYK output profile: " + settings.output_profile);
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context_);
  if (!srgb) {
    cmsCloseProfile(cmyk);
    return fail(error, "Cannot create the sRGB export profile");
  }
  if (!init_common(cmyk, srgb, IccConvertMode::output_cmyk_to_srgb, TYPE_CMYK_8, TYPE_RGB_8, settings, error)) {
    return false;
  }
  output_bytes_ = std::move(bytes);
  Logger::instance().log(LogLevel::INFO, "IccConverter: output CMYK->sRGB [", settings.output_profile, " -> sRGB]");
  return true;
}

bool IccConverter::run(const void* in, void* out, std::uint32_t count) const {
  if (!transform_ || count == 0 || !in || !out) return false;
  cmsDoTransform(transform_, in, out, count);
  return true;
}

bool IccConverter::convert_rgb_to_output(const std::uint8_t* rgb, std::uint8_t* out, std::uint32_t count) const {
  return run(rgb, out, count);
}

bool IccConverter::convert_cmyk_to_output(const std::uint8_t* cmyk, std::uint8_t* out, std::uint32_t count) const {
  return run(cmyk, out, count);
}

bool IccConverter::convert_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::uint32_t count) const {
  return channel_count_ == 4 && mode_ != IccConvertMode::output_cmyk_to_srgb && run(rgb, cmyk, count);
}

bool IccConverter::convert_cmyk_to_cmyk(const std::uint8_t* cmyk, std::uint8_t* out, std::uint32_t count) const {
  return channel_count_ == 4 && mode_ != IccConvertMode::output_cmyk_to_srgb && run(cmyk, out, count);
}

bool IccConverter::convert_output_cmyk_to_srgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t count) const {
  return mode_ == IccConvertMode::output_cmyk_to_srgb && channel_count_ == 3 && run(cmyk, rgb, count);
}

bool IccConverter::convert_rgb16_to_output(const std::uint16_t* rgb, std::uint8_t* out, std::uint32_t count) const {
  if (!transform_ || mode_ != IccConvertMode::rgb_to_output || count == 0 || !rgb || !out) return false;
  ContextRecord& r = *record_;
  if (!r.rgb16_transform) {
    r.rgb16_transform = cmsCreateTransformTHR(context_, input_profile_, TYPE_RGB_16, output_profile_,
                                              cmsGetTransformOutputFormat(transform_), r.intent, r.flags);
    if (!r.rgb16_transform) return false;
  }
  cmsDoTransform(r.rgb16_transform, rgb, out, count);
  return true;
}

bool IccConverter::convert_png_to_output(const std::shared_ptr<const PngDeviceColour>& colour, const std::uint8_t* rgb8,
                                         const std::uint16_t* rgb16, std::uint8_t* out, std::uint32_t count) const {
  if (!transform_ || mode_ != IccConvertMode::rgb_to_output || count == 0 || !out || !rgb8 || !colour) return false;
  ContextRecord& r = *record_;
  const bool wide = rgb16 != nullptr;
  if (!r.png_transform || r.png_colour != colour || r.png_16bit != wide) {
    if (r.png_transform) cmsDeleteTransform(r.png_transform);
    r.png_transform = nullptr;
    r.png_colour.reset();
    r.png_transform = colour->create_transform(context_, output_profile_, cmsGetTransformOutputFormat(transform_),
                                               r.intent, r.flags, wide);
    if (!r.png_transform) return false;
    r.png_colour = colour;
    r.png_16bit = wide;
  }
  colour->convert(r.png_transform, rgb8, rgb16, out, count, channel_count_);
  return true;
}

std::string IccConverter::description() const {
  if (!transform_) return "not initialized";
  if (mode_ == IccConvertMode::output_cmyk_to_srgb) return "output CMYK->sRGB";
  return std::string(mode_ == IccConvertMode::rgb_to_output ? "RGB->output " : "CMYK->output ") +
         std::to_string(channel_count_) + "ch";
}

bool IccConverter::inspect_output_profile(const std::string& path, IccOutputProfileInfo& info, std::string* error) {
  info = IccOutputProfileInfo{};
  std::vector<std::uint8_t> bytes;
  cmsHPROFILE profile = read_profile(nullptr, path, "output profile", bytes, error);
  if (!profile) return false;
  std::string reason;
  const bool ok = read_output_profile_info(profile, info, reason);
  cmsCloseProfile(profile);
  return ok || fail(error, reason);
}

bool IccConverter::detect_output_profile_total_area_coverage(const std::string& path, double& tac,
                                                             std::string* error) {
  tac = 0.0;
  std::vector<std::uint8_t> bytes;
  cmsHPROFILE profile = read_profile(nullptr, path, "output profile", bytes, error);
  if (!profile) return false;
  if (cmsGetDeviceClass(profile) != cmsSigOutputClass) {
    cmsCloseProfile(profile);
    return fail(error, "Profile is not an output profile: " + path);
  }
  const double estimate = cmsDetectTAC(profile);
  cmsCloseProfile(profile);
  if (!std::isfinite(estimate) || !(estimate > 0.0)) return fail(error, "Profile TAC is unavailable: " + path);
  tac = estimate;
  return true;
}

void IccConverter::fallback_rgb_to_cmyk(const std::uint8_t* rgb, std::uint8_t* cmyk, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i, rgb += 3, cmyk += 4) {
    const std::uint32_t m = std::max({rgb[0], rgb[1], rgb[2]});
    cmyk[3] = static_cast<std::uint8_t>(255 - m);
    for (int c = 0; c < 3; ++c) {
      // (m - X) / m of full ink, rounded to nearest.
      const std::uint32_t v = m == 0 ? 0 : ((m - rgb[c]) * 255u + m / 2) / m;
      cmyk[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
    }
  }
}

cmsUInt32Number IccConverter::pipeline_output_lcms_format(std::uint32_t channels) {
  switch (channels) {
    case 4: return TYPE_CMYK_8;
    case 5: return TYPE_CMYK5_8;
    case 6: return TYPE_CMYK6_8;
    case 7: return TYPE_CMYK7_8;
    case 8: return TYPE_CMYK8_8;
    case 9: return TYPE_CMYK9_8;
    case 10: return TYPE_CMYK10_8;
    case 11: return TYPE_CMYK11_8;
    case 12: return TYPE_CMYK12_8;
    default: return 0;
  }
}

cmsUInt32Number IccConverter::pipeline_cmyk_lcms_format() { return TYPE_CMYK_8; }

}  // namespace dtf
