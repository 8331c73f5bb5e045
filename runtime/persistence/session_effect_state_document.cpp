#include "runtime/persistence/session_effect_state_document.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/foundation/base64.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;

constexpr double kFloatMax = 3.4028234663852886e38;

[[noreturn]] void refuse(const char* message) { throw std::runtime_error(message); }

json signed_value(std::int64_t value) { return json(value); }
json unsigned_value(std::uint64_t value) { return json(value); }
json number_value(float value) { return json(static_cast<double>(value)); }

float read_float(const json& in, const char* key) { return static_cast<float>(in.at(key).get<double>()); }

bool in(float value, double min, double max) {
  const double v = value;
  return v >= min && v <= max;  // NaN fails every bound
}

bool in(std::int64_t value, std::int64_t min, std::int64_t max) { return value >= min && value <= max; }
bool in(std::int32_t value, std::int64_t min, std::int64_t max) { return in(static_cast<std::int64_t>(value), min, max); }

// Run lengths as LEB128 varints of (length - 1) << 2 | instruction.
void put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

bool get_varint(const std::string& bytes, std::size_t& at, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= bytes.size()) return false;
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    const std::uint64_t part = byte & 0x7F;
    if (shift == 63 && part > 1) return false;
    value |= part << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

struct HintRun {
  std::uint64_t length = 0;
  std::uint8_t instruction = 0;
};

// Every run, checked for its byte form only; lengths and instructions are
// judged by the caller in the order the document's checks run.
std::vector<HintRun> hint_runs(const std::string& text) {
  std::string bytes;
  std::string reason;
  if (!base64_decode(text, bytes, reason)) refuse("Background hint mask has invalid byte data.");
  std::vector<HintRun> runs;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::uint64_t value = 0;
    if (!get_varint(bytes, at, value)) refuse("Background hint mask has invalid byte data.");
    runs.push_back({(value >> 2) + 1, static_cast<std::uint8_t>(value & 3)});
  }
  return runs;
}

const json& hint_template(bool legacy) {
  static const json current = [] {
    json out;
    to_json(out, ProductGuiSessionEffectState{}, false);
    return out;
  }();
  static const json old = [] {
    json out;
    to_json(out, ProductGuiSessionEffectState{}, true);
    return out;
  }();
  return legacy ? old : current;
}

void from_json_options(const json& in, BackgroundRemovalOptions& o, bool legacy) {
  o.enabled = in.at("enabled").get<bool>();
  o.method = in.at("method").get<std::int32_t>();
  o.alpha_mode = in.at("alpha_mode").get<std::int32_t>();
  o.min_edge_opacity = read_float(in, "min_edge_opacity");
  o.min_edge_alpha = in.at("min_edge_alpha").get<std::int32_t>();
  o.max_edge_transition_px = in.at("max_edge_transition_px").get<std::int32_t>();
  o.edge_choke_px = in.at("edge_choke_px").get<std::int32_t>();
  o.remove_interior_background_holes = in.at("remove_interior_background_holes").get<bool>();
  o.remove_tiny_specks = in.at("remove_tiny_specks").get<bool>();
  o.speck_size_threshold_px = in.at("speck_size_threshold_px").get<std::int32_t>();
  o.fill_tiny_holes = in.at("fill_tiny_holes").get<bool>();
  o.hole_size_threshold_px = in.at("hole_size_threshold_px").get<std::int32_t>();
  o.keep_largest_object_only = in.at("keep_largest_object_only").get<bool>();
  o.background_sample_mode = in.at("background_sample_mode").get<std::int32_t>();
  o.has_manual_background_color = in.at("has_manual_background_color").get<bool>();
  from_json(in.at("manual_background_color"), o.manual_background_color);
  o.tolerance = read_float(in, "tolerance");
  o.auto_tolerance = in.at("auto_tolerance").get<bool>();
  o.ai_threshold = read_float(in, "ai_threshold");
  o.ai_background_threshold = read_float(in, "ai_background_threshold");
  o.ai_foreground_threshold = read_float(in, "ai_foreground_threshold");
  o.ai_model_path = in.at("ai_model_path").get<std::string>();
  o.preferred_device = in.at("preferred_device").get<std::string>();
  o.preview_mask_overlay = in.at("preview_mask_overlay").get<bool>();
  o.checkerboard_preview = in.at("checkerboard_preview").get<bool>();
  o.debug_mode = in.at("debug_mode").get<bool>();
  o.hint_mask_width = in.at("hint_mask_width").get<std::uint32_t>();
  o.hint_mask_height = in.at("hint_mask_height").get<std::uint32_t>();
  if (legacy) o.hint_mask = in.at("hint_mask").get<std::vector<std::uint8_t>>();
}

ProductGuiSessionEffectState from_json_state(const json& in, bool legacy) {
  ProductGuiSessionEffectState state;
  from_json(in.at("image_processing"), state.image_processing);
  from_json_options(in.at("background_removal"), state.background_removal, legacy);
  state.background_hint_revision = in.at("background_hint_revision").get<std::uint64_t>();
  state.background_setting_enabled = in.at("background_setting_enabled").get<bool>();
  state.halftone_setting_enabled = in.at("halftone_setting_enabled").get<bool>();
  state.knockout_setting_enabled = in.at("knockout_setting_enabled").get<bool>();
  state.crop_setting_enabled = in.at("crop_setting_enabled").get<bool>();
  state.restore_review_reason = in.at("restore_review_reason").get<std::string>();
  return state;
}

void check_alpha_rule(const ImageProcessingSettings& s) {
  const bool ok = in(s.alpha_zero_threshold_pct, 0, 100) && in(s.alpha_max_threshold_pct, 0, 100) &&
                  in(s.alpha_shift_pct, 0, 100) && s.alpha_zero_threshold_pct <= s.alpha_max_threshold_pct &&
                  !(s.alpha_optimization_enabled && s.halftone_enabled);
  if (!ok) refuse("Invalid saved alpha optimization settings.");
}

void check_ranges(const ProductGuiSessionEffectState& state) {
  const ImageProcessingSettings& s = state.image_processing;
  const BackgroundRemovalOptions& o = state.background_removal;
  const bool ok =
      in(s.transparency_threshold_pct, 0, 100) && in(s.ai_upscale_below_dpi, 1, 1200) &&
      s.ai_upscale_timeout_seconds >= 1 && s.ai_upscale_timeout_seconds <= 3600 && s.ai_upscale_gpu_id >= -1 &&
      s.preview_background_color_rgb <= 0xFFFFFFu && in(s.post_upscale_alpha_cutoff_pct, 0, 100) &&
      in(s.halftone_cell_px, 2, 128) && in(s.halftone_angle_degrees, -180, 180) &&
      in(s.halftone_wave_amplitude_px, 0, 128) && in(s.halftone_wave_length_px, 200, 2000) &&
      s.knockout_color_rgb <= 0xFFFFFFu && in(s.knockout_tolerance_pct, 0, 100) &&
      in(s.knockout_softness_pct, 0, 100) && in(o.min_edge_opacity, 0.75, 1) && in(o.min_edge_alpha, 191, 255) &&
      in(o.max_edge_transition_px, 0, 8) && in(o.edge_choke_px, 0, 8) && in(o.speck_size_threshold_px, 0, 100000) &&
      in(o.hole_size_threshold_px, 0, 100000) && in(o.tolerance, 1, 120) && in(o.ai_threshold, 0.01, 0.99) &&
      in(o.ai_background_threshold, 0, 0.99) && in(o.ai_foreground_threshold, 0.01, 1) &&
      o.ai_background_threshold < o.ai_foreground_threshold;
  if (!ok) refuse("Saved effect value is outside its supported range; it was not substituted.");
}

void check_modes(const ProductGuiSessionEffectState& state) {
  const ImageProcessingSettings& s = state.image_processing;
  const BackgroundRemovalOptions& o = state.background_removal;
  const bool ok = in(static_cast<std::int64_t>(s.ai_upscale_device), 0, 2) &&
                  in(static_cast<std::int64_t>(s.preview_background_mode), 0, 1) &&
                  in(static_cast<std::int64_t>(s.halftone_pattern), 0, 13) && in(o.method, 0, 3) &&
                  in(o.alpha_mode, 0, 1) && in(o.background_sample_mode, 0, 3);
  if (!ok) refuse("Effect snapshot contains an unknown mode.");
}

// Versions 1 and 2 carry the mask as integers; version 3 as runs, which
// are expanded only once their total is known to match the dimensions.
void read_hint_mask(const json& state, BackgroundRemovalOptions& options, bool legacy) {
  const std::uint64_t expected = std::uint64_t{options.hint_mask_width} * options.hint_mask_height;
  const bool dimensions_agree = options.hint_mask_width == 0 ? options.hint_mask_height == 0 : options.hint_mask_height != 0;
  if (legacy) {
    if (!dimensions_agree || options.hint_mask.size() != expected) {
      refuse("Background hint mask dimensions do not match stored data.");
    }
  } else {
    const std::string& text = state.at("background_removal").at("hint_mask").get_ref<const std::string&>();
    if (!dimensions_agree) refuse("Background hint mask dimensions do not match stored data.");
    options.hint_mask = decode_background_hint_mask(text, expected);
  }
  for (std::uint8_t instruction : options.hint_mask) {
    if (instruction > kBackgroundHintRemove) refuse("Background hint mask contains an unknown instruction.");
  }
}

}  // namespace

std::string encode_background_hint_mask(const std::vector<std::uint8_t>& mask) {
  std::string bytes;
  std::size_t i = 0;
  while (i < mask.size()) {
    const std::uint8_t instruction = mask[i];
    if (instruction > 3) refuse("Background hint mask contains an unknown instruction.");
    std::size_t end = i + 1;
    while (end < mask.size() && mask[end] == instruction) ++end;
    put_varint(bytes, (static_cast<std::uint64_t>(end - i - 1) << 2) | instruction);
    i = end;
  }
  return base64_encode(bytes);
}

std::vector<std::uint8_t> decode_background_hint_mask(const std::string& text, std::uint64_t expected) {
  const std::vector<HintRun> runs = hint_runs(text);
  std::uint64_t total = 0;
  for (const HintRun& run : runs) {
    if (run.length > expected - std::min(total, expected)) refuse("Background hint mask dimensions do not match stored data.");
    total += run.length;
  }
  if (total != expected) refuse("Background hint mask dimensions do not match stored data.");
  if (expected > kMaxBackgroundHintMaskPixels) refuse("Background hint mask is too large to restore.");
  for (const HintRun& run : runs) {
    if (run.instruction > kBackgroundHintRemove) refuse("Background hint mask contains an unknown instruction.");
  }
  std::vector<std::uint8_t> mask;
  mask.reserve(static_cast<std::size_t>(expected));
  for (const HintRun& run : runs) mask.insert(mask.end(), static_cast<std::size_t>(run.length), run.instruction);
  return mask;
}

void to_json(json& out, const ImageProcessingSettings& s) {
  out = json::object();
  out["auto_crop_enabled"] = s.auto_crop_enabled;
  out["transparency_threshold_pct"] = number_value(s.transparency_threshold_pct);
  out["ai_upscale_enabled"] = s.ai_upscale_enabled;
  out["ai_upscale_below_dpi"] = number_value(s.ai_upscale_below_dpi);
  out["ai_upscale_preview_enabled"] = s.ai_upscale_preview_enabled;
  out["ai_upscale_pre_rip_enabled"] = s.ai_upscale_pre_rip_enabled;
  out["ai_upscale_timeout_seconds"] = unsigned_value(s.ai_upscale_timeout_seconds);
  out["ai_upscale_device"] = signed_value(static_cast<std::int32_t>(s.ai_upscale_device));
  out["ai_upscale_gpu_id"] = signed_value(s.ai_upscale_gpu_id);
  out["preview_background_mode"] = signed_value(static_cast<std::int32_t>(s.preview_background_mode));
  out["preview_background_color_rgb"] = unsigned_value(s.preview_background_color_rgb);
  out["post_upscale_alpha_cleanup_enabled"] = s.post_upscale_alpha_cleanup_enabled;
  out["post_upscale_alpha_cutoff_pct"] = number_value(s.post_upscale_alpha_cutoff_pct);
  out["halftone_enabled"] = s.halftone_enabled;
  out["alpha_optimization_enabled"] = s.alpha_optimization_enabled;
  out["alpha_zero_threshold_pct"] = number_value(s.alpha_zero_threshold_pct);
  out["alpha_max_threshold_pct"] = number_value(s.alpha_max_threshold_pct);
  out["alpha_shift_pct"] = number_value(s.alpha_shift_pct);
  out["halftone_pattern"] = signed_value(static_cast<std::int32_t>(s.halftone_pattern));
  out["halftone_cell_px"] = number_value(s.halftone_cell_px);
  out["halftone_angle_degrees"] = number_value(s.halftone_angle_degrees);
  out["halftone_from_center"] = s.halftone_from_center;
  out["halftone_wave_amplitude_px"] = number_value(s.halftone_wave_amplitude_px);
  out["halftone_wave_length_px"] = number_value(s.halftone_wave_length_px);
  out["halftone_wave_phase_degrees"] = number_value(s.halftone_wave_phase_degrees);
  out["color_knockout_enabled"] = s.color_knockout_enabled;
  out["knockout_color_rgb"] = unsigned_value(s.knockout_color_rgb);
  out["knockout_tolerance_pct"] = number_value(s.knockout_tolerance_pct);
  out["knockout_softness_pct"] = number_value(s.knockout_softness_pct);
}

void from_json(const json& in, ImageProcessingSettings& s) {
  s.auto_crop_enabled = in.at("auto_crop_enabled").get<bool>();
  s.transparency_threshold_pct = read_float(in, "transparency_threshold_pct");
  s.ai_upscale_enabled = in.at("ai_upscale_enabled").get<bool>();
  s.ai_upscale_below_dpi = read_float(in, "ai_upscale_below_dpi");
  s.ai_upscale_preview_enabled = in.at("ai_upscale_preview_enabled").get<bool>();
  s.ai_upscale_pre_rip_enabled = in.at("ai_upscale_pre_rip_enabled").get<bool>();
  s.ai_upscale_timeout_seconds = in.at("ai_upscale_timeout_seconds").get<std::uint32_t>();
  s.ai_upscale_device = static_cast<AiUpscaleDevice>(in.at("ai_upscale_device").get<std::int32_t>());
  s.ai_upscale_gpu_id = in.at("ai_upscale_gpu_id").get<std::int32_t>();
  s.preview_background_mode = static_cast<PreviewBackgroundMode>(in.at("preview_background_mode").get<std::int32_t>());
  s.preview_background_color_rgb = in.at("preview_background_color_rgb").get<std::uint32_t>();
  s.post_upscale_alpha_cleanup_enabled = in.at("post_upscale_alpha_cleanup_enabled").get<bool>();
  s.post_upscale_alpha_cutoff_pct = read_float(in, "post_upscale_alpha_cutoff_pct");
  s.halftone_enabled = in.at("halftone_enabled").get<bool>();
  s.alpha_optimization_enabled = in.at("alpha_optimization_enabled").get<bool>();
  s.alpha_zero_threshold_pct = read_float(in, "alpha_zero_threshold_pct");
  s.alpha_max_threshold_pct = read_float(in, "alpha_max_threshold_pct");
  s.alpha_shift_pct = read_float(in, "alpha_shift_pct");
  s.halftone_pattern = static_cast<HalftonePattern>(in.at("halftone_pattern").get<std::int32_t>());
  s.halftone_cell_px = read_float(in, "halftone_cell_px");
  s.halftone_angle_degrees = read_float(in, "halftone_angle_degrees");
  s.halftone_from_center = in.at("halftone_from_center").get<bool>();
  s.halftone_wave_amplitude_px = read_float(in, "halftone_wave_amplitude_px");
  s.halftone_wave_length_px = read_float(in, "halftone_wave_length_px");
  s.halftone_wave_phase_degrees = read_float(in, "halftone_wave_phase_degrees");
  s.color_knockout_enabled = in.at("color_knockout_enabled").get<bool>();
  s.knockout_color_rgb = in.at("knockout_color_rgb").get<std::uint32_t>();
  s.knockout_tolerance_pct = read_float(in, "knockout_tolerance_pct");
  s.knockout_softness_pct = read_float(in, "knockout_softness_pct");
}

void to_json(json& out, const RgbColor& color) {
  out = json::object();
  out["r"] = unsigned_value(color.r);
  out["g"] = unsigned_value(color.g);
  out["b"] = unsigned_value(color.b);
}

void from_json(const json& in, RgbColor& color) {
  color.r = static_cast<std::uint8_t>(in.at("r").get<std::uint32_t>());
  color.g = static_cast<std::uint8_t>(in.at("g").get<std::uint32_t>());
  color.b = static_cast<std::uint8_t>(in.at("b").get<std::uint32_t>());
}

void to_json(json& out, const BackgroundRemovalOptions& o, bool legacy_hint_mask) {
  out = json::object();
  out["enabled"] = o.enabled;
  out["method"] = signed_value(o.method);
  out["alpha_mode"] = signed_value(o.alpha_mode);
  out["min_edge_opacity"] = number_value(o.min_edge_opacity);
  out["min_edge_alpha"] = signed_value(o.min_edge_alpha);
  out["max_edge_transition_px"] = signed_value(o.max_edge_transition_px);
  out["edge_choke_px"] = signed_value(o.edge_choke_px);
  out["remove_interior_background_holes"] = o.remove_interior_background_holes;
  out["remove_tiny_specks"] = o.remove_tiny_specks;
  out["speck_size_threshold_px"] = signed_value(o.speck_size_threshold_px);
  out["fill_tiny_holes"] = o.fill_tiny_holes;
  out["hole_size_threshold_px"] = signed_value(o.hole_size_threshold_px);
  out["keep_largest_object_only"] = o.keep_largest_object_only;
  out["background_sample_mode"] = signed_value(o.background_sample_mode);
  out["has_manual_background_color"] = o.has_manual_background_color;
  to_json(out["manual_background_color"], o.manual_background_color);
  out["tolerance"] = number_value(o.tolerance);
  out["auto_tolerance"] = o.auto_tolerance;
  out["ai_threshold"] = number_value(o.ai_threshold);
  out["ai_background_threshold"] = number_value(o.ai_background_threshold);
  out["ai_foreground_threshold"] = number_value(o.ai_foreground_threshold);
  out["ai_model_path"] = o.ai_model_path;
  out["preferred_device"] = o.preferred_device;
  out["preview_mask_overlay"] = o.preview_mask_overlay;
  out["checkerboard_preview"] = o.checkerboard_preview;
  out["debug_mode"] = o.debug_mode;
  out["hint_mask_width"] = unsigned_value(o.hint_mask_width);
  out["hint_mask_height"] = unsigned_value(o.hint_mask_height);
  if (legacy_hint_mask) {
    json mask = json::array();
    for (std::uint8_t instruction : o.hint_mask) mask.push_back(unsigned_value(instruction));
    out["hint_mask"] = std::move(mask);
  } else {
    out["hint_mask"] = encode_background_hint_mask(o.hint_mask);
  }
}

void to_json(json& out, const ProductGuiSessionEffectState& state, bool legacy_hint_mask) {
  out = json::object();
  to_json(out["image_processing"], state.image_processing);
  to_json(out["background_removal"], state.background_removal, legacy_hint_mask);
  out["background_hint_revision"] = unsigned_value(state.background_hint_revision);
  out["background_setting_enabled"] = state.background_setting_enabled;
  out["halftone_setting_enabled"] = state.halftone_setting_enabled;
  out["knockout_setting_enabled"] = state.knockout_setting_enabled;
  out["crop_setting_enabled"] = state.crop_setting_enabled;
  out["restore_review_reason"] = state.restore_review_reason;
}

void to_json(json& out, const SourceCropRect& crop) {
  out = json::object();
  out["x"] = unsigned_value(crop.x);
  out["y"] = unsigned_value(crop.y);
  out["w"] = unsigned_value(crop.width);
  out["h"] = unsigned_value(crop.height);
}

void to_json(json& out, const ProductGuiSessionCrop& crop) {
  out = json::object();
  to_json(out["crop"], SourceCropRect{crop.x, crop.y, crop.width, crop.height});
  out["image_width_px"] = unsigned_value(crop.image_width);
  out["image_height_px"] = unsigned_value(crop.image_height);
}

void validate_session_number_types(const json& value, const json& template_value) {
  switch (template_value.type()) {
    case json::value_t::object: {
      if (!value.is_object()) refuse("Session field must be an object.");
      for (auto it = template_value.begin(); it != template_value.end(); ++it) {
        const json& member = value.at(it.key());
        if (it.key() == "background_hint_revision") {
          if (!member.is_number_integer() || (!member.is_number_unsigned() && member.get<std::int64_t>() < 0)) {
            refuse("Background hint revision is invalid.");
          }
          continue;
        }
        validate_session_number_types(member, it.value());
      }
      if (value.size() != template_value.size()) refuse("Session snapshot has unsupported fields.");
      return;
    }
    case json::value_t::array:
      if (!value.is_array()) refuse("Session data must be an array.");
      for (const json& element : value) {
        const bool byte = element.is_number_integer() &&
                          (element.is_number_unsigned() ? element.get<std::uint64_t>() <= 255
                                                        : element.get<std::int64_t>() >= 0 && element.get<std::int64_t>() <= 255);
        if (!byte) refuse("Background hint mask has invalid byte data.");
      }
      return;
    case json::value_t::string:
      if (!value.is_string()) refuse("Session text must be a string.");
      return;
    case json::value_t::boolean:
      if (!value.is_boolean()) refuse("Session flag must be boolean.");
      return;
    case json::value_t::number_integer: {
      const bool ok = value.is_number_integer() &&
                      (value.is_number_unsigned() ? value.get<std::uint64_t>() <= 2147483647ull
                                                  : in(value.get<std::int64_t>(), std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()));
      if (!ok) refuse("Session integer is out of range.");
      return;
    }
    case json::value_t::number_unsigned: {
      const bool ok = value.is_number_integer() &&
                      (value.is_number_unsigned() ? value.get<std::uint64_t>() <= 4294967295ull
                                                  : in(value.get<std::int64_t>(), 0, 4294967295ll));
      if (!ok) refuse("Session unsigned value is out of range.");
      return;
    }
    case json::value_t::number_float: {
      const bool ok = value.is_number() && std::isfinite(value.get<double>()) && std::fabs(value.get<double>()) <= kFloatMax;
      if (!ok) refuse("Session decimal is invalid.");
      return;
    }
    default:
      return;
  }
}

ProductGuiSessionCrop decode_session_crop(const json& document) {
  const json crop_template = {{"x", 0u}, {"y", 0u}, {"w", 0u}, {"h", 0u}};
  const json document_template = {{"crop", crop_template}, {"image_width_px", 0u}, {"image_height_px", 0u}};
  validate_session_number_types(document, document_template);
  const json& crop = document.at("crop");
  ProductGuiSessionCrop out;
  out.x = crop.at("x").get<std::uint32_t>();
  out.y = crop.at("y").get<std::uint32_t>();
  out.width = crop.at("w").get<std::uint32_t>();
  out.height = crop.at("h").get<std::uint32_t>();
  out.image_width = document.at("image_width_px").get<std::uint32_t>();
  out.image_height = document.at("image_height_px").get<std::uint32_t>();
  return out;
}

json encode_session_effect_state(const ProductGuiSessionEffectState& state) {
  json document = json::object();
  document["version"] = kSessionEffectStateVersion;
  to_json(document["state"], state, false);
  decode_session_effect_state(document);
  return document;
}

ProductGuiSessionEffectState decode_session_effect_state(const json& document) {
  if (!document.is_object() || document.size() != 2 || !document.at("version").is_number_integer()) {
    refuse("Unsupported effect snapshot version.");
  }
  const json& version_value = document.at("version");
  const std::int64_t version = version_value.is_number_unsigned() && version_value.get<std::uint64_t>() > 3
                                   ? 0
                                   : version_value.get<std::int64_t>();
  if (version < 1 || version > kSessionEffectStateVersion) refuse("Unsupported effect snapshot version.");
  const bool legacy = version < 3;
  json state = document.at("state");
  if (version == 1) {
    json& processing = state.at("image_processing");
    const std::pair<const char*, json> alpha_defaults[] = {{"alpha_optimization_enabled", false},
                                                           {"alpha_zero_threshold_pct", 60.0},
                                                           {"alpha_max_threshold_pct", 80.0},
                                                           {"alpha_shift_pct", 60.0}};
    for (const auto& [key, fallback] : alpha_defaults) {
      if (processing.is_object() && processing.contains(key)) {
        refuse("Version 1 effect snapshot has unsupported alpha fields.");
      }
      processing[key] = fallback;
    }
  }
  validate_session_number_types(state, hint_template(legacy));
  for (const char* channel : {"r", "g", "b"}) {
    if (state.at("background_removal").at("manual_background_color").at(channel).get<std::uint64_t>() > 255) {
      refuse("Saved background color is out of range.");
    }
  }
  ProductGuiSessionEffectState decoded = from_json_state(state, legacy);
  check_alpha_rule(decoded.image_processing);
  check_ranges(decoded);
  check_modes(decoded);
  read_hint_mask(state, decoded.background_removal, legacy);
  return decoded;
}

}  // namespace dtf::gui::runtime
