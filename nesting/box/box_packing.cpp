// The two packers of box nesting: a free-rectangle packer (best fit over
// maximal free rectangles, after Jukka Jylänki's MAXRECTS) and a shelf packer
// that lays copies in rows. Each turns one ordered copy list into a
// complete candidate layout.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "nesting/box/nesting_layout.h"
#include "nesting/common/tolerance_order.h"

namespace dtf {

namespace {

// Every fit test lets a copy exceed the free space by this much; the copy
// is then recorded at the space's size.
constexpr float kFit = 0.01F;
constexpr float kContain = 1e-4F;

float area_of(float w, float h) { return w * h; }

bool contains(const auto& outer, const auto& inner) {
  return inner.x + kContain >= outer.x && inner.y + kContain >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width + kContain &&
         inner.y + inner.height <= outer.y + outer.height + kContain;
}

// Drops every rectangle that another entry contains (within 1e-4). Of two
// rectangles that contain each other (identical within the tolerance) the
// earlier one stays, so that free space is never lost. Only entries marked
// fresh can be contained in another: the rest come from a list that was
// pruned already, and the new pieces are subsets of entries of that list.
template <typename Rect>
std::vector<Rect> prune(const std::vector<Rect>& rects, const std::vector<char>* fresh,
                        const std::function<void()>& poll) {
  std::vector<Rect> kept;
  kept.reserve(rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    poll();
    bool dropped = false;
    if (fresh == nullptr || (*fresh)[i]) {
      for (std::size_t j = 0; j < rects.size() && !dropped; ++j) {
        if (j == i || !contains(rects[j], rects[i])) continue;
        const bool mutual = contains(rects[i], rects[j]);
        dropped = !(mutual && i < j);
      }
    }
    if (!dropped) kept.push_back(rects[i]);
  }
  return kept;
}

}  // namespace

void NestingLayout::poll_cancel() const {
  if (cancel && cancel()) throw NestingCancelled();
}

bool NestingLayout::find_best_rect(const std::vector<FreeRect>& free_rects, float w, float h, bool prefer_height,
                                   BestFit& best) const {
  using Key = std::tuple<float, float, int, float, float, float>;
  bool found = false;
  Key best_key{};
  for (const FreeRect& r : free_rects) {
    poll_cancel();
    for (int turned = 0; turned < 2; ++turned) {
      const float pw = turned ? h : w;
      const float ph = turned ? w : h;
      if (!(pw <= r.width + kFit && ph <= r.height + kFit)) continue;
      const int width_match = (!turned && w >= r.width - kFit) ? 0 : 1;
      const float preference = prefer_height ? ph : pw;
      const float short_leftover = std::min(std::max(r.width - pw, 0.0F), std::max(r.height - ph, 0.0F));
      const float area_leftover = area_of(r.width, r.height) - area_of(w, h);
      const Key key{r.y, r.x, width_match, preference, short_leftover, area_leftover};
      if (!found || key < best_key) {
        found = true;
        best_key = key;
        best.rect = r;
        best.rotated = turned != 0;
      }
    }
  }
  return found;
}

std::vector<NestingLayout::FreeRect> NestingLayout::prune_rects(const std::vector<FreeRect>& rects) const {
  return prune(rects, nullptr, [this] { poll_cancel(); });
}

void NestingLayout::split_free_rects(WorkSheet& sheet, const FreeRect& placed_at, float placed_width,
                                     float placed_height, float gap_in) const {
  const float bx0 = std::max(placed_at.x - gap_in, 0.0F);
  const float bx1 = std::max(std::min(placed_at.x + placed_width + gap_in, sheet_width), bx0);
  const float by0 = std::max(placed_at.y - gap_in, 0.0F);
  const float by1 = std::max(std::min(placed_at.y + placed_height + gap_in, max_length), by0);

  std::vector<FreeRect> next;
  std::vector<char> fresh;
  next.reserve(sheet.free_rects.size() + 8);
  for (const FreeRect& f : sheet.free_rects) {
    poll_cancel();
    const float fx1 = f.x + f.width;
    const float fy1 = f.y + f.height;
    if (bx1 <= f.x || bx0 >= fx1 || by1 <= f.y || by0 >= fy1) {
      next.push_back(f);
      fresh.push_back(0);
      continue;
    }
    auto piece = [&](float x, float y, float w, float h) {
      next.push_back({x, y, w, h});
      fresh.push_back(1);
    };
    if (by0 > f.y) piece(f.x, f.y, f.width, by0 - f.y);
    if (by1 < fy1) piece(f.x, by1, f.width, fy1 - by1);
    if (bx0 > f.x) piece(f.x, f.y, bx0 - f.x, f.height);
    if (bx1 < fx1) piece(bx1, f.y, fx1 - bx1, f.height);
  }
  sheet.free_rects = prune(next, &fresh, [this] { poll_cancel(); });
}

bool NestingLayout::fits_empty_sheet(const WorkItem& item) const {
  const float w = item.width_in;
  const float h = item.height_in;
  return (w <= sheet_width + kFit && h <= max_length + kFit) || (h <= sheet_width + kFit && w <= max_length + kFit);
}

std::string NestingLayout::sheet_limit_reason() const {
  char text[96];
  std::snprintf(text, sizeof text, "sheet count limit reached (max %d sheets)", static_cast<int>(max_sheets));
  return text;
}

std::string NestingLayout::classify_unplaced_reason(const WorkItem& item) const {
  const float w = item.width_in;
  const float h = item.height_in;
  const float W = sheet_width;
  const float L = max_length;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0F) || !(h > 0.0F)) {
    return "invalid size (width/height must be positive)";
  }
  if (!std::isfinite(W) || !std::isfinite(L) || !(W > 0.0F) || !(L > 0.0F)) {
    return "invalid sheet constraints (width/max length must be positive)";
  }
  if (max_sheets < 1) return "invalid sheet constraints (max_sheets must be positive)";
  if (fits_empty_sheet(item)) return "no free rectangle available within sheet constraints";
  const char* lead = "does not fit sheet constraints in any orientation ";
  if (w > W + kFit && h > W + kFit) {
    lead = "too wide for sheet width in both orientations ";
  } else if (w > L + kFit && h > L + kFit) {
    lead = "too high for max sheet length in both orientations ";
  }
  char detail[160];
  std::snprintf(detail, sizeof detail, "(item %.2fx%.2f in, sheet %.2fx%.2f in)", static_cast<double>(w),
                static_cast<double>(h), static_cast<double>(W), static_cast<double>(L));
  return std::string(lead) + detail;
}

NestingResult::UnplacedItem NestingLayout::unplaced_from(const WorkItem& item, std::string reason) const {
  NestingResult::UnplacedItem u;
  u.id = item.id;
  u.source_id = item.source_id;
  u.source_path = item.source_path;
  u.width_in = item.width_in;
  u.height_in = item.height_in;
  u.reason = std::move(reason);
  u.page_index = item.page_index;
  u.page_count = item.page_count;
  u.crop = item.crop;
  u.title = item.title;
  return u;
}

namespace {

PlacedItem placed_from(const auto& item, float x, float y, float w, float h, bool rotated) {
  PlacedItem p;
  p.id = item.id;
  p.source_id = item.source_id;
  p.source_path = item.source_path;
  p.x_in = x;
  p.y_in = y;
  p.width_in = w;
  p.height_in = h;
  p.source_width_in = item.width_in;
  p.source_height_in = item.height_in;
  p.rotated = rotated;
  p.rotation_degrees = 0.0;
  p.page_index = item.page_index;
  p.page_count = item.page_count;
  p.crop = item.crop;
  p.title = item.title;
  return p;
}

float sheet_extent(const std::vector<PlacedItem>& items) {
  float used = 0.0F;
  for (const PlacedItem& p : items) used = std::max(used, p.y_in + p.height_in);
  return used;
}

}  // namespace

NestingResult NestingLayout::try_pack(const std::vector<WorkItem>& items, bool prefer_height) const {
  const float g = effective_gap();
  auto area = [](const WorkItem& it) { return it.width_in * it.height_in; };

  // Copies well below the median area wait for the second phase, where they
  // fill the holes the large copies left.
  float threshold = 3.0F;
  if (!items.empty()) {
    std::vector<float> areas;
    areas.reserve(items.size());
    for (const WorkItem& it : items) areas.push_back(area(it));
    std::sort(areas.begin(), areas.end());
    threshold = std::max(0.35F * areas[areas.size() / 2], 3.0F);
  }

  NestingResult result;
  std::vector<WorkItem> remaining = items;
  while (!remaining.empty() && static_cast<std::int64_t>(result.sheets.size()) < max_sheets) {
    poll_cancel();
    WorkSheet ws;
    ws.free_rects.push_back({0.0F, 0.0F, sheet_width, max_length});

    auto place = [&](const WorkItem& it, const BestFit& fit) {
      const float pw = std::min(fit.rotated ? it.height_in : it.width_in, fit.rect.width);
      const float ph = std::min(fit.rotated ? it.width_in : it.height_in, fit.rect.height);
      ws.items.push_back(placed_from(it, fit.rect.x, fit.rect.y, pw, ph, fit.rotated));
      ws.used_length = std::max(ws.used_length, fit.rect.y + ph);
      split_free_rects(ws, fit.rect, pw, ph, g);
    };
    auto offer_all = [&](bool large_only) {
      bool any = false;
      std::vector<WorkItem> left;
      left.reserve(remaining.size());
      for (WorkItem& it : remaining) {
        poll_cancel();
        BestFit fit;
        if ((!large_only || area(it) > threshold) &&
            find_best_rect(ws.free_rects, it.width_in, it.height_in, prefer_height, fit)) {
          place(it, fit);
          any = true;
        } else {
          left.push_back(std::move(it));
        }
      }
      remaining = std::move(left);
      return any;
    };

    std::sort(remaining.begin(), remaining.end(),
              [&](const WorkItem& a, const WorkItem& b) { return area(a) > area(b); });
    offer_all(true);
    std::sort(remaining.begin(), remaining.end(),
              [&](const WorkItem& a, const WorkItem& b) { return area(a) < area(b); });
    for (int pass = 0; pass < 3 && !remaining.empty(); ++pass) {
      if (!offer_all(false)) break;
    }

    // A copy alone in its stretch of film is laid flat when it fits across:
    // the film it saves is its height minus its width.
    bool turned_any = false;
    for (std::size_t i = 0; i < ws.items.size(); ++i) {
      PlacedItem& p = ws.items[i];
      bool shares_span = false;
      for (std::size_t j = 0; j < ws.items.size() && !shares_span; ++j) {
        if (j == i) continue;
        const PlacedItem& q = ws.items[j];
        shares_span = std::max(p.y_in, q.y_in) < std::min(p.y_in + p.height_in, q.y_in + q.height_in);
      }
      if (shares_span || !(p.height_in > p.width_in) || !(p.height_in <= sheet_width)) continue;
      std::swap(p.width_in, p.height_in);
      p.rotated = !p.rotated;
      p.x_in = 0.0F;
      turned_any = true;
    }
    if (turned_any && ws.items.size() >= 2) compact_placed_items_y(ws.items, g);

    if (ws.items.empty()) break;
    Sheet sheet;
    sheet.items = std::move(ws.items);
    sheet.used_length = sheet_extent(sheet.items);
    result.sheets.push_back(std::move(sheet));
  }
  result.score = nesting_score(result.sheets);

  const bool limit_reached = static_cast<std::int64_t>(result.sheets.size()) >= max_sheets;
  for (const WorkItem& it : remaining) {
    result.unplaced.push_back(
        unplaced_from(it, limit_reached && fits_empty_sheet(it) ? sheet_limit_reason() : classify_unplaced_reason(it)));
  }
  return result;
}

NestingResult NestingLayout::try_pack_shelf_rows(const std::vector<WorkItem>& items) const {
  const float g = effective_gap();
  const float W = sheet_width;
  const float L = max_length;
  struct ShelfItem {
    const WorkItem* item;
    float placed_width;
    float placed_height;
    bool rotated;
    bool fits;
  };

  std::vector<ShelfItem> shelf;
  shelf.reserve(items.size());
  for (const WorkItem& it : items) {
    const float w = it.width_in;
    const float h = it.height_in;
    const bool w_across = w <= W + kFit;
    const bool h_across = h <= W + kFit;
    bool fits = false;
    bool rotated = false;
    if (w_across && h_across) {
      fits = std::min(w, h) <= L + kFit;
      rotated = !(h <= L + kFit);
    } else if (w_across) {
      fits = h <= L + kFit;
    } else if (h_across) {
      fits = w <= L + kFit;
      rotated = true;
    }
    shelf.push_back({&it, std::min(W, rotated ? h : w), std::min(L, rotated ? w : h), rotated, fits});
  }

  NestingResult result;
  std::vector<const WorkItem*> over_limit;
  Sheet current;
  std::int32_t opened = 1;
  float row_y = 0.0F;
  float row_extent = 0.0F;
  float row_height = 0.0F;
  bool limit_hit = false;
  for (const ShelfItem& s : shelf) {
    if (!s.fits) continue;
    poll_cancel();
    if (limit_hit) {
      over_limit.push_back(s.item);
      continue;
    }
    const bool row_holds = row_extent > kFit || row_height > kFit;
    if (row_holds && g + row_extent + s.placed_width > W + kFit) {
      row_y = row_y + row_height + g;
      row_extent = 0.0F;
      row_height = 0.0F;
    }
    if (row_y + s.placed_height > L + kFit) {
      if (!current.items.empty()) result.sheets.push_back(std::move(current));
      current = Sheet{};
      if (opened >= max_sheets) {
        limit_hit = true;
        over_limit.push_back(s.item);
        continue;
      }
      ++opened;
      row_y = 0.0F;
      row_extent = 0.0F;
      row_height = 0.0F;
    }
    const bool row_empty = !(row_extent > kFit) && !(row_height > kFit);
    const float x = row_empty ? 0.0F : row_extent + g;
    current.items.push_back(placed_from(*s.item, x, row_y, s.placed_width, s.placed_height, s.rotated));
    row_extent = x + s.placed_width;
    row_height = std::max(row_height, s.placed_height);
    current.used_length = std::max(current.used_length, row_y + s.placed_height);
  }
  if (!current.items.empty()) result.sheets.push_back(std::move(current));
  result.score = nesting_score(result.sheets);

  for (const WorkItem* it : over_limit) result.unplaced.push_back(unplaced_from(*it, sheet_limit_reason()));
  for (const ShelfItem& s : shelf) {
    if (!s.fits) result.unplaced.push_back(unplaced_from(*s.item, classify_unplaced_reason(*s.item)));
  }
  return result;
}

void compact_placed_items_y(std::vector<PlacedItem>& items, float gap) {
  std::vector<double> ys;
  std::vector<double> xs;
  for (const PlacedItem& p : items) {
    ys.push_back(p.y_in);
    xs.push_back(p.x_in);
  }
  const std::vector<std::size_t> order = nesting_detail::row_major_order(ys, xs, 1e-6);
  for (std::size_t k = 0; k < order.size(); ++k) {
    PlacedItem& p = items[order[k]];
    const float w = std::max(p.width_in, 0.0F);
    float floor_y = 0.0F;
    for (std::size_t t = 0; t < k; ++t) {
      const PlacedItem& q = items[order[t]];
      const float wq = std::max(q.width_in, 0.0F);
      if (p.x_in + 1e-6F < gap + q.x_in + wq && gap + p.x_in + w > q.x_in + 1e-6F) {
        floor_y = std::max(floor_y, gap + q.y_in + q.height_in);
      }
    }
    p.y_in = std::max(std::min(floor_y, p.y_in), 0.0F);
  }
}

}  // namespace dtf
