// Painting the preview canvas: a gang sheet of 200 placed items, each with
// its own picture, painted at the size of a typical window. Steady frames
// draw from the picture caches; a first frame after a new preview converts
// every picture once.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "ui/canvas/preview_canvas.h"

namespace {

using dtf::qtui::PreviewCanvas;
using dtf::qtui::PreviewItem;
using dtf::qtui::PreviewPixels;
using dtf::qtui::PreviewSheet;

QApplication& application() {
  static int argc = 1;
  static char name[] = "preview_canvas_bench";
  static char* argv[] = {name, nullptr};
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  return app;
}

// 200 items of 2 x 2 in on a 23-inch sheet, 10 to a row, each with a
// 160 x 160 picture of its own colour.
PreviewSheet gang_sheet_of_200() {
  PreviewSheet sheet;
  sheet.id = "nest:bench";
  sheet.width_in = 23;
  sheet.height_in = 46;
  for (int index = 0; index < 200; ++index) {
    PreviewItem item;
    item.id = "item:" + std::to_string(index);
    item.source_id = "file:" + std::to_string(index % 40);
    item.x_in = 0.25 + (index % 10) * 2.25;
    item.y_in = 0.25 + (index / 10) * 2.25;
    item.width_in = 2;
    item.height_in = 2;
    item.rotated = index % 7 == 0;
    item.content_width_in = 2;
    item.content_height_in = 2;
    item.thumbnail_width_px = 160;
    item.thumbnail_height_px = 160;
    const auto colour = static_cast<std::uint32_t>(0xFF000000u | (index * 0x010305u & 0xFFFFFFu));
    item.thumbnail_pixels = std::make_shared<const PreviewPixels>(160 * 160, colour);
    sheet.items.push_back(std::move(item));
  }
  return sheet;
}

void paint_frame(PreviewCanvas& canvas, QImage& target) {
  QPainter painter(&target);
  canvas.render(&painter);
}

void BM_PreviewCanvasPaint200ItemsCached(benchmark::State& state) {
  application();
  PreviewCanvas canvas;
  canvas.resize(1200, 900);
  canvas.set_preview(QStringLiteral("Nest"), {gang_sheet_of_200()}, QStringLiteral("prep\nnest:bench"));
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  paint_frame(canvas, target);  // fills the caches
  for (auto _ : state) {
    paint_frame(canvas, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PreviewCanvasPaint200ItemsCached)->Unit(benchmark::kMillisecond);

void BM_PreviewCanvasPaint200ItemsZoomed(benchmark::State& state) {
  application();
  PreviewCanvas canvas;
  canvas.resize(1200, 900);
  canvas.set_preview(QStringLiteral("Nest"), {gang_sheet_of_200()}, QStringLiteral("prep\nnest:bench"));
  canvas.zoom_by(4.0, QPointF(600, 300));
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  paint_frame(canvas, target);
  for (auto _ : state) {
    paint_frame(canvas, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PreviewCanvasPaint200ItemsZoomed)->Unit(benchmark::kMillisecond);

void BM_PreviewCanvasFirstPaintAfterNewPreview(benchmark::State& state) {
  application();
  PreviewCanvas canvas;
  canvas.resize(1200, 900);
  QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
  PreviewSheet sheet = gang_sheet_of_200();
  std::uint64_t generation = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sheet.content_signature = ++generation;  // a new preview empties the caches
    state.ResumeTiming();
    canvas.set_preview(QStringLiteral("Nest"), {sheet}, QStringLiteral("prep\nnest:bench"));
    paint_frame(canvas, target);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PreviewCanvasFirstPaintAfterNewPreview)->Unit(benchmark::kMillisecond);

}  // namespace
