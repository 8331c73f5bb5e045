#pragma once

// Processed PNGs that keep their original's colour: image effects compute in
// 8-bit sRGB, so when the original holds more (16-bit samples, HDR, a wide
// or non-sRGB declaration, narrow range, a gray profile) the processed file
// takes every colour sample unchanged from the original and only its alpha
// from the effect, with the original's colour chunks copied byte for byte.
// An HDR original's tone-mapping reference travels in memory only, as a
// provenance record bound to the processed file's path and read generation.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/png/png_hdr.h"
#include "imaging/formats/png/png_io.h"

namespace dtf {

struct PngEffectAlpha {
  float threshold_percent = 0.0f;
  bool clear_transparent = false;
};

// Receives output row `row` as 8-bit RGBA and leaves the effect's alpha in
// it (width × 4 bytes); false with a sentence in error.
using PngAlphaRows = std::function<bool(std::uint32_t row, std::vector<std::uint8_t>& rgba, std::string& error)>;

// True when an 8-bit sRGB effect would lose colour information of the PNG.
bool png_effect_requires_original_colour(const std::string& path);

// Writes output_path (created exclusively, never left half-written) from
// the original's colour at full depth and the effect's alpha, sampled at
// band centres when the size differs. False with one sentence in
// error_text; out_derived receives the bound record of an HDR original.
bool write_png_source_colour_with_alpha(const std::string& source_path, const std::string& output_path,
                                        std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                                        const PngAlphaRows& alpha_rows,
                                        std::shared_ptr<const PngDerivedColour>& out_derived, std::string* error_text,
                                        PngWriteCompression compression, PngEffectAlpha alpha);

// Re-establishes the record of a processed file that already exists; null
// for SDR originals. Writes nothing.
std::shared_ptr<const PngDerivedColour> restore_processed_png_colour(const std::string& source_path,
                                                                     const std::string& processed_path);
std::shared_ptr<const PngDerivedColour> find_processed_png_colour(const std::string& path);
// The record bound to path (a snapshot's own copy, or an equal record
// already bound there). Throws when the record's file changed or path is
// bound to conflicting provenance.
std::shared_ptr<const PngDerivedColour> bind_verified_png_snapshot(
    const std::shared_ptr<const PngDerivedColour>& record, const std::string& path);

}  // namespace dtf
