#pragma once

// Binary masks packed 64 pixels to a word, and their erosion and dilation
// by structuring elements made of horizontal runs of offsets.

#include <cstdint>
#include <utility>
#include <vector>

namespace dtf::detail {

// One row of a structuring element: offsets (dx_min .. dx_max, dy).
struct MaskOffsetRowRange {
  std::int32_t dy = 0;
  std::int32_t dx_min = 0;
  std::int32_t dx_max = 0;
  std::int32_t count = 0;
};

// A width x height binary plane, each row a run of 64-bit words, pixel x
// in bit x mod 64 of word x / 64. Bits past the width are always 0.
class BitPlane {
 public:
  BitPlane() = default;
  BitPlane(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), words_((std::size_t{width} + 63) / 64),
        bits_(words_ * height, 0) {}

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t words_per_row() const { return words_; }
  bool empty() const { return bits_.empty(); }
  std::uint64_t* row(std::uint32_t y) { return bits_.data() + std::size_t{y} * words_; }
  const std::uint64_t* row(std::uint32_t y) const { return bits_.data() + std::size_t{y} * words_; }
  bool test(std::uint32_t x, std::uint32_t y) const { return (row(y)[x / 64] >> (x % 64)) & 1u; }
  void set(std::uint32_t x, std::uint32_t y) { row(y)[x / 64] |= std::uint64_t{1} << (x % 64); }
  // The word mask of the last word of a row: the bits inside the width.
  std::uint64_t last_word_mask() const {
    const std::uint32_t r = width_ % 64;
    return r == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << r) - 1;
  }

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::size_t words_ = 0;
  std::vector<std::uint64_t> bits_;
};

// ORs the set pixels (non-zero bytes) of a row of `width` bytes into the
// row's words.
void pack_mask_row(const std::uint8_t* bytes, std::uint32_t width, std::uint64_t* words);

// Writes 255 into a zeroed row of `width` bytes wherever the row's words
// have a bit set, touching no byte of a word without any, and returns the
// first set column and the last set column + 1 ({width, 0} for none).
std::pair<std::uint32_t, std::uint32_t> unpack_mask_row(const std::uint64_t* words, std::uint32_t width,
                                                        std::uint8_t* bytes);

// The set pixels (non-zero bytes) of a width x height byte plane. With
// `rows`, only rows whose entry is non-zero are read; the others are known
// to be 0 (their pages may never have been touched).
BitPlane pack_mask_plane(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t height, unsigned threads,
                         const std::vector<std::uint8_t>* rows = nullptr);

// Writes 255 into a zeroed width x height byte plane wherever `bits` is
// set (words without any set bit are not touched, so untouched pages of a
// calloc'd plane stay unmapped), and per row the first set column and the
// last set column + 1 (width and 0 for a row without any).
void unpack_mask_plane(const BitPlane& bits, std::uint8_t* bytes, std::vector<std::uint32_t>& row_begin,
                       std::vector<std::uint32_t>& row_end, unsigned threads);

// A list of (dx, dy) offsets as row ranges, sorted by dy and then dx; a row
// whose dx values are not one contiguous run becomes several ranges.
std::vector<MaskOffsetRowRange> offset_row_ranges(std::vector<std::pair<std::int32_t, std::int32_t>> offsets);

// Erosion (a pixel stays set when every offset lands on a set pixel inside
// the plane) or dilation (a pixel is set when any offset lands on a set
// pixel) of `src` by the element `ranges`, row chunks on `threads` threads.
BitPlane binary_morphology(const BitPlane& src, const std::vector<MaskOffsetRowRange>& ranges, bool erode,
                           unsigned threads);

}  // namespace dtf::detail
