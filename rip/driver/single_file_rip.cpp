#include <cmath>
#include <stdexcept>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/display_units.h"
#include "core/foundation/logger.h"
#include "imaging/effects/alpha_crop.h"
#include "imaging/effects/transparency_postprocess.h"
#include "imaging/sources/image_loader.h"
#include "imaging/sources/image_meta_probe.h"
#include "rip/driver/stream_rip.h"

namespace dtf {
namespace {

bool given(float inches) { return std::isfinite(inches) && inches > 0.0f; }

// The visible-alpha bounds of the input, through the alpha optimisation
// the RIP will apply when that is on.
SourceCropRect auto_crop_bounds(const std::string& path, const ImageProcessingSettings& settings) {
  if (!settings.alpha_optimization_enabled) return analyze_source_alpha_crop_file(path);
  LoadedImage image = ImageLoader::load(path);
  if (image.has_alpha) {
    const ChannelInfo* alpha = nullptr;
    for (const ChannelInfo& channel : image.channels) {
      if (channel.channel_role() == ChannelRole::alpha) {
        alpha = &channel;
        break;
      }
    }
    std::string error;
    if (alpha == nullptr ||
        !optimize_image_alpha(image.pixels, image.bytes_per_pixel, alpha->index, settings, &error)) {
      throw std::runtime_error("Alpha optimization failed: " + error);
    }
  }
  return analyze_source_alpha_crop(image);
}

}  // namespace

void StreamRip::rip_single(const std::string& input_path, const std::string& output_path, const RipSettings& settings,
                           float print_width_in, float print_height_in, const std::optional<SourceCropRect>& crop) {
  const ProbedImageMeta meta = ImageMetaProbe::probe(input_path);
  if (meta.width == 0 || meta.height == 0) throw std::runtime_error("StreamRip::rip_single: empty source image");
  const float layout_dpi = static_cast<float>(config.src_dpi);
  const float dpi_x = normalize_source_dpi_for_layout(meta.dpi_x, layout_dpi);
  const float dpi_y = normalize_source_dpi_for_layout(meta.dpi_y > 0.0f ? meta.dpi_y : dpi_x, layout_dpi);
  if (!(dpi_x > 0.0f) || !(dpi_y > 0.0f)) throw std::runtime_error("StreamRip::rip_single: invalid source DPI");

  std::uint32_t source_w = meta.width;
  std::uint32_t source_h = meta.height;
  SourceCropRect rect;
  if (crop) {
    const SourceCropRect& c = *crop;
    const bool one_zero = (c.width == 0) != (c.height == 0);
    const bool stray_origin = c.width == 0 && c.height == 0 && (c.x != 0 || c.y != 0);
    if (one_zero || stray_origin || std::uint64_t{c.x} + c.width > meta.width ||
        std::uint64_t{c.y} + c.height > meta.height) {
      throw std::runtime_error("StreamRip::rip_single: source crop is outside the image");
    }
    if (c.width != 0) {
      source_w = c.width;
      source_h = c.height;
      rect = c;
    }
  } else if (settings.image_processing.auto_crop_enabled) {
    try {
      rect = auto_crop_bounds(input_path, settings.image_processing);
    } catch (const std::exception& e) {
      const std::string text = "StreamRip: auto-crop failed for '" + input_path + "': " + e.what();
      Logger::instance().log(LogLevel::ERROR, log_line_text(text));
      throw std::runtime_error(text);
    }
    if (rect.width != 0 && rect.height != 0) {
      source_w = rect.width;
      source_h = rect.height;
    }
  }

  const float natural_w = static_cast<float>(source_w) / dpi_x;
  const float natural_h = static_cast<float>(source_h) / dpi_y;
  float width = natural_w;
  float height = natural_h;
  if (given(print_width_in) && given(print_height_in)) {
    width = print_width_in;
    height = print_height_in;
  } else if (given(print_width_in)) {
    width = print_width_in;
    height = natural_h * print_width_in / natural_w;
  } else if (given(print_height_in)) {
    height = print_height_in;
    width = natural_w * print_height_in / natural_h;
  }

  Sheet sheet;
  PlacedItem item;
  item.id = "single";
  item.source_id = "single";
  item.source_path = input_path;
  item.title = input_path;
  item.page_index = static_cast<std::int32_t>(meta.page_index);
  item.page_count = static_cast<std::int32_t>(meta.page_count);
  item.width_in = item.source_width_in = width;
  item.height_in = item.source_height_in = height;
  item.crop = rect;
  sheet.items.push_back(std::move(item));
  sheet.used_length = height;

  RipSettings single = settings;
  single.sheet_annotations.item_labels_enabled = false;
  rip_nesting(sheet, output_path, config, single);
}

}  // namespace dtf
