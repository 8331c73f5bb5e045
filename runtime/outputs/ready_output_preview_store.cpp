#include "runtime/outputs/ready_output_preview_store.h"

#include <map>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "imaging/formats/png/png_io.h"
#include "platform/files/json_file.h"
#include "platform/files/working_folder.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using dtf::qtui::PreviewImage;

// One lock per output folder, shared by every writer of the process, so
// that two writes of one output never interleave.
std::shared_ptr<std::mutex> output_lock(const std::string& key) {
  static std::mutex registry_mutex;
  static std::map<std::string, std::weak_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  std::shared_ptr<std::mutex> found = registry[key].lock();
  if (!found) {
    found = std::make_shared<std::mutex>();
    registry[key] = found;
  }
  return found;
}

std::uint8_t unpremultiply(std::uint32_t value, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  const std::uint32_t v = (value * 255 + alpha / 2) / alpha;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// Premultiplied BGRA words to straight RGBA bytes, then a PNG written
// under a temporary name and renamed, so the store never holds half a file.
bool write_preview_png(const PreviewImage& image, const fs::path& path) {
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  const std::size_t stride_words = static_cast<std::size_t>(image.stride) / 4;
  const auto& pixels = image.active_pixels();
  if (pixels.size() < stride_words * (height - 1) + width) return false;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[y * stride_words + x];
      const std::uint32_t a = p >> 24;
      std::uint8_t* out = rgba.data() + (std::size_t{y} * width + x) * 4;
      out[0] = unpremultiply((p >> 16) & 0xFF, a);
      out[1] = unpremultiply((p >> 8) & 0xFF, a);
      out[2] = unpremultiply(p & 0xFF, a);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  const fs::path temp = path.string() + ".tmp";
  const float dpi_x = image.dpi_x > 0 ? static_cast<float>(image.dpi_x) : 72.0f;
  const float dpi_y = image.dpi_y > 0 ? static_cast<float>(image.dpi_y) : 72.0f;
  if (!write_png_libpng(temp.string(), width, height, dpi_x, dpi_y, rgba)) return false;
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

Json image_ref(const PreviewImage& image, const fs::path& dir, const std::string& name) {
  if (name.empty() || !image.valid()) return nullptr;
  if (!write_preview_png(image, dir / name)) return nullptr;
  return Json{{"png", name}};
}

Json label_json(const dtf::qtui::PreviewSheetLabel& label) {
  Json modules = Json::array();
  for (const std::uint8_t m : label.data_matrix_modules) modules.push_back(m);
  return Json{{"text", label.text},
              {"logo_path", label.logo_path},
              {"data_matrix_size_modules", label.data_matrix_size_modules},
              {"data_matrix_modules", std::move(modules)},
              {"x_in", label.x_in},
              {"y_in", label.y_in},
              {"width_in", label.width_in},
              {"height_in", label.height_in},
              {"font_height_in", label.font_height_in},
              {"logo_height_in", label.logo_height_in},
              {"color_rgb", label.color_rgb},
              {"font_family", label.font_family},
              {"bold", label.bold},
              {"italic", label.italic},
              {"underline", label.underline},
              {"has_logo", label.has_logo}};
}

Json item_json(const dtf::qtui::PreviewItem& item, const fs::path& dir, std::size_t sheet, std::size_t index) {
  Json out{{"id", item.id},
           {"source_id", item.source_id},
           {"title", item.title},
           {"image_path", item.image_path},
           {"page_index", item.page_index},
           {"page_count", item.page_count},
           {"x_in", item.x_in},
           {"y_in", item.y_in},
           {"width_in", item.width_in},
           {"height_in", item.height_in},
           {"rotated", item.rotated},
           {"rotation_degrees", item.rotation_degrees},
           {"content_width_in", item.content_width_in},
           {"content_height_in", item.content_height_in},
           {"thumbnail_width_px", item.thumbnail_width_px},
           {"thumbnail_height_px", item.thumbnail_height_px},
           {"thumbnail_crop_x_px", item.thumbnail_crop_x_px},
           {"thumbnail_crop_y_px", item.thumbnail_crop_y_px},
           {"thumbnail_crop_w_px", item.thumbnail_crop_w_px},
           {"thumbnail_crop_h_px", item.thumbnail_crop_h_px},
           {"does_not_fit_width", item.does_not_fit_width},
           {"show_debug_contours", item.show_debug_contours},
           {"smooth_preview_scaling", item.smooth_preview_scaling}};
  Json thumb = image_ref(item.thumbnail_image, dir, runtime_preview_store_filename(sheet, index, "thumb"));
  if (!thumb.is_null()) out["thumbnail_image"] = std::move(thumb);
  Json hint = image_ref(item.background_hint_overlay_image, dir, runtime_preview_store_filename(sheet, index, "hint"));
  if (!hint.is_null()) {
    out["background_hint_overlay_image"] = std::move(hint);
    out["background_hint_overlay_width_px"] = item.background_hint_overlay_width_px;
    out["background_hint_overlay_height_px"] = item.background_hint_overlay_height_px;
    out["background_hint_overlay_signature"] = item.background_hint_overlay_signature;
  }
  return out;
}

Json sheet_json(const dtf::qtui::PreviewSheet& sheet, const fs::path& dir, std::size_t index) {
  Json out{{"id", sheet.id},
           {"title", sheet.title},
           {"content_signature", sheet.content_signature},
           {"width_in", sheet.width_in},
           {"height_in", sheet.height_in},
           {"raster_authoritative", sheet.raster_authoritative},
           {"raster_width_px", sheet.raster_width_px},
           {"raster_height_px", sheet.raster_height_px},
           {"source_anchor_key", sheet.source_anchor_key},
           {"source_anchor_mapping", sheet.source_anchor_mapping},
           {"source_crop_x_norm", sheet.source_crop_x_norm},
           {"source_crop_y_norm", sheet.source_crop_y_norm},
           {"source_crop_w_norm", sheet.source_crop_w_norm},
           {"source_crop_h_norm", sheet.source_crop_h_norm},
           {"draw_item_frames", sheet.draw_item_frames}};
  Json labels = Json::array();
  for (const auto& label : sheet.labels) labels.push_back(label_json(label));
  out["labels"] = std::move(labels);
  Json raster = image_ref(sheet.raster_image, dir, "sheet_" + std::to_string(index + 1) + "_raster.png");
  if (!raster.is_null()) out["raster_image"] = std::move(raster);
  Json items = Json::array();
  for (std::size_t i = 0; i < sheet.items.size(); ++i) items.push_back(item_json(sheet.items[i], dir, index, i));
  out["items"] = std::move(items);
  return out;
}

}  // namespace

fs::path runtime_ready_rip_output_item_dir(const std::string& output_id, const fs::path& store_root,
                                           bool allow_missing) {
  if (output_id.empty()) return {};
  const fs::path root = store_root.empty() ? dtf::gui::ready_rip_output_catalog_dir() : store_root;
  if (root.empty()) return {};
  const fs::path dir = root / dtf::gui::ready_rip_output_store_name(output_id);
  if (!store_root.empty() &&
      !working_folder_contains_directory(store_root, WorkingFolderArea::ReadyRipOutputs, dir, allow_missing)) {
    return {};
  }
  return dir;
}

std::string runtime_preview_store_filename(std::size_t sheet_index, std::size_t item_index, const std::string& suffix) {
  return "sheet_" + std::to_string(sheet_index + 1) + "_item_" + std::to_string(item_index + 1) + "_" + suffix + ".png";
}

bool materialize_runtime_rip_output_preview_store(const std::string& output_id, const std::string& store_root,
                                                  const std::vector<dtf::qtui::PreviewSheet>& sheets) {
  if (output_id.empty() || sheets.empty()) return false;
  const fs::path dir = runtime_ready_rip_output_item_dir(output_id, fs::path(store_root), true);
  if (dir.empty()) return false;
  const std::shared_ptr<std::mutex> lock = output_lock(dir.lexically_normal().string());
  std::lock_guard hold(*lock);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  Json document{{"version", 1}, {"sheets", Json::array()}};
  for (std::size_t i = 0; i < sheets.size(); ++i) document["sheets"].push_back(sheet_json(sheets[i], dir, i));
  return write_json_file_atomic((dir / "preview_sheets.json").string(), document, 2, nullptr);
}

void schedule_runtime_rip_output_preview_store_materialize(ProductQtRuntimeService& service,
                                                           const std::string& output_id,
                                                           const RuntimeRipOutputRecord& record) {
  if (output_id.empty() || record.preview_sheets.empty()) return;
  service.previews.rip_output_stores.schedule(
      output_id, [id = output_id, root = record.preview_store_root, sheets = record.preview_sheets] {
        materialize_runtime_rip_output_preview_store(id, root, sheets);
      });
}

bool runtime_rip_output_preview_store_writes_pending(ProductQtRuntimeService& service) {
  ProductGuiRipOutputPreviewStoreSession& stores = service.previews.rip_output_stores;
  stores.prune();
  return stores.task_count() != 0 || stores.waiting_count() != 0;
}

}  // namespace dtf::gui::runtime
