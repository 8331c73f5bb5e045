#include "imaging/formats/pdf/pdf_spot_white.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dtf {
namespace {

// Thrown inside the rasteriser only; every failure abandons the whole plan.
struct PlanFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Point {
  double x;
  double y;
};

// A double bound clamped into [lo, hi] before it becomes an integer, so
// coordinates far outside the plane cannot overflow the conversion.
std::int64_t clamped(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v >= static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(v);
}

// Even-odd scan conversion sampled at row centres; every pixel a span
// touches is painted, so thin White strokes never vanish.
void fill_quadrilateral(const Point (&p)[4], std::uint8_t tint, std::uint32_t width, std::uint32_t height,
                        std::uint8_t* plane) {
  const double min_y = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  const double max_y = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  const std::int64_t h = height;
  const std::int64_t w = width;
  const std::int64_t first = clamped(std::floor(min_y), 0, h);
  const std::int64_t last = clamped(std::ceil(max_y), -1, h - 1);
  double crossings[4];
  for (std::int64_t r = first; r <= last; ++r) {
    const double yc = static_cast<double>(r) + 0.5;
    int n = 0;
    for (int e = 0; e < 4; ++e) {
      const Point& a = p[e];
      const Point& b = p[(e + 1) % 4];
      if ((a.y > yc) == (b.y > yc)) continue;
      crossings[n++] = a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y);
    }
    std::sort(crossings, crossings + n);
    for (int i = 0; i + 1 < n; i += 2) {
      const double xa = crossings[i];
      const double xb = crossings[i + 1];
      if (!std::isfinite(xa) || !std::isfinite(xb)) throw PlanFailure("PDF White: non-finite raster intersection");
      const std::int64_t c0 = clamped(std::floor(xa), 0, w);
      const std::int64_t c1 = clamped(std::ceil(xb) - 1.0, -1, w - 1);
      if (c0 > c1) continue;
      std::fill(plane + r * w + c0, plane + r * w + c1 + 1, tint);
    }
  }
}

// Samples the image at pixel centres through the inverse of the
// parallelogram spanned by P0→P1 (u) and P0→P3 (v).
void fill_image(const Point (&p)[4], const PdfWhitePaint& paint, std::uint32_t width, std::uint32_t height,
                std::uint8_t* plane) {
  const double ux = p[1].x - p[0].x;
  const double uy = p[1].y - p[0].y;
  const double vx = p[3].x - p[0].x;
  const double vy = p[3].y - p[0].y;
  const double det = std::fma(ux, vy, -(vx * uy));
  const std::uint64_t sw = paint.width;
  const std::uint64_t sh = paint.height;
  // An empty grid has no sample to put anywhere; it is refused like a
  // degenerate mapping rather than indexed.
  if (!std::isfinite(det) || det == 0.0 || sw == 0 || sh == 0 || paint.samples.size() != sw * sh) {
    throw PlanFailure("White image has no finite invertible sample mapping");
  }
  const double min_x = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
  const double max_x = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  const double min_y = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
  const double max_y = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  const std::int64_t w = width;
  const std::int64_t h = height;
  const std::int64_t c0 = clamped(std::floor(min_x), 0, w);
  const std::int64_t c1 = clamped(std::ceil(max_x), 0, w);
  const std::int64_t r0 = clamped(std::floor(min_y), 0, h);
  const std::int64_t r1 = clamped(std::ceil(max_y), 0, h);
  const double swd = static_cast<double>(sw);
  const double shd = static_cast<double>(sh);
  for (std::int64_t r = r0; r < r1; ++r) {
    const double py = static_cast<double>(r) + 0.5 - p[0].y;
    for (std::int64_t c = c0; c < c1; ++c) {
      const double px = static_cast<double>(c) + 0.5 - p[0].x;
      const double u = (px * vy - py * vx) / det;
      const double v = (ux * py - px * uy) / det;
      if (!std::isfinite(u) || !std::isfinite(v)) {
        throw PlanFailure("White image sample coordinates overflow at the requested resolution");
      }
      if (u < 0.0 || u >= 1.0 || v < 0.0 || v >= 1.0) continue;
      const std::uint64_t column = std::min<std::uint64_t>(sw - 1, static_cast<std::uint64_t>(u * swd));
      const std::uint64_t row = std::min<std::uint64_t>(sh - 1, static_cast<std::uint64_t>((1.0 - v) * shd));
      plane[r * w + c] = paint.samples[column + sw * row];
    }
  }
}

}  // namespace

PdfSpotWhiteSupport inspect_pdf_spot_white_support(const std::string& path, std::uint32_t page_index) {
  PdfSpotWhiteSupport support;
  if (!is_pdf_file(path)) return support;
  const PdfWhiteStructure walk = inspect_pdf_white_structure(path, page_index, PdfWhiteReadMode::Inspect);
  if (walk.status == 0) {
    support.status = PdfSpotWhiteStatus::none;
  } else if (walk.status == 1 && walk.separable) {
    support.status = PdfSpotWhiteStatus::supported;
  } else {
    support.status = PdfSpotWhiteStatus::unsupported;
  }
  support.detail = walk.reason;
  support.white_paint_found = walk.uses_white;
  return support;
}

bool pdf_may_contain_spot_white(const std::string& path) { return pdf_document_may_use_white(path); }

bool rasterize_pdf_white_plan(const PdfWhiteStructure& structure, std::uint32_t width, std::uint32_t height,
                              std::vector<std::uint8_t>& coverage, std::string& failure) {
  coverage.clear();
  failure.clear();
  try {
    const double sx = static_cast<double>(width) / structure.display_width;
    const double sy = static_cast<double>(height) / structure.display_height;
    coverage.assign(static_cast<std::size_t>(width) * height, 0);
    for (const PdfWhitePaint& paint : structure.paints) {
      Point p[4];
      for (int i = 0; i < 4; ++i) {
        p[i] = {paint.quad[i].x * sx, paint.quad[i].y * sy};
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) {
          throw PlanFailure("White output coordinates cannot be represented at the requested resolution");
        }
      }
      if (paint.kind == 0) {
        fill_quadrilateral(p, paint.coverage, width, height, coverage.data());
      } else {
        fill_image(p, paint, width, height, coverage.data());
      }
    }
    return true;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "PDF White: rasterisation failed";
  }
  coverage.clear();
  coverage.shrink_to_fit();
  return false;
}

std::vector<std::uint8_t> compose_pdf_white_preview(const std::vector<std::uint8_t>& rgba,
                                                    const std::vector<std::uint8_t>& coverage) {
  if (rgba.size() % 4 != 0 || coverage.size() != rgba.size() / 4) {
    throw std::invalid_argument("PDF White preview needs one coverage sample per RGBA pixel");
  }
  std::vector<std::uint8_t> out = rgba;
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    std::uint8_t* px = out.data() + i * 4;
    const std::uint32_t a = px[3];
    const std::uint32_t w = (255u - a) * coverage[i];
    if (w == 0) continue;
    // White below the paint, weighted by its coverage against the paint's
    // own opacity; rounded to nearest through the half-divisor bias.
    const std::uint32_t p = a * 255u;
    const std::uint32_t d = w + p;
    const std::uint32_t base = w * 255u + d / 2;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((base + p * px[c]) / d);
    px[3] = static_cast<std::uint8_t>((d + 127u) / 255u);
  }
  return out;
}

std::string pdf_process_separation_error(const std::string& detail) {
  return "The PDF's separate White layer cannot be prepared reliably. Its process colors and White coverage cannot "
         "be separated. Simplify the White artwork or export a TIFF with a separate White channel. Technical "
         "detail: " +
         detail;
}

std::string pdf_spot_white_requirement_error(PdfSpotWhiteStatus status, const std::string& detail) {
  if (status != PdfSpotWhiteStatus::unsupported) return {};
  return "The PDF's separate White layer cannot be prepared reliably for Auto or Spot White. Export a TIFF that "
         "preserves the White channel, or simplify the PDF's White layer. Choose Alpha or None only if you "
         "intentionally do not want to use the PDF's separate White layer. Technical detail: " +
         detail;
}

const char* pdf_spot_white_degraded_event() { return "PDF_SPOT_WHITE_DEGRADED_TO_RASTER_ALPHA"; }

std::string make_pdf_spot_white_degraded_warning(const std::string& detail) {
  return std::string(pdf_spot_white_degraded_event()) +
         ": The color preview is available, but this PDF's separate White layer cannot be read reliably. "
         "Auto/Spot White output will be stopped. Export a TIFF that preserves the White channel or simplify the "
         "PDF's White layer. Alpha/None are available only as explicit choices. Technical detail: " +
         (detail.empty() ? std::string("unknown") : detail);
}

}  // namespace dtf
