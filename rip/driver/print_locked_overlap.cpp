#include <algorithm>
#include <deque>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "rip/compositor/strip_compositor.h"
#include "rip/driver/print_locked_pipeline.h"

namespace dtf {
namespace {

bool outside_sheet(const PrintLockedDropMapPipeline::PlacementRuntime& r, const PrintLockedDropMapPipelineConfig& c) {
  return r.device_x < 0 || r.device_y < 0 ||
         r.device_x + static_cast<std::int64_t>(r.device_width) > static_cast<std::int64_t>(c.sheet_device_width) ||
         r.device_y + static_cast<std::int64_t>(r.device_height) > static_cast<std::int64_t>(c.sheet_device_height);
}

bool rectangles_overlap(const PrintLockedDropMapPipeline::PlacementRuntime& a,
                        const PrintLockedDropMapPipeline::PlacementRuntime& b) {
  return b.device_x < a.device_x + a.device_width && a.device_x < b.device_x + b.device_width &&
         b.device_y < a.device_y + a.device_height && a.device_y < b.device_y + b.device_height;
}

// Runs of pixels that carry anything: ink in any plane, coverage, or the
// white the underbase synthesis started from.
void append_row_spans(const StripBuffer& strip, std::uint32_t row, std::vector<InkSpanRow>& spans) {
  const std::size_t width = strip.width;
  const std::size_t n = width * strip.height;
  const std::size_t offset = std::size_t{row} * width;
  std::vector<const std::uint8_t*> planes;
  for (const auto& plane : strip.planes) {
    if (plane.size() >= n) planes.push_back(plane.data() + offset);
  }
  for (const auto* aux : {&strip.alpha, &strip.white_before_adjust, &strip.explicit_white}) {
    if (aux->size() >= n) planes.push_back(aux->data() + offset);
  }
  InkSpanRow out;
  bool open = false;
  std::uint32_t begin = 0;
  for (std::uint32_t x = 0; x < width; ++x) {
    bool inked = false;
    for (const std::uint8_t* p : planes) {
      if (p[x] != 0) {
        inked = true;
        break;
      }
    }
    if (inked && !open) {
      begin = x;
      open = true;
    } else if (!inked && open) {
      out.emplace_back(begin, x);
      open = false;
    }
  }
  if (open) out.emplace_back(begin, static_cast<std::uint32_t>(width));
  spans.push_back(std::move(out));
}

}  // namespace

const std::vector<InkSpanRow>& PrintLockedDropMapPipeline::ink_spans(
    const PlacementRuntime& runtime, std::map<std::uint64_t, std::vector<InkSpanRow>>& memo) const {
  auto found = memo.find(runtime.group_leader);
  if (found != memo.end()) return found->second;
  std::vector<InkSpanRow> spans;
  spans.reserve(runtime.local_height);
  for (std::uint32_t y = 0; y < runtime.local_height;) {
    check_cancelled();
    const std::uint32_t rows = std::min(config_.block_source_rows, runtime.local_height - y);
    const StripBuffer strip = compose_placement_strip(runtime, y, rows);
    for (std::uint32_t r = 0; r < rows; ++r) append_row_spans(strip, r, spans);
    y += rows;
  }
  return memo.emplace(runtime.group_leader, std::move(spans)).first->second;
}

void PrintLockedDropMapPipeline::validate_non_overlapping_geometry() {
  const std::int64_t sheet_w = sheet_source_width();
  const std::int64_t sheet_h = compositor_.image_h_px();
  std::vector<std::size_t> clip_candidates;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t n = 0; n < runtimes_.size(); ++n) {
    if (outside_sheet(runtimes_[n], config_)) clip_candidates.push_back(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (rectangles_overlap(runtimes_[i], runtimes_[n])) pairs.emplace_back(i, n);
    }
  }
  has_device_overlaps_ = !pairs.empty();

  std::map<std::uint64_t, std::vector<InkSpanRow>> memo;
  for (const std::size_t n : clip_candidates) {
    const PlacementRuntime& r = runtimes_[n];
    const std::vector<InkSpanRow>& spans = ink_spans(r, memo);
    for (std::size_t row = 0; row < spans.size(); ++row) {
      if (spans[row].empty()) continue;
      const std::int64_t y = r.source_y + static_cast<std::int64_t>(row);
      bool clipped = y < 0 || y >= sheet_h;
      for (const auto& [begin, end] : spans[row]) {
        clipped = clipped || r.source_x + begin < 0 || r.source_x + end > sheet_w;
      }
      if (clipped) {
        throw std::invalid_argument("PrintLockedDropMapPipeline: artwork or annotation is clipped by sheet bounds");
      }
    }
  }

  // Two overlapping placements whose ink comes within the padding and a
  // few pixels of each other would be screened apart, each blind to the
  // other's ink; they are composed and screened as one block instead.
  const std::uint32_t v = print_locked::ink_connection_tolerance_px(config_.local_pad_px);
  std::vector<std::vector<std::size_t>> adjacent(runtimes_.size());
  for (const auto& [a, b] : pairs) {
    const PlacementRuntime& ra = runtimes_[a];
    const PlacementRuntime& rb = runtimes_[b];
    const std::vector<InkSpanRow>& sa = ink_spans(ra, memo);
    const std::vector<InkSpanRow>& sb = ink_spans(rb, memo);
    if (print_locked::ink_spans_connected(sa, ra.source_x, ra.source_y, sb, rb.source_x, rb.source_y, v,
                                          [this] { check_cancelled(); })) {
      adjacent[a].push_back(b);
      adjacent[b].push_back(a);
    }
  }

  std::vector<bool> visited(runtimes_.size(), false);
  for (std::size_t root = 0; root < runtimes_.size(); ++root) {
    if (visited[root]) continue;
    std::vector<std::uint64_t> members;
    std::deque<std::size_t> queue{root};
    visited[root] = true;
    while (!queue.empty()) {
      const std::size_t at = queue.front();
      queue.pop_front();
      members.push_back(at);
      for (const std::size_t next : adjacent[at]) {
        if (!visited[next]) {
          visited[next] = true;
          queue.push_back(next);
        }
      }
    }
    if (members.size() < 2) continue;
    std::sort(members.begin(), members.end());
    std::int64_t x0 = runtimes_[members.front()].source_x;
    std::int64_t y0 = runtimes_[members.front()].source_y;
    std::int64_t x1 = x0;
    std::int64_t y1 = y0;
    for (const std::uint64_t m : members) {
      const PlacementRuntime& r = runtimes_[m];
      x0 = std::min(x0, r.source_x);
      y0 = std::min(y0, r.source_y);
      x1 = std::max(x1, r.source_x + static_cast<std::int64_t>(r.local_width));
      y1 = std::max(y1, r.source_y + static_cast<std::int64_t>(r.local_height));
    }
    if (x1 - x0 > 4294967295ll || y1 - y0 > 4294967295ll) {
      throw std::length_error("PrintLockedDropMapPipeline: connected source extent overflow");
    }
    std::ostringstream key;
    key.imbue(std::locale::classic());
    key << "connected-source-v1|";
    for (const std::uint64_t m : members) {
      const PlacementRuntime& r = runtimes_[m];
      key << print_locked::quoted_key_text(r.render_key) << "@" << (r.source_x - x0) << "," << (r.source_y - y0)
          << ";";
      runtimes_[m].absorbed = true;
    }
    PlacementRuntime& block = runtimes_[root];
    block.absorbed = false;
    block.connected_members = members;
    block.source_x = x0;
    block.source_y = y0;
    block.local_width = static_cast<std::uint32_t>(x1 - x0);
    block.local_height = static_cast<std::uint32_t>(y1 - y0);
    block.render_key = key.str();
    set_device_geometry(block, static_cast<std::uint32_t>(sheet_w), static_cast<std::uint32_t>(sheet_h),
                        "PrintLockedDropMapPipeline: connected block maps to zero device rows");
    ++stats_.overlap_groups;
    stats_.grouped_sources += members.size();
  }

  std::map<std::string, std::vector<std::uint64_t>> by_key;
  for (const PlacementRuntime& r : runtimes_) {
    if (!r.absorbed) by_key[r.render_key].push_back(r.placement_index);
  }
  for (const auto& [key, members] : by_key) {
    for (const std::uint64_t m : members) {
      runtimes_[m].group_leader = members.front();
      runtimes_[m].group_size = members.size();
    }
  }
}

}  // namespace dtf
