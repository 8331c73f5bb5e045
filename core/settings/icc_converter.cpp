#include "core/settings/icc_converter.h"

#include <lcms2.h>

#include <cctype>
#include <filesystem>
#include <fstream>

namespace dtf {
namespace {

constexpr std::uintmax_t kProfileSizeCap = 33554432;  // 32 MiB

bool load_file_bytes_utf8_path(const std::string& path, std::vector<char>& bytes, std::string& error) {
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
  in.read(bytes.data(), static_cast<std::streamsize>(size));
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

}  // namespace

bool IccConverter::inspect_output_profile(const std::string& path, IccOutputProfileInfo& info, std::string* error) {
  info = IccOutputProfileInfo{};
  std::vector<char> bytes;
  std::string reason;
  if (!load_file_bytes_utf8_path(path, bytes, reason)) {
    if (error != nullptr) *error = "Cannot open output profile: " + path + (reason.empty() ? "" : ": " + reason);
    return false;
  }
  cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (profile == nullptr) {
    if (error != nullptr) *error = "Cannot open output profile: " + path;
    return false;
  }
  const bool ok = read_output_profile_info(profile, info, reason);
  cmsCloseProfile(profile);
  if (!ok && error != nullptr) *error = reason;
  return ok;
}

}  // namespace dtf
