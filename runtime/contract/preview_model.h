#pragma once

// The preview values the runtime builds and the window draws: images,
// sheets, the items placed on them and their labels. Plain values with
// member-wise copy and move. Large pixel data lives in the shared buffers,
// so copying a sheet into a snapshot or a cache shares its pixels instead of
// copying them; the owned vectors are copied.
//
// Pixels are 32-bit words, premultiplied BGRA: bits 0-7 blue, 8-15 green,
// 16-23 red, 24-31 alpha (Qt's premultiplied ARGB32 on a little-endian
// machine). Lengths are inches unless a name ends in _px.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dtf::qtui {

using PreviewPixels = std::vector<std::uint32_t>;
using SharedPreviewPixels = std::shared_ptr<const PreviewPixels>;

inline constexpr std::int32_t kPreviewPixelFormatBgraPremultiplied = 2;
inline constexpr const char* kPreviewFormatTag = "ui-preview-bgra";

struct PreviewImageSurface {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // bytes per row; every producer sets 4 x width
  std::int32_t pixel_format = kPreviewPixelFormatBgraPremultiplied;
  std::int32_t format_reserved = 0;  // 0 in every image; copied with pixel_format
  double dpi_x = 0.0;                // 0 when unknown
  double dpi_y = 0.0;
  std::string format_tag = kPreviewFormatTag;
  SharedPreviewPixels shared_pixels;  // takes precedence over `pixels` when set
  PreviewPixels pixels;

  // The pixel vector in use: the shared one when set, else the owned one.
  const PreviewPixels& active_pixels() const { return shared_pixels ? *shared_pixels : pixels; }
};

// A surface and where its pixels came from. Producers that fail return a
// default-constructed image.
struct PreviewImage : PreviewImageSurface {
  std::string source_path;
  std::int32_t page_index = 0;
  std::int32_t page_count = 1;

  // Every consumer applies this test before reading pixels and treats an
  // image that fails it as absent: positive size, enough words in the
  // vector in use, and a stride of at least four bytes per pixel.
  bool valid() const {
    if (width <= 0 || height <= 0) return false;
    if (static_cast<std::int64_t>(stride) < 4 * static_cast<std::int64_t>(width)) return false;
    return active_pixels().size() >= static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  }
};

struct PreviewPoint {
  double x = 0.0;
  double y = 0.0;
};

// One annotation label drawn on a sheet. A label has no symbol
// (data_matrix_size_modules 0, no modules) or an ECC200 symbol of 10 to 144
// modules a side with side x side modules of 0 or 1, row by row.
struct PreviewSheetLabel {
  std::string text;
  std::string logo_path;
  std::uint32_t data_matrix_size_modules = 0;
  std::vector<std::uint8_t> data_matrix_modules;
  double x_in = 0.0;
  double y_in = 0.0;
  double width_in = 0.0;
  double height_in = 0.0;
  double font_height_in = 0.0;
  double logo_height_in = 0.0;
  std::uint32_t color_rgb = 0x0E1218;
  std::string font_family;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool has_logo = false;
};

// One artwork copy placed on a sheet.
struct PreviewItem {
  std::string id;
  std::string source_id;  // the preparation row the copy comes from
  std::string title;
  std::string image_path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  double x_in = 0.0;
  double y_in = 0.0;
  double width_in = 0.0;
  double height_in = 0.0;
  bool rotated = false;
  double rotation_degrees = 0.0;
  double content_width_in = 0.0;  // unrotated content size
  double content_height_in = 0.0;
  std::int32_t thumbnail_width_px = 0;
  std::int32_t thumbnail_height_px = 0;
  // The part of the thumbnail that shows the placed (cropped) content.
  std::int32_t thumbnail_crop_x_px = 0;
  std::int32_t thumbnail_crop_y_px = 0;
  std::int32_t thumbnail_crop_w_px = 0;
  std::int32_t thumbnail_crop_h_px = 0;
  std::int32_t background_hint_overlay_width_px = 0;
  std::int32_t background_hint_overlay_height_px = 0;
  std::uint64_t background_hint_overlay_signature = 0;
  PreviewImage background_hint_overlay_image;
  SharedPreviewPixels background_hint_overlay_pixels;
  bool does_not_fit_width = false;
  bool show_debug_contours = false;
  bool thumbnail_unavailable = false;  // chooses the canvas's placeholder text
  bool smooth_preview_scaling = false;
  std::vector<std::vector<PreviewPoint>> contours;        // only with debug contours
  std::vector<std::vector<PreviewPoint>> debug_contours;  // only with debug contours
  PreviewImage thumbnail_image;
  SharedPreviewPixels thumbnail_pixels;  // used only when thumbnail_image is not valid
};

// One sheet of a preview. Raster choice, as every consumer applies it:
// raster_image when valid, else shared_raster_pixels (or raster_pixels)
// with raster_width_px x raster_height_px and a stride of 4 x width when
// both sizes are positive and the words cover them.
struct PreviewSheet {
  std::string id;
  std::string title;
  std::uint64_t content_signature = 0;
  double width_in = 0.0;
  double height_in = 0.0;
  bool raster_authoritative = false;  // drawn from its raster (a RIP output)
  std::int32_t raster_width_px = 0;
  std::int32_t raster_height_px = 0;
  PreviewImage raster_image;
  PreviewPixels raster_pixels;
  SharedPreviewPixels shared_raster_pixels;
  std::int32_t background_hint_overlay_width_px = 0;
  std::int32_t background_hint_overlay_height_px = 0;
  std::uint64_t background_hint_overlay_signature = 0;
  PreviewImage background_hint_overlay_image;
  SharedPreviewPixels background_hint_overlay_pixels;
  std::string source_anchor_key;  // the row id for a single-file preview
  bool source_anchor_mapping = false;
  double source_crop_x_norm = 0.0;
  double source_crop_y_norm = 0.0;
  double source_crop_w_norm = 1.0;
  double source_crop_h_norm = 1.0;
  bool draw_item_frames = true;
  std::vector<PreviewItem> items;
  std::vector<PreviewSheetLabel> labels;
};

// A finished preview frame, carried whole by the preview-ready event.
struct PreviewFrame {
  std::string row_id;
  std::string cache_key;
  PreviewImage image;
  std::uint64_t revision = 0;
};

// The payload of a preview-ready event; nothing fills it yet, subscribers
// of the event bus must accept it.
struct PreviewUpdateEvent {
  std::string row_id;
  PreviewFrame frame;
  std::string caption;
  std::string sheet_id;
  std::string anchor_key;
  std::string detail;
  std::uint64_t generation = 0;
  std::uint64_t content_signature = 0;
};

}  // namespace dtf::qtui
