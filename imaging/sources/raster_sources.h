#pragma once

// Opening image files as raster sources. The implementations are private to
// the factory; callers hold the result through shared ownership.

#include <memory>
#include <string>

#include "imaging/formats/png/png_colour_transform.h"
#include "imaging/sources/raster_source.h"

namespace dtf {

// Picks the source by the path's extension (ASCII letters lowered).
std::shared_ptr<RasterSource> open_raster_source(const ImageSourceRef& ref);
std::shared_ptr<RasterSource> open_raster_source(const std::string& path);
std::shared_ptr<RasterSource> open_raster_source(const std::string& path, std::uint32_t page);
// The compositor's form: a PDF opens its page in RIP form (with the PDF
// loader); anything else as open_raster_source does.
std::shared_ptr<RasterSource> open_raster_source_for_rip(const ImageSourceRef& ref);
// A PNG read for the RIP's ICC path delivers its own samples (`use` other
// than standard); everything else opens as open_raster_source does. A
// source whose decoded size (width × height × bytes per pixel) exceeds
// max_decoded_bytes (0: the default limit), or whose data is too short for
// what its header declares, is refused here, before anything is decoded,
// with a text naming the file, its declared size and the limit.
std::shared_ptr<RasterSource> open_raster_source_for_rip(const ImageSourceRef& ref, PngRgbUse use,
                                                         std::uint64_t max_decoded_bytes = 0);
// No decoder here is bound to one thread.
bool raster_source_uses_thread_affine_decoder(const ImageSourceRef& ref);

// Makes the next `count` native row reads of TIFF sources fail as an
// undecodable strip would (tests of the full-image fallback only).
void fail_native_tiff_row_reads_for_testing(int count);

// Path helpers every source fills its description with.
std::string file_name_from_path(const std::string& path);
// Every byte that is a quote, '*', '/', ':', '<', '>', '?', '\', '|' or a
// control character becomes '_'; an empty result becomes "image".
std::string make_safe_name(const std::string& name);

}  // namespace dtf
