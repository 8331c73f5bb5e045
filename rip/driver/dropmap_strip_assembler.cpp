#include "rip/driver/dropmap_strip_assembler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "rip/engine/row_chunks.h"

namespace dtf {
namespace {

std::int64_t checked_end(std::int64_t start, std::uint32_t extent, const char* axis) {
  if (start > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(extent)) {
    throw std::invalid_argument(std::string("DropMapStripAssembler: ") + axis + " coordinate overflow");
  }
  return start + extent;
}

bool any_nonzero(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= bytes[i];
  return any != 0;
}

}  // namespace

DropMapStripAssembler::DropMapStripAssembler(std::uint32_t sheet_width, std::uint32_t sheet_height,
                                             std::uint32_t strip_y, std::uint32_t strip_rows,
                                             std::uint32_t channel_count, OverlapPolicy policy)
    : sheet_width_(sheet_width), sheet_height_(sheet_height), strip_y_(strip_y), strip_rows_(strip_rows),
      policy_(policy) {
  if (sheet_width == 0 || sheet_height == 0 || strip_rows == 0 || channel_count == 0 || strip_y >= sheet_height ||
      sheet_height - strip_y < strip_rows) {
    throw std::invalid_argument("DropMapStripAssembler: invalid strip geometry");
  }
  channels_.resize(channel_count);
  for (DropMap& map : channels_) {
    map.width = sheet_width;
    map.height = strip_rows;
    map.allocate();
  }
  if (policy == OverlapPolicy::PixelOwnership) {
    owners_.assign(static_cast<std::size_t>(sheet_width) * strip_rows, 0);
  }
}

std::uint64_t DropMapStripAssembler::memory_bytes() const {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total = 128;
  const auto add = [&](std::uint64_t count, std::uint64_t unit) {
    if (unit != 0 && count > kMax / unit) throw std::length_error("DropMapStripAssembler: memory byte count overflow");
    const std::uint64_t bytes = count * unit;
    if (total > kMax - bytes) throw std::length_error("DropMapStripAssembler: memory byte count overflow");
    total += bytes;
  };
  add(channels_.capacity(), 32);
  for (const DropMap& map : channels_) add(map.data.capacity(), 1);
  add(owners_.capacity(), sizeof(std::uint32_t));
  add(scratch_.capacity(), 1);
  add(rects_.capacity(), 32);
  return total;
}

void DropMapStripAssembler::scatter(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y,
                                    std::uint32_t token, bool allow_clipping) {
  bundle.validate();
  if (token == std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("DropMapStripAssembler: placement token exceeds owner range");
  }
  if (bundle.maps.size() != channels_.size()) throw std::invalid_argument("DropMapStripAssembler: channel count mismatch");
  const std::uint32_t bw = bundle.width();
  const std::uint32_t bh = bundle.height();
  const std::int64_t x_end = checked_end(x, bw, "x");
  const std::int64_t y_end = checked_end(y, bh, "y");
  const std::int64_t sheet_w = sheet_width_;
  const std::int64_t sheet_h = sheet_height_;

  if (x < 0 || y < 0 || x_end > sheet_w || y_end > sheet_h) {
    if (!allow_clipping) throw std::invalid_argument("DropMapStripAssembler: placement is clipped by sheet bounds");
    // A clipped placement is acceptable only when nothing printable is
    // cut off: every dot outside the sheet would silently vanish.
    const std::int64_t keep_begin = std::clamp<std::int64_t>(-x, 0, bw);        // first column inside
    const std::int64_t keep_end = std::clamp<std::int64_t>(sheet_w - x, 0, bw);  // first column outside again
    for (const DropMap& map : bundle.maps) {
      for (std::uint32_t j = 0; j < bh; ++j) {
        const std::uint8_t* row = map.row(j);
        const std::int64_t s = y + j;
        const bool clipped_row = s < 0 || s >= sheet_h;
        // keep_begin <= keep_end: clamping keeps the order of -x < sheet_w - x.
        const bool lost = clipped_row ? any_nonzero(row, bw)
                                      : any_nonzero(row, static_cast<std::size_t>(keep_begin)) ||
                                            any_nonzero(row + keep_end, static_cast<std::size_t>(bw - keep_end));
        if (lost) throw std::invalid_argument("DropMapStripAssembler: non-zero output is clipped by sheet bounds");
      }
    }
  }

  const ScatteredRect visible{std::max<std::int64_t>(x, 0), std::min(x_end, sheet_w),
                              std::max<std::int64_t>(y, strip_y_),
                              std::min<std::int64_t>(y_end, static_cast<std::int64_t>(strip_y_) + strip_rows_)};
  if (visible.x_begin >= visible.x_end || visible.y_begin >= visible.y_end) return;

  if (policy_ == OverlapPolicy::DisjointRectangles) {
    for (const ScatteredRect& r : rects_) {
      if (r.x_begin < visible.x_end && visible.x_begin < r.x_end && r.y_begin < visible.y_end &&
          visible.y_begin < r.y_end) {
        throw std::runtime_error("DropMapStripAssembler: overlapping placement rectangles");
      }
    }
    rects_.push_back(visible);
    copy_rectangle(bundle, x, y, visible);
  } else {
    merge_owned_pixels(bundle, x, y, visible, token);
  }
}

void DropMapStripAssembler::copy_rectangle(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y,
                                           const ScatteredRect& r) {
  const auto width = static_cast<std::size_t>(r.x_end - r.x_begin);
  const auto bundle_x = static_cast<std::size_t>(r.x_begin - x);
  const auto rows = static_cast<std::uint32_t>(r.y_end - r.y_begin);
  detail::run_row_chunks(rows, row_threads_, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t j = first; j < end; ++j) {
      const std::int64_t s = r.y_begin + j;
      const auto bundle_row = static_cast<std::uint32_t>(s - y);
      const auto out_row = static_cast<std::uint32_t>(s - strip_y_);
      for (std::size_t c = 0; c < channels_.size(); ++c) {
        std::memcpy(channels_[c].row(out_row) + r.x_begin, bundle.maps[c].row(bundle_row) + bundle_x, width);
      }
    }
  });
  scattered_bytes_ += width * channels_.size() * rows;
}

void DropMapStripAssembler::merge_owned_pixels(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y,
                                               const ScatteredRect& r, std::uint32_t token) {
  const auto width = static_cast<std::size_t>(r.x_end - r.x_begin);
  const auto rows = static_cast<std::size_t>(r.y_end - r.y_begin);
  const auto bundle_x = static_cast<std::size_t>(r.x_begin - x);
  const std::uint32_t owner = token + 1;

  // Pass 1: where does this placement put a drop in any channel?
  scratch_.assign(width * rows, 0);
  for (std::size_t j = 0; j < rows; ++j) {
    std::uint8_t* mask = scratch_.data() + j * width;
    const auto bundle_row = static_cast<std::uint32_t>(r.y_begin - y + static_cast<std::int64_t>(j));
    for (const DropMap& map : bundle.maps) {
      const std::uint8_t* src = map.row(bundle_row) + bundle_x;
      for (std::size_t i = 0; i < width; ++i) mask[i] |= src[i];
    }
  }
  // Pass 2: refuse before writing anything, so a conflict leaves the strip
  // exactly as it was.
  for (std::size_t j = 0; j < rows; ++j) {
    const std::uint8_t* mask = scratch_.data() + j * width;
    const std::uint32_t* owned =
        owners_.data() + (static_cast<std::size_t>(r.y_begin - strip_y_) + j) * sheet_width_ + r.x_begin;
    for (std::size_t i = 0; i < width; ++i) {
      if (mask[i] != 0 && owned[i] != 0 && owned[i] != owner) {
        throw std::runtime_error("DropMapStripAssembler: conflicting non-zero placement pixels");
      }
    }
  }
  // Pass 3: masked select; the placement's empty pixels never erase the
  // drops of another placement.
  for (std::size_t j = 0; j < rows; ++j) {
    const std::uint8_t* mask = scratch_.data() + j * width;
    const auto bundle_row = static_cast<std::uint32_t>(r.y_begin - y + static_cast<std::int64_t>(j));
    const auto out_row = static_cast<std::uint32_t>(r.y_begin - strip_y_ + static_cast<std::int64_t>(j));
    for (std::size_t c = 0; c < channels_.size(); ++c) {
      const std::uint8_t* src = bundle.maps[c].row(bundle_row) + bundle_x;
      std::uint8_t* dst = channels_[c].row(out_row) + r.x_begin;
      for (std::size_t i = 0; i < width; ++i) dst[i] = mask[i] != 0 ? src[i] : dst[i];
    }
    std::uint32_t* owned = owners_.data() + static_cast<std::size_t>(out_row) * sheet_width_ + r.x_begin;
    std::size_t drops = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (mask[i] != 0) {
        owned[i] = owner;
        ++drops;
      }
    }
    scattered_bytes_ += drops * channels_.size();
  }
}

}  // namespace dtf
