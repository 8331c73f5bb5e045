#include "imaging/formats/png/png_processed_colour.h"

#include <cmath>
#include <stdexcept>

#include "core/foundation/source_identity.h"
#include "imaging/formats/png/png_device_colour.h"
#include "imaging/formats/png/png_source_alpha.h"

namespace dtf {

bool png_effect_requires_original_colour(const std::string& path) {
  SourceAlpha original(path);
  original.begin(false, false);
  PngColorTransform transform;
  const bool required = transform.requires_original_effect_colour(original.png(), original.info(), original.original());
  original.check_source();
  return required;
}

bool write_png_source_colour_with_alpha(const std::string& source_path, const std::string& output_path,
                                        std::uint32_t width, std::uint32_t height, float dpi_x, float dpi_y,
                                        const PngAlphaRows& alpha_rows,
                                        std::shared_ptr<const PngDerivedColour>& out_derived, std::string* error_text,
                                        PngWriteCompression compression, PngEffectAlpha alpha) {
  out_derived.reset();
  auto fail = [&](const std::string& message) {
    if (error_text) *error_text = message;
    return false;
  };
  constexpr std::uint32_t kMaxSide = 2147483647u;
  if ((compression != PngWriteCompression::normal && compression != PngWriteCompression::fast) || width == 0 ||
      height == 0 || width > kMaxSide || height > kMaxSide || !alpha_rows) {
    return fail("Invalid processed PNG dimensions or compression.");
  }
  // pHYs holds pixels per metre as a 32-bit count.
  auto resolution_ok = [](float dpi) {
    const double ppm = static_cast<double>(dpi) / 0.0254;
    return std::isfinite(dpi) && ppm >= 0.5 && ppm < 4294967295.5;
  };
  if (!resolution_ok(dpi_x) || !resolution_ok(dpi_y)) return fail("Invalid processed PNG resolution.");
  try {
    SourceAlpha job(source_path, output_path);
    out_derived = job.encode(width, height, dpi_x, dpi_y, alpha_rows, compression, alpha);
    return true;
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

std::shared_ptr<const PngDerivedColour> restore_processed_png_colour(const std::string& source_path,
                                                                     const std::string& processed_path) {
  SourceAlpha original(source_path);
  original.begin(false, true);
  original.check_source();
  return bind_verified_png_snapshot(original.record(), processed_path);
}

std::shared_ptr<const PngDerivedColour> find_processed_png_colour(const std::string& path) {
  return reference_for_path(normalize_path_utf8(path));
}

std::shared_ptr<const PngDerivedColour> bind_verified_png_snapshot(
    const std::shared_ptr<const PngDerivedColour>& record, const std::string& path) {
  if (!record) return nullptr;
  if (!record->path.empty() && png_source_generation(record->path) != record->generation) {
    throw std::runtime_error("The processed PNG generation changed before colour transfer.");
  }
  auto copy = std::make_shared<PngDerivedColour>(*record);
  copy->path = normalize_path_utf8(path);
  copy->generation = png_source_generation(path);
  return bind_png_derived_colour(copy->path, copy);
}

}  // namespace dtf
