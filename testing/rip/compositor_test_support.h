#pragma once

// Fixtures of the compositor tests: small generated PNG and TIFF sources,
// configurations and sheets.

#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/formats/png/png_io.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf::compositor_testing {

using Rgba = std::array<std::uint8_t, 4>;

// An 8-bit RGBA PNG at 300 ppi whose pixel (x, y) is pixel(x, y).
inline std::string write_rgba_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h,
                                  const std::function<Rgba(std::uint32_t, std::uint32_t)>& pixel) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgba p = pixel(x, y);
      std::copy(p.begin(), p.end(), rgba.begin() + (static_cast<std::size_t>(y) * w + x) * 4);
    }
  }
  std::string error;
  if (!write_png_libpng(path.string(), w, h, 300.0f, rgba, &error)) throw std::runtime_error(error);
  return path.string();
}

inline std::string solid_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, Rgba colour) {
  return write_rgba_png(path, w, h, [&](std::uint32_t, std::uint32_t) { return colour; });
}

// An 8-bit TIFF, uncompressed, strips of 64 rows: `spp` samples per pixel
// filled by sample(x, y, s), the given photometric interpretation and extra
// samples (EXTRASAMPLE_* values of the samples after the colour ones).
inline std::string write_tiff(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint16_t spp,
                              std::uint16_t photometric, const std::vector<std::uint16_t>& extra,
                              const std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint16_t)>& sample) {
  TIFF* tif = TIFFOpen(path.string().c_str(), "w");
  if (tif == nullptr) throw std::runtime_error("cannot create TIFF fixture");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  if (!extra.empty()) TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(extra.size()), extra.data());
  std::vector<std::uint8_t> line(static_cast<std::size_t>(w) * spp);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (std::uint16_t c = 0; c < spp; ++c) line[static_cast<std::size_t>(x) * spp + c] = sample(x, y, c);
    }
    TIFFWriteScanline(tif, line.data(), y, 0);
  }
  TIFFClose(tif);
  return path.string();
}

inline std::string write_rgba_tiff(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h,
                                   const std::function<Rgba(std::uint32_t, std::uint32_t)>& pixel) {
  return write_tiff(path, w, h, 4, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA},
                    [&](std::uint32_t x, std::uint32_t y, std::uint16_t c) { return pixel(x, y)[c]; });
}

// C, M, Y, K, W planes at 100 ppi, a sheet `width_in` wide.
inline CompositorConfig cmykw_config(float width_in = 2.0f, std::uint32_t dpi = 100) {
  CompositorConfig c;
  c.sheet_width_in = width_in;
  c.sheet_height_in = 0.0f;
  c.source_dpi = dpi;
  c.strip_height = 64;
  c.channels = 5;
  c.white_generation_mode = WhiteGenerationMode::Auto;
  c.source_choke_strategy = ColorChokeStrategy::production;
  c.annotations.item_labels_enabled = false;
  c.annotations.sheet_label_enabled = false;
  return c;
}

inline PlacedItem place(const std::string& path, float x, float y, float w, float h) {
  PlacedItem item;
  item.source_path = path;
  item.x_in = x;
  item.y_in = y;
  item.width_in = w;
  item.height_in = h;
  return item;
}

inline Sheet sheet_of(std::vector<PlacedItem> items) {
  Sheet s;
  s.items = std::move(items);
  return s;
}

// The text of the exception of type E that f throws.
template <typename E = std::exception, typename F>
std::string error_text(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  return "(no exception of the expected type)";
}

inline std::uint8_t at(const StripBuffer& strip, std::size_t plane, std::uint32_t x, std::uint32_t row) {
  return strip.planes[plane][static_cast<std::size_t>(row) * strip.width + x];
}

}  // namespace dtf::compositor_testing
