#include "imaging/sources/image_input_formats_internal.h"

#include "imaging/sources/image_loader.h"
#include "imaging/sources/path_extension.h"

namespace dtf {
namespace {

LoadedImage load_tiff(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return ImageLoader::load_tiff(ref.path, request.max_decoded_bytes);
}

LoadedImage load_png(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return ImageLoader::load_wic(ref.path, request.use, request.max_decoded_bytes);
}

LoadedImage load_decoded_raster(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return ImageLoader::load_wic(ref.path, PngRgbUse::standard, request.max_decoded_bytes);
}

LoadedImage load_pdf_page(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return ImageLoader::load_pdf_channels(ref.path, ref.page, request.for_rip, ImageLoader::kPdfDpi);
}

LoadedImage load_photoshop(const ImageSourceRef& ref, const ImageInputRequest& request) {
  return ImageLoader::load_psd(ref.path, request.max_decoded_bytes);
}

// PNG is read by libpng, row by row and with its colour handling; JPEG, BMP
// and WebP whole, through the platform's decode service.
const ImageInputFormat kImageInputFormats[] = {
    {{"tif", "tiff"}, SourceKind::tiff, 300.0f, false, load_tiff, probe_tiff_meta, open_tiff_source},
    {{"png"}, SourceKind::raster, 96.0f, false, load_png, probe_decoded_raster_meta, open_png_source},
    {{"jpg", "jpeg", "bmp", "webp"}, SourceKind::raster, 96.0f, false, load_decoded_raster,
     probe_decoded_raster_meta, open_decoded_raster_source},
    {{"pdf"}, SourceKind::pdf, 300.0f, true, load_pdf_page, probe_pdf_page_meta, open_pdf_page_source},
    {{"psd", "psb"}, SourceKind::photoshop, 300.0f, false, load_photoshop, probe_photoshop_meta,
     open_photoshop_source},
};

}  // namespace

const ImageInputFormat* find_image_input_format(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext.empty()) return nullptr;
  for (const ImageInputFormat& format : kImageInputFormats) {
    for (const std::string_view known : format.extensions) {
      if (known == ext) return &format;
    }
  }
  return nullptr;
}

bool is_image_input_kind(const std::string& path, SourceKind kind) {
  const ImageInputFormat* format = find_image_input_format(path);
  return format != nullptr && format->kind == kind;
}

}  // namespace dtf
