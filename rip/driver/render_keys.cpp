#include "rip/driver/render_keys.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/foundation/source_identity.h"
#include "rip/compositor/compositor_config.h"
#include "rip/engine/mask_file.h"
#include "rip/engine/rip_engine.h"

namespace dtf {
namespace render_keys_detail {
namespace {

constexpr std::size_t kProfileReadBlock = 65536;

template <typename Integer>
void append_decimal(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  out.append(digits, result.ptr);
}

void append_key(std::string& out, std::string_view key) {
  out.append(key);
  out.push_back('=');
}

}  // namespace

void DualHash::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t a = a_;
  std::uint64_t b = b_;
  for (std::size_t i = 0; i < size; ++i) {
    a = (a ^ bytes[i]) * 0x100000001B3ull;
    b = (b ^ bytes[i]) * 0xC2B2AE3D27D4EB4Full;
    b ^= b >> 29;
  }
  a_ = a;
  b_ = b;
}

std::string DualHash::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[15 - i] = kDigits[(a_ >> (4 * i)) & 0xF];
    text[31 - i] = kDigits[(b_ >> (4 * i)) & 0xF];
  }
  return text;
}

void append_text(std::string& out, std::string_view key, std::string_view text) {
  // The length in front keeps a "|" or ":" inside the text from being read
  // as the end of the field.
  append_key(out, key);
  append_decimal(out, text.size());
  out.push_back(':');
  out.append(text);
  out.push_back('|');
}

void append_unsigned(std::string& out, std::string_view key, std::uint64_t value) {
  append_key(out, key);
  append_decimal(out, value);
  out.push_back('|');
}

void append_signed(std::string& out, std::string_view key, std::int64_t value) {
  // Sign-extended to 64 bits and written unsigned: -1 is 2^64 - 1.
  append_unsigned(out, key, static_cast<std::uint64_t>(value));
}

void append_bool(std::string& out, std::string_view key, bool value) {
  append_key(out, key);
  out.push_back(value ? '1' : '0');
  out.push_back('|');
}

void append_float_bits(std::string& out, std::string_view key, float value) {
  // The exact bit pattern: equal text means equal float, including -0 and
  // the payload of a NaN.
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  static constexpr char kDigits[] = "0123456789abcdef";
  append_key(out, key);
  out.append("0x");
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kDigits[(bits >> shift) & 0xF]);
  out.push_back('|');
}

void append_real(std::string& out, std::string_view key, double value) {
  // Seventeen significant digits in general notation round-trip every
  // double; to_chars is independent of the process locale.
  char digits[40];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 17);
  append_key(out, key);
  out.append(digits, result.ptr);
  out.push_back('|');
}

void append_assignments(std::string& out, std::string_view name, const std::vector<OutputChannelAssignment>& list) {
  out.append(name);
  out.append("_count=");
  append_decimal(out, list.size());
  out.push_back('|');
  for (std::size_t i = 0; i < list.size(); ++i) {
    out.append(name);
    out.push_back('[');
    append_decimal(out, i);
    out.append("]=");
    out.append(output_channel_assignment_to_string(list[i]));
    out.push_back('|');
  }
}

std::string normalize_source_path(const std::string& path) {
  try {
    return normalize_path_utf8(path);
  } catch (...) {
    return path;
  }
}

std::string source_file_identity(const std::string& path) {
  try {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "unavailable";
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return "unavailable";
    const auto since_1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    std::string signature;
    if (!compute_fast_content_signature_for_path(path, signature, nullptr)) signature = "unavailable";
    std::string identity;
    append_decimal(identity, size);
    identity.push_back(':');
    append_decimal(identity, std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count());
    identity.push_back(':');
    identity.append(signature);
    return identity;
  } catch (...) {
    return "unavailable";
  }
}

std::string full_file_identity(const std::string& path) {
  if (path.empty()) return "builtin";
  const std::string normalized = normalize_source_path(path);
  std::ifstream in(normalized, std::ios::binary);
  if (!in) throw std::runtime_error("Final DropMap context: cannot open ICC profile: " + normalized);
  DualHash hash;
  std::uint64_t bytes = 0;
  std::vector<char> block(kProfileReadBlock);
  for (;;) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::uint64_t>(in.gcount());
    if (in.bad()) throw std::runtime_error("Final DropMap context: cannot read ICC profile: " + normalized);
    if (got == 0) break;
    if (bytes > std::numeric_limits<std::uint64_t>::max() - got) {
      throw std::length_error("Final DropMap context: ICC profile size overflow");
    }
    hash.update(block.data(), static_cast<std::size_t>(got));
    bytes += got;
  }
  std::string identity = normalized;
  identity.push_back('#');
  append_decimal(identity, bytes);
  identity.push_back('#');
  identity.append(hash.hex());
  return identity;
}

std::string make_structural_render_key(const PlacedItem& item, const std::string& source_identity) {
  std::string key = "final-dropmap-structural-key-v3|";
  append_text(key, "path", normalize_source_path(item.source_path));
  append_text(key, "file", source_identity);
  append_unsigned(key, "page", static_cast<std::uint32_t>(item.page_index));
  append_bool(key, "skip_alpha_optimization", item.preserve_source_alpha);
  key.append("crop=");
  append_decimal(key, item.crop.x);
  key.push_back(',');
  append_decimal(key, item.crop.y);
  key.push_back(',');
  append_decimal(key, item.crop.width);
  key.push_back(',');
  append_decimal(key, item.crop.height);
  key.push_back('|');
  append_bool(key, "rotated", item.rotated);
  append_real(key, "rotation_degrees", item.rotation_degrees);
  append_real(key, "final_w", item.width_in);
  append_real(key, "final_h", item.height_in);
  append_real(key, "source_print_w", item.source_width_in);
  append_real(key, "source_print_h", item.source_height_in);
  return key;
}

std::string render_context_text(const DeviceSpec& device, const PrintMode& mode, const CompositorConfig& compositor,
                                const IccSettings& icc, const RipConfig& rip, const MaskParams& masks,
                                std::uint64_t mask_content_checksum) {
  if (rip.src_dpi == 0 || rip.x_dpi == 0 || rip.y_dpi == 0 || rip.n_channels == 0 || compositor.source_dpi == 0 ||
      compositor.channels == 0 || rip.channel_inks.empty() || mask_content_checksum == 0 ||
      (rip.n_channels > 0 && rip.linear_lut.size() < static_cast<std::size_t>(rip.n_channels))) {
    throw std::invalid_argument("Final DropMap context: incomplete resolved rendering configuration");
  }
  const auto profile = [&icc](const std::string& path) {
    return icc.enabled ? full_file_identity(path) : std::string("disabled");
  };

  std::string text = "final-dropmap-render-context-v1|";
  text.reserve(64 * 1024);
  append_text(text, "device_board", device_board_to_string(device.board));
  append_text(text, "print_head", print_head_to_string(device.head));
  append_text(text, "print_mode_id", mode.id);
  append_unsigned(text, "mode_x_dpi", mode.x_dpi);
  append_unsigned(text, "mode_y_dpi", mode.y_dpi);
  append_unsigned(text, "mode_passes", mode.passes);
  append_signed(text, "mode_bit_depth", mode.bit_depth);

  append_unsigned(text, "compositor_source_dpi", compositor.source_dpi);
  append_unsigned(text, "compositor_channels", compositor.channels);
  append_assignments(text, "output_slot", compositor_plane_assignments(compositor));
  append_signed(text, "white_generation_mode", static_cast<std::int32_t>(compositor.white_generation_mode));
  append_bool(text, "source_choke_enabled", compositor.source_choke_enabled);
  append_float_bits(text, "source_choke_amount", compositor.source_choke_amount);
  append_unsigned(text, "source_choke_strategy", static_cast<std::uint8_t>(compositor.source_choke_strategy));
  append_signed(text, "color_resampling", static_cast<std::int32_t>(compositor.color_resampling));
  append_bool(text, "color_linear_light", compositor.color_linear_light);
  append_signed(text, "white_resampling", static_cast<std::int32_t>(compositor.white_resampling));
  append_bool(text, "white_ink_limit", compositor.white_ink_limit);
  append_float_bits(text, "white_ink_start", compositor.white_ink_start);
  append_float_bits(text, "white_max", compositor.white_max);
  append_float_bits(text, "white_min", compositor.white_min);
  append_float_bits(text, "color_density_max", compositor.color_density_max);

  // Profiles enter by content: a profile edited in place changes the token.
  append_bool(text, "icc_enabled", icc.enabled);
  append_text(text, "icc_input_rgb", profile(icc.input_rgb_profile));
  append_text(text, "icc_input_cmyk", profile(icc.input_cmyk_profile));
  append_text(text, "icc_output", profile(icc.output_profile));
  append_unsigned(text, "icc_intent", icc.intent);
  append_bool(text, "icc_bpc", icc.use_bpc);
  append_unsigned(text, "icc_extra_count", icc.output_profile_extra_channel_map.size());
  for (std::size_t i = 0; i < icc.output_profile_extra_channel_map.size(); ++i) {
    append_text(text, "icc_extra[" + std::to_string(i) + "]", icc.output_profile_extra_channel_map[i]);
  }

  append_unsigned(text, "rip_source_dpi", rip.src_dpi);
  append_unsigned(text, "rip_x_dpi", rip.x_dpi);
  append_unsigned(text, "rip_y_dpi", rip.y_dpi);
  append_signed(text, "rip_channels", rip.n_channels);
  append_assignments(text, "rip_channel", rip.channel_inks);
  append_unsigned(text, "lut_channels", rip.linear_lut.size());
  for (std::size_t i = 0; i < rip.linear_lut.size(); ++i) {
    const std::string curve = "lut[" + std::to_string(i) + "]";
    append_unsigned(text, curve + "_size", rip.linear_lut[i].size());
    for (std::size_t j = 0; j < rip.linear_lut[i].size(); ++j) {
      append_float_bits(text, curve + "[" + std::to_string(j) + "]", rip.linear_lut[i][j]);
    }
  }
  append_unsigned(text, "mask_tile_w", masks.tile_w);
  append_unsigned(text, "mask_tile_h", masks.tile_h);
  append_unsigned(text, "mask_count", masks.n_masks);
  append_float_bits(text, "mask_sigma", masks.sigma);
  append_unsigned(text, "mask_version", masks.version);
  append_unsigned(text, "mask_content_crc64", mask_content_checksum);
  append_bool(text, "device_choke_enabled", rip.choke_enabled);
  append_float_bits(text, "device_choke_amount", rip.choke_amount_px_300);
  append_unsigned(text, "device_choke_strategy", static_cast<std::uint8_t>(rip.color_choke_strategy));
  append_unsigned(text, "white_choke_algorithm", static_cast<std::uint8_t>(rip.white_choke_algorithm));
  append_unsigned(text, "adaptive_min_width", rip.white_choke_min_width_dots);
  append_bool(text, "adaptive_light_protection", rip.adaptive_lightness_enabled);
  append_float_bits(text, "adaptive_light_threshold", rip.adaptive_lightness_threshold);
  append_signed(text, "rip_color_resampling", static_cast<std::int32_t>(rip.color_resampling));
  append_signed(text, "rip_white_resampling", static_cast<std::int32_t>(rip.white_resampling));
  append_unsigned(text, "screening_phase_policy", 1);
  append_unsigned(text, "phase_derivation_version", 1);
  return text;
}

}  // namespace render_keys_detail

std::string final_dropmap_structural_render_key(const PlacedItem& item) {
  using namespace render_keys_detail;
  return make_structural_render_key(item, source_file_identity(item.source_path));
}

std::string final_dropmap_render_context_token(const DeviceSpec& device, const PrintMode& mode,
                                               const CompositorConfig& compositor, const IccSettings& icc,
                                               const RipConfig& rip, const MaskParams& masks,
                                               std::uint64_t mask_content_checksum) {
  render_keys_detail::DualHash hash;
  hash.update(render_keys_detail::render_context_text(device, mode, compositor, icc, rip, masks, mask_content_checksum));
  return "fdm-render-context-v1:" + hash.hex();
}

}  // namespace dtf
