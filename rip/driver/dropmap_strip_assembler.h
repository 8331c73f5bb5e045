#pragma once

#include <cstdint>
#include <vector>

#include "rip/common/drop_map.h"
#include "rip/driver/final_dropmap_cache.h"

namespace dtf {

// The output drop maps of one sheet strip, into which placement bundles
// screened in their own device grids are scattered at their sheet offsets.
// It guarantees that no printable dot is lost at the sheet edge and that two
// placements never fight over a dot. One thread at a time.
class DropMapStripAssembler {
 public:
  enum class OverlapPolicy : std::uint8_t {
    // Rectangles may overlap; only a placement's drop pixels are written,
    // and each may belong to one placement only.
    PixelOwnership = 0,
    // Rectangles must not overlap; every byte of a rectangle is copied.
    DisjointRectangles = 1,
  };

  // Sheet coordinates, end exclusive.
  struct ScatteredRect {
    std::int64_t x_begin = 0;
    std::int64_t x_end = 0;
    std::int64_t y_begin = 0;
    std::int64_t y_end = 0;
  };

  DropMapStripAssembler(std::uint32_t sheet_width, std::uint32_t sheet_height, std::uint32_t strip_y,
                        std::uint32_t strip_rows, std::uint32_t channel_count, OverlapPolicy policy);

  // Copies the part of `bundle` (top-left at sheet device pixel x, y) that
  // falls into the strip. `token` identifies the placement. A failing call
  // leaves the output as it was.
  void scatter(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y, std::uint32_t token,
               bool allow_clipping);

  // The strip's maps, sheet_width x strip_rows each, one per channel.
  const std::vector<DropMap>& channels() const { return channels_; }
  // Hands the finished maps over without a copy; the assembler is spent.
  std::vector<DropMap> take_channels() { return std::move(channels_); }
  std::uint64_t scattered_bytes() const { return scattered_bytes_; }
  std::uint64_t memory_bytes() const;
  // Threads that share the rows of one copied rectangle (1 by default);
  // the rows are disjoint, so the strip is the same for any count.
  void set_row_threads(unsigned threads) { row_threads_ = threads == 0 ? 1 : threads; }

 private:
  void copy_rectangle(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y, const ScatteredRect& r);
  void merge_owned_pixels(const FinalDropMapBundle& bundle, std::int64_t x, std::int64_t y, const ScatteredRect& r,
                          std::uint32_t token);

  std::uint32_t sheet_width_;
  std::uint32_t sheet_height_;
  std::uint32_t strip_y_;
  std::uint32_t strip_rows_;
  OverlapPolicy policy_;
  std::vector<DropMap> channels_;
  // PixelOwnership: per strip pixel, 0 or the owning placement's token + 1.
  std::vector<std::uint32_t> owners_;
  // Per call: non-zero where the placement has a drop in any channel.
  std::vector<std::uint8_t> scratch_;
  // DisjointRectangles: the rectangles scattered so far.
  std::vector<ScatteredRect> rects_;
  std::uint64_t scattered_bytes_ = 0;
  unsigned row_threads_ = 1;
};

}  // namespace dtf
