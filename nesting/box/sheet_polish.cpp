// Polish of the winning box layout: beautification spreads the copies of
// each row band across the sheet width without touching their lengthwise
// positions, and tail improvement repacks the end of each sheet in rows
// when that saves film.

#include <algorithm>
#include <cmath>

#include "nesting/box/nesting_layout.h"
#include "nesting/common/tolerance_order.h"

namespace dtf {

namespace {

constexpr double kEps = 1e-6;
constexpr int kRelaxationPasses = 12;
constexpr std::size_t kMaxCuts = 16;
constexpr std::size_t kMaxTail = 64;

void shift_x(PlacedItem& p, double dx) { p.x_in = static_cast<float>(p.x_in + dx); }

}  // namespace

void NestingLayout::beautify_sheets(std::vector<Sheet>& sheets) const {
  const double W = sheet_width;
  const double g = effective_gap();
  const double s = std::max(g, 1e-4);
  for (Sheet& sheet : sheets) {
    poll_cancel();
    if (sheet.items.empty() || !(W > kEps)) continue;

    std::vector<double> ys;
    std::vector<double> xs;
    for (const PlacedItem& p : sheet.items) {
      ys.push_back(p.y_in);
      xs.push_back(p.x_in);
    }
    std::vector<PlacedItem> ordered;
    ordered.reserve(sheet.items.size());
    for (std::size_t i : nesting_detail::row_major_order(ys, xs, kEps)) ordered.push_back(std::move(sheet.items[i]));
    sheet.items = std::move(ordered);
    std::vector<PlacedItem>& items = sheet.items;

    // Bands: runs of copies whose lengthwise spans chain within the gap.
    std::vector<std::vector<std::size_t>> bands;
    double band_end = 0.0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const double y = items[i].y_in;
      const double bottom = y + items[i].height_in;
      if (bands.empty() || !(y <= band_end + g + kEps)) {
        bands.push_back({i});
        band_end = bottom;
      } else {
        bands.back().push_back(i);
        band_end = std::max(band_end, bottom);
      }
    }

    for (std::vector<std::size_t>& band : bands) {
      poll_cancel();
      std::stable_sort(band.begin(), band.end(),
                       [&](std::size_t a, std::size_t b) { return items[a].x_in < items[b].x_in; });
      double m = items[band.front()].x_in;
      double r = 0.0;
      for (std::size_t i : band) {
        m = std::min(m, static_cast<double>(items[i].x_in));
        r = std::max(r, static_cast<double>(items[i].x_in) + items[i].width_in);
      }
      double t = (W - r - m) / 2.0;
      t = std::max(std::min(t, W - r), -m);
      if (std::fabs(t) > kEps) {
        for (std::size_t i : band) shift_x(items[i], t);
        r += t;
      }
      const std::size_t n = band.size();
      double E = (W - r) - s;
      if (n >= 2 && E > kEps) {
        for (std::size_t k = 0; k + 1 < n; ++k) {
          const double step = E / static_cast<double>(n - 1 - k);
          if (step <= kEps) break;
          for (std::size_t q = k + 1; q < n; ++q) shift_x(items[band[q]], step);
          E -= step;
        }
      }
    }

    // Relaxation: each copy drifts towards the middle of the free stretch
    // between its left and right neighbours; damped so that neighbours
    // moving in the same pass do not chase each other.
    for (int pass = 0; pass < kRelaxationPasses; ++pass) {
      bool moved = false;
      for (std::size_t i = 0; i < items.size(); ++i) {
        poll_cancel();
        PlacedItem& p = items[i];
        const double w = p.width_in;
        const double x = p.x_in;
        if (w <= kEps || w >= W - kEps) {
          p.x_in = static_cast<float>(std::max(0.0, std::min(x, W - w)));
          continue;
        }
        double lo = 0.0;
        double hi = W - w;
        bool stays = false;
        for (std::size_t j = 0; j < items.size() && !stays; ++j) {
          if (j == i) continue;
          const PlacedItem& q = items[j];
          const double yi = p.y_in;
          const double hi_i = p.height_in;
          if (!(q.y_in + kEps < g + yi + hi_i && g + q.y_in + q.height_in > yi + kEps)) continue;
          if (g + q.x_in + q.width_in <= x + kEps) {
            lo = std::max(lo, g + q.x_in + q.width_in);
          } else if (q.x_in + kEps < g + w + x) {
            stays = true;
          } else {
            hi = std::min(hi, q.x_in - w - g);
          }
        }
        if (stays || !(lo + kEps <= hi)) continue;
        const double target = std::clamp(x + ((lo + hi) / 2.0 - x) * 0.55, lo, hi);
        if (std::fabs(target - x) > 1e-4) {
          p.x_in = static_cast<float>(target);
          moved = true;
        }
      }
      if (!moved) break;
    }
  }
}

void NestingLayout::improve_sheet_tails(std::vector<Sheet>& sheets) const {
  const float W = sheet_width;
  const float L = max_length;
  const float g = effective_gap();
  for (Sheet& sheet : sheets) {
    if (sheet.items.size() < 2) continue;
    poll_cancel();
    const std::vector<PlacedItem> original = sheet.items;

    // Cuts at the top of tall copies that could lie flat across the sheet.
    std::vector<float> cuts;
    for (const PlacedItem& p : original) {
      if (p.height_in > p.width_in + 1e-4F && p.height_in <= W) cuts.push_back(p.y_in);
    }
    std::sort(cuts.begin(), cuts.end(), std::greater<float>());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (cuts.size() > kMaxCuts) cuts.resize(kMaxCuts);

    for (float c : cuts) {
      poll_cancel();
      std::vector<PlacedItem> head;
      std::vector<PlacedItem> tail;
      float G = 0.0F;
      for (const PlacedItem& p : original) {
        if (p.y_in + p.height_in + g <= c + 1e-4F) {
          head.push_back(p);
          G = std::max(G, p.y_in + p.height_in);
        } else {
          tail.push_back(p);
        }
      }
      if (tail.empty() || tail.size() > kMaxTail) continue;
      const float start = head.empty() ? 0.0F : G + g;

      for (int variant = 0; variant < 4; ++variant) {
        poll_cancel();
        std::vector<PlacedItem> laid = tail;
        for (PlacedItem& p : laid) {
          if (p.width_in < p.height_in && p.height_in <= W) {
            std::swap(p.width_in, p.height_in);
            p.rotated = !p.rotated;
          }
        }
        std::stable_sort(laid.begin(), laid.end(), [variant](const PlacedItem& a, const PlacedItem& b) {
          switch (variant) {
            case 0:
              if (a.y_in != b.y_in) return a.y_in < b.y_in;
              return a.x_in < b.x_in;
            case 1:
              return a.height_in > b.height_in;
            case 2:
              return a.width_in > b.width_in;
            default:
              return a.width_in * a.height_in > b.width_in * b.height_in;
          }
        });

        struct Row {
          float y;
          float height;
          float right;
        };
        std::vector<Row> rows;
        bool failed = false;
        for (PlacedItem& p : laid) {
          poll_cancel();
          const float w = p.width_in;
          const float h = p.height_in;
          if (!(w > 0.0F) || !(h > 0.0F) || w > W) {
            failed = true;
            break;
          }
          auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const Row& r) { return r.height >= h && r.right + g + w <= W; });
          if (row != rows.end()) {
            p.x_in = row->right + g;
            p.y_in = row->y;
            row->right = p.x_in + w;
            continue;
          }
          const float y = rows.empty() ? start : rows.back().y + rows.back().height + g;
          if (y + h >= sheet.used_length - 1e-4F || y + h > L) {
            failed = true;
            break;
          }
          rows.push_back({y, h, w});
          p.x_in = 0.0F;
          p.y_in = y;
        }
        if (failed) continue;

        float used = G;
        for (const PlacedItem& p : laid) used = std::max(used, p.y_in + p.height_in);
        if (!(used < sheet.used_length - 1e-4F)) continue;
        for (PlacedItem& p : laid) {
          if (p.y_in < start) continue;
          auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.y == p.y_in; });
          if (row != rows.end()) p.x_in += (W - row->right) / 2.0F;
        }
        std::vector<Sheet> candidate(1);
        candidate[0].items = head;
        candidate[0].items.insert(candidate[0].items.end(), laid.begin(), laid.end());
        if (!sheets_respect_requested_gap(candidate, g, cancel)) continue;
        sheet.items = std::move(candidate[0].items);
        sheet.used_length = used;
      }
    }
  }
}

}  // namespace dtf
