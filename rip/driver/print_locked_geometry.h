#pragma once

// The grid arithmetic of print-locked screening: where a placement's local
// grid lands on the device sheet, how its rows split into blocks, the mask
// phase its render key anchors, and when two overlapping placements' ink
// comes close enough that they must be screened together. Pure functions;
// the pipeline (print_locked_pipeline.h) applies them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rip/engine/rip_engine.h"

namespace dtf {

// Rows of a placement's local grid and the device rows they produce, both
// counted from the grid's top.
struct BlockGeometry {
  std::uint32_t source_row = 0;
  std::uint32_t source_rows = 0;
  std::uint32_t device_row = 0;
  std::uint32_t device_rows = 0;
};

// Maximal runs [begin, end) of inked columns of one local row, ascending.
using InkSpanRow = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

namespace print_locked {

// round(a x g / f), moved back by one device pixel when rounding pushed a
// placement that fits the sheet in source pixels (a + b <= c) one pixel
// past the device sheet's edge. a = source origin, b = source extent, c =
// sheet source extent, d = device extent, e = sheet device extent, f =
// source DPI, g = device DPI.
std::int64_t placement_device_origin(std::int64_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                     std::uint32_t e, std::uint32_t f, std::uint32_t g);

// max(1, round(extent / (source_dpi / device_dpi))) in single precision.
std::uint32_t local_device_extent(std::uint32_t extent, std::uint32_t source_dpi, std::uint32_t device_dpi);

// Cuts `local_height` rows into blocks of at most `block_rows`, each
// mapping to at least one device row; the last ends at the device height.
// `zero_rows_message` is the std::runtime_error text of a block that maps
// to no device row.
std::vector<BlockGeometry> split_blocks(std::uint32_t local_height, std::uint32_t source_dpi,
                                        std::uint32_t device_y_dpi, std::uint32_t block_rows,
                                        const char* zero_rows_message);

// FNV-1a of the key, low and high 32 bits.
RipEngine::MaskPhase mask_phase_for_key(const std::string& render_key);

// `text` in double quotes, with every double quote and backslash inside
// preceded by a backslash.
std::string quoted_key_text(const std::string& text);

// How near, in source pixels, two overlapping placements' ink may come
// before they must be screened as one block: 2 x pad + 4, saturating. Each
// local grid reaches `local_pad_px` past its ink, so within both pads and a
// small margin the screening of one placement would miss the other's ink.
std::uint32_t ink_connection_tolerance_px(std::uint32_t local_pad_px);

// Whether an inked run of `a` (top-left at sheet source pixel ax, ay) comes
// within `v` source pixels of one of `b`, horizontally and vertically.
// `check` runs before every 256th row of `a`.
bool ink_spans_connected(const std::vector<InkSpanRow>& a, std::int64_t ax, std::int64_t ay,
                         const std::vector<InkSpanRow>& b, std::int64_t bx, std::int64_t by, std::uint32_t v,
                         const std::function<void()>& check);

}  // namespace print_locked
}  // namespace dtf
