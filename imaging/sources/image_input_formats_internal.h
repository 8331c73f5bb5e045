#pragma once

// The image formats the program reads, one row each: the extensions that
// name a format, and how a file of it is loaded whole, described without
// decoding its pixels, and opened as a source of rows. The loader, the
// metadata probe and the raster-source factory all dispatch through this
// table, so a new input format is a new row (and its reader), not an edit
// to each of them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/formats/png/png_colour_transform.h"
#include "imaging/sources/image_meta_probe.h"
#include "imaging/sources/image_types.h"
#include "imaging/sources/raster_source.h"

namespace dtf {

// How a caller wants a file read. The defaults are the plain load.
struct ImageInputRequest {
  // For the RIP a separated PDF page keeps its process colours, its White
  // and its own opacity apart.
  bool for_rip = false;
  // PNG only: the RIP's ICC path reads the file's own samples.
  PngRgbUse use = PngRgbUse::standard;
  // A file whose decoded size exceeds this (0: the default limit) is refused
  // before its pixels are decoded.
  std::uint64_t max_decoded_bytes = 0;
};

struct ImageInputFormat {
  std::array<std::string_view, 4> extensions;  // lower case, no dot; unused slots empty
  SourceKind kind;
  float fallback_dpi;  // the resolution of a file that declares none
  bool paged;          // the page of a reference selects part of the file
  LoadedImage (*load)(const ImageSourceRef& ref, const ImageInputRequest& request);
  // Fills the format's part of the description: size, resolution as
  // declared (0 when none), channels and pages.
  void (*probe)(const ImageSourceRef& ref, ProbedImageMeta& meta);
  std::shared_ptr<RasterSource> (*open)(const ImageSourceRef& ref, const ImageInputRequest& request);
};

// The row whose extensions hold the path's (ASCII letters lowered), or null
// when the program does not read such files.
const ImageInputFormat* find_image_input_format(const std::string& path);

// Whether the path names a format of that kind.
bool is_image_input_kind(const std::string& path, SourceKind kind);

// The probes of the rows (image_meta_probe.cpp).
void probe_tiff_meta(const ImageSourceRef& ref, ProbedImageMeta& meta);
void probe_decoded_raster_meta(const ImageSourceRef& ref, ProbedImageMeta& meta);
void probe_pdf_page_meta(const ImageSourceRef& ref, ProbedImageMeta& meta);
void probe_photoshop_meta(const ImageSourceRef& ref, ProbedImageMeta& meta);

// The raster sources of the rows (raster_sources.cpp).
std::shared_ptr<RasterSource> open_tiff_source(const ImageSourceRef& ref, const ImageInputRequest& request);
std::shared_ptr<RasterSource> open_png_source(const ImageSourceRef& ref, const ImageInputRequest& request);
std::shared_ptr<RasterSource> open_decoded_raster_source(const ImageSourceRef& ref, const ImageInputRequest& request);
std::shared_ptr<RasterSource> open_pdf_page_source(const ImageSourceRef& ref, const ImageInputRequest& request);
std::shared_ptr<RasterSource> open_photoshop_source(const ImageSourceRef& ref, const ImageInputRequest& request);

}  // namespace dtf
