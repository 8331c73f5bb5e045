#pragma once

// A row's preview-effect state as the small versioned document the
// workspace session embeds under the row's "effects", and the crop object
// it embeds under "processed_crop". The decoder trusts nothing: every
// member present, of the kind the encoder writes, inside its range; a saved
// value out of range is refused, never clamped. Failures throw
// std::runtime_error with one fixed sentence (a missing member: the JSON
// library's own error naming the key).
//
// The background-hint mask holds one instruction per source pixel. Version
// 3 (written now) stores it as text: the base64 of its run lengths, so a
// hinted 2000 x 2000 image costs bytes per brush stroke instead of ~17 bytes
// per pixel. Versions 1 and 2 (one JSON integer per pixel) are still read.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/types/source_crop_rect.h"
#include "imaging/effects/background_removal_options.h"
#include "runtime/workspace/row_ai_crop_state.h"
#include "runtime/workspace/session_effect_state.h"
#include "settings/document/image_processing_settings.h"

namespace dtf::gui::runtime {

inline constexpr std::int64_t kSessionEffectStateVersion = 3;
// The largest mask read back (16384 x 16384 instructions); a document that
// claims more is refused before anything is allocated for it.
inline constexpr std::uint64_t kMaxBackgroundHintMaskPixels = 1ull << 28;

// Builds the current document and reads it back once; a state that would
// not read back throws instead of being written.
nlohmann::json encode_session_effect_state(const ProductGuiSessionEffectState& state);
ProductGuiSessionEffectState decode_session_effect_state(const nlohmann::json& document);
// Checks the value's shape against the template's, recursively (kinds,
// integer ranges, finite numbers, no extra members).
void validate_session_number_types(const nlohmann::json& value, const nlohmann::json& template_value);
// The crop object written under "processed_crop", checked like the effect
// document (every member present, unsigned 32-bit, nothing else).
ProductGuiSessionCrop decode_session_crop(const nlohmann::json& document);

// The documents' members; `legacy_hint_mask` writes the mask as one integer
// per pixel (versions 1 and 2).
void to_json(nlohmann::json& out, const ProductGuiSessionEffectState& state, bool legacy_hint_mask = false);
void to_json(nlohmann::json& out, const ImageProcessingSettings& settings);
void to_json(nlohmann::json& out, const BackgroundRemovalOptions& options, bool legacy_hint_mask = false);
void to_json(nlohmann::json& out, const RgbColor& color);
void to_json(nlohmann::json& out, const SourceCropRect& crop);
void to_json(nlohmann::json& out, const ProductGuiSessionCrop& crop);
void from_json(const nlohmann::json& in, ImageProcessingSettings& settings);
void from_json(const nlohmann::json& in, RgbColor& color);

// The mask's compact text: base64 of one varint per run, (length - 1) << 2
// | instruction. Empty for an empty mask. Throws for an instruction above 3.
std::string encode_background_hint_mask(const std::vector<std::uint8_t>& mask);
// The mask of exactly `expected` instructions, or a throw naming what is wrong.
std::vector<std::uint8_t> decode_background_hint_mask(const std::string& text, std::uint64_t expected);

}  // namespace dtf::gui::runtime
