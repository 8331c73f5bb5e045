#include "ui/main_window/sample_snapshot.h"

#include <cstdint>
#include <string>
#include <vector>

#include "settings/ui_text/ui_language.h"

namespace dtf::qtui {
namespace {

constexpr std::int32_t kRasterWidth = 920;   // 23 in at 40 pixels per inch
constexpr std::int32_t kRasterHeight = 280;  // 7 in

// Fills rows top..bottom, columns left..right (inclusive), skipping what
// lies outside the raster.
void fill_block(std::vector<std::uint32_t>& pixels, int left, int top, int right, int bottom, std::uint32_t colour) {
  for (int y = top; y <= bottom; ++y) {
    if (y < 0 || y >= kRasterHeight) continue;
    for (int x = left; x <= right; ++x) {
      if (x < 0 || x >= kRasterWidth) continue;
      pixels[static_cast<std::size_t>(y) * kRasterWidth + static_cast<std::size_t>(x)] = colour;
    }
  }
}

std::vector<std::uint32_t> sample_raster() {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kRasterWidth) * kRasterHeight);
  for (int y = 0; y < kRasterHeight; ++y) {
    for (int x = 0; x < kRasterWidth; ++x) {
      pixels[static_cast<std::size_t>(y) * kRasterWidth + static_cast<std::size_t>(x)] =
          (x / 14 + y / 14) % 2 == 0 ? 0xFFD6DEE6u : 0xFFEDF2F6u;
    }
  }
  fill_block(pixels, 70, 44, 279, 193, 0xFF0A7FD7u);
  fill_block(pixels, 330, 52, 509, 171, 0xFFD64238u);
  fill_block(pixels, 560, 40, 819, 199, 0xFF1F3448u);
  fill_block(pixels, 70, 210, 819, 217, 0xFF6EB7FFu);
  return pixels;
}

PreparationRow sample_row(const char* id, const char* parent_id, const char* kind, const char* title,
                          const char* subtitle, const char* copies_text, const char* size_text, const char* dpi_text,
                          const char* dpi_tone, std::int32_t quantity) {
  PreparationRow row;
  row.id = id;
  row.parent_id = parent_id;
  row.kind = kind;
  row.title = title;
  row.subtitle = subtitle;
  row.copies_text = copies_text;
  row.size_text = size_text;
  row.dpi_text = dpi_text;
  row.dpi_tone = dpi_tone;
  row.quantity = quantity;
  return row;
}

}  // namespace

MainWindowSnapshot MakePreviewMainWindowSnapshot() {
  MainWindowSnapshot snapshot;

  PreparationRow nests = sample_row("nests", "", "nest", "Nests", "Prepared layouts stay here until RIP starts",
                                    "12 files / 2 sheets", "23.0 x 41.2 in", "", "", 0);
  nests.fit_error = true;
  PreparationRow nested = sample_row("nestfile:nests:nested-file", "nests", "nest_file", "Nested artwork",
                                     "Item inside the expanded nest", "2 copies", "2.7 x 3.7 in", "300+", "green", 2);
  nested.fit_error = true;
  PreparationRow files = sample_row("files", "", "file", "Files", "Imported artwork stays here until RIP starts",
                                    "3 copies", "5.1 x 3.9 in", "300+", "green", 3);
  files.crop_margin_detected = true;
  PreparationRow handoff =
      sample_row("handoff", "", "file", "Queue handoff", "Selected item moves right when RIP starts", "1 copy",
                 "4.0 x 4.0 in", "180 dpi", "yellow", 1);
  handoff.alpha_badge = true;
  handoff.warning_badge = true;
  snapshot.preparation_rows = {nests, nested, files, handoff};

  snapshot.selected_preparation_ids = {"nests"};

  QueueRow waiting;
  waiting.id = "preview";
  waiting.title = "Queue handoff preview";
  waiting.status_text = "Waiting";
  waiting.detail = "Prepared item will move here when RIP starts";
  waiting.state = QueueRowStateKind::waiting;
  snapshot.queue_rows = {waiting};

  PreviewItem item;
  item.id = "preview-item";
  item.title = "Artwork preview";
  item.image_path = ":/zuvra/ZU-small.png";
  item.x_in = 1.0;
  item.y_in = 1.0;
  item.width_in = 6.0;
  item.height_in = 4.0;

  PreviewSheet sheet;
  sheet.id = "preview-sheet";
  sheet.title = "Preview sheet";
  sheet.width_in = 23.0;
  sheet.height_in = 7.0;
  sheet.raster_authoritative = true;
  sheet.raster_width_px = kRasterWidth;
  sheet.raster_height_px = kRasterHeight;
  sheet.raster_pixels = sample_raster();
  sheet.raster_image.width = kRasterWidth;
  sheet.raster_image.height = kRasterHeight;
  sheet.raster_image.stride = kRasterWidth * 4;
  sheet.raster_image.pixels = sheet.raster_pixels;  // its own copy, no shared storage
  sheet.items = {item};
  snapshot.preview_sheets = {sheet};

  snapshot.preview_caption.clear();
  snapshot.log_text =
      "ZUVRA Qt main shell preview started.\nBottom log height is controlled by the vertical splitter.\n" +
      ui_text(UiTextKey::QtModelRightPaneReserved, UiLanguage::English);
  return snapshot;
}

}  // namespace dtf::qtui
