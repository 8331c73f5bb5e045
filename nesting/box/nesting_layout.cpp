// Box nesting entry: copies, the search over packing orders, the choice of
// the best candidate and its polish.

#include "nesting/box/nesting_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace dtf {

namespace {

constexpr double kGapSlack = 1e-4;

// The process-wide generator of the random packing orders: seeded once from
// the system's random device, on first use; the mutex guards every draw.
struct SharedShuffleGenerator {
  std::mutex mutex;
  std::mt19937 engine{std::random_device{}()};
};

SharedShuffleGenerator& shared_generator() {
  static SharedShuffleGenerator generator;
  return generator;
}

template <typename T>
void fisher_yates(std::vector<T>& items, std::mt19937& engine) {
  if (items.size() < 2) return;
  for (std::size_t i = items.size() - 1; i >= 1; --i) {
    std::uniform_int_distribution<std::size_t> pick(0, i);
    const std::size_t j = pick(engine);
    if (j != i) std::swap(items[i], items[j]);
  }
}

bool finite_positive(float v) { return std::isfinite(v) && v > 0.0F; }

}  // namespace

std::int32_t nesting_score(const std::vector<Sheet>& sheets) {
  if (sheets.empty()) return 0;
  float sum = 0.0F;
  for (const Sheet& sheet : sheets) sum += sheet.used_length;
  const double score = static_cast<double>(sheets.size()) * 1000000.0 + std::trunc(static_cast<double>(sum));
  const double limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
  if (!(score < limit)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(score);
}

bool sheets_respect_requested_gap(const std::vector<Sheet>& sheets, float gap, const std::function<bool()>& cancel) {
  const double g = std::max(static_cast<double>(gap), 0.0);
  for (const Sheet& sheet : sheets) {
    const std::vector<PlacedItem>& items = sheet.items;
    for (std::size_t a = 0; a < items.size(); ++a) {
      if (cancel && cancel()) throw NestingCancelled();
      const double xa = items[a].x_in;
      const double ya = items[a].y_in;
      const double wa = std::max(static_cast<double>(items[a].width_in), 0.0);
      const double ha = std::max(static_cast<double>(items[a].height_in), 0.0);
      for (std::size_t b = a + 1; b < items.size(); ++b) {
        const double xb = items[b].x_in;
        const double yb = items[b].y_in;
        const double wb = std::max(static_cast<double>(items[b].width_in), 0.0);
        const double hb = std::max(static_cast<double>(items[b].height_in), 0.0);
        const bool apart = xa + wa + g <= xb + kGapSlack || xb + wb + g <= xa + kGapSlack ||
                           ya + ha + g <= yb + kGapSlack || yb + hb + g <= ya + kGapSlack;
        if (!apart) return false;
      }
    }
  }
  return true;
}

void NestingLayout::shuffle_inplace(std::vector<WorkItem>& items) const {
  if (items.size() < 2) return;
  SharedShuffleGenerator& generator = shared_generator();
  std::lock_guard<std::mutex> lock(generator.mutex);
  fisher_yates(items, generator.engine);
}

void NestingLayout::append_unplaced_from_work_items(NestingResult& result, const std::vector<WorkItem>& items) const {
  for (const WorkItem& item : items) result.unplaced.push_back(unplaced_from(item, classify_unplaced_reason(item)));
}

NestingResult NestingLayout::calculate(const std::vector<NestingItem>& items) const {
  poll_cancel();
  std::vector<WorkItem> valid;
  std::vector<WorkItem> invalid;
  for (const NestingItem& item : items) {
    for (std::int32_t i = 0; i < item.quantity; ++i) {
      poll_cancel();
      WorkItem w;
      w.id = item.quantity < 2 ? item.id : item.id + "_" + std::to_string(i);
      w.source_id = item.id;
      w.source_path = item.source_path;
      w.page_index = item.page_index;
      w.page_count = item.page_count;
      w.crop = item.crop;
      w.width_in = item.width_in;
      w.height_in = item.height_in;
      w.title = item.title;
      (finite_positive(w.width_in) && finite_positive(w.height_in) ? valid : invalid).push_back(std::move(w));
    }
  }

  NestingResult empty;
  if (!finite_positive(sheet_width) || !finite_positive(max_length) || max_sheets < 1) {
    append_unplaced_from_work_items(empty, invalid);
    append_unplaced_from_work_items(empty, valid);
    return empty;
  }
  if (valid.empty()) {
    append_unplaced_from_work_items(empty, invalid);
    return empty;
  }

  std::unordered_map<std::string, std::size_t> expected;
  for (const WorkItem& w : valid) ++expected[w.id];
  auto accounts_for_every_copy = [&](const NestingResult& r) {
    std::unordered_map<std::string, std::size_t> left = expected;
    std::size_t seen = 0;
    auto take = [&](const std::string& id) {
      auto it = left.find(id);
      if (it == left.end() || it->second == 0) return false;
      --it->second;
      ++seen;
      return true;
    };
    for (const Sheet& sheet : r.sheets) {
      for (const PlacedItem& p : sheet.items) {
        if (!take(p.id)) return false;
      }
    }
    for (const NestingResult::UnplacedItem& u : r.unplaced) {
      if (!take(u.id)) return false;
    }
    return seen == valid.size();
  };

  const float g = effective_gap();
  NestingResult best;
  bool have_best = false;
  auto consider = [&](NestingResult&& candidate) {
    poll_cancel();
    if (static_cast<std::int64_t>(candidate.sheets.size()) > max_sheets) return;
    if (!accounts_for_every_copy(candidate)) return;
    if (!sheets_respect_requested_gap(candidate.sheets, g, cancel)) return;
    if (!have_best || candidate.unplaced.size() < best.unplaced.size() ||
        (candidate.unplaced.size() == best.unplaced.size() && candidate.score < best.score)) {
      best = std::move(candidate);
      have_best = true;
    }
  };

  using Key = float (*)(const WorkItem&);
  static constexpr Key kOrders[] = {
      [](const WorkItem& w) { return w.width_in * w.height_in; },
      [](const WorkItem& w) { return std::max(w.width_in, w.height_in); },
      [](const WorkItem& w) { return w.height_in; },
      [](const WorkItem& w) { return w.width_in; },
      [](const WorkItem& w) { return w.height_in / w.width_in; },
  };
  auto sorted_by = [&](Key key) {
    std::vector<WorkItem> copy = valid;
    std::sort(copy.begin(), copy.end(), [key](const WorkItem& a, const WorkItem& b) { return key(a) > key(b); });
    return copy;
  };

  std::optional<std::mt19937> seeded;
  if (random_seed) seeded.emplace(*random_seed);
  auto shuffled = [&] {
    std::vector<WorkItem> copy = valid;
    if (seeded) {
      fisher_yates(copy, *seeded);
    } else {
      shuffle_inplace(copy);
    }
    return copy;
  };

  for (bool prefer_height : {false, true}) {
    for (Key key : kOrders) {
      poll_cancel();
      consider(try_pack(sorted_by(key), prefer_height));
    }
    for (int round = 0; round < 4; ++round) {
      poll_cancel();
      consider(try_pack(shuffled(), prefer_height));
    }
  }
  for (Key key : kOrders) {
    poll_cancel();
    consider(try_pack_shelf_rows(sorted_by(key)));
  }

  if (!have_best) throw std::runtime_error("Nesting stopped: no layout candidate preserved the requested item gap.");
  beautify_sheets(best.sheets);
  if (!sheets_respect_requested_gap(best.sheets, g, cancel)) {
    throw std::runtime_error("Nesting stopped: layout beautification violated the requested item gap.");
  }
  improve_sheet_tails(best.sheets);
  best.score = nesting_score(best.sheets);
  append_unplaced_from_work_items(best, invalid);
  return best;
}

}  // namespace dtf
