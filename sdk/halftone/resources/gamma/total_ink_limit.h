#pragma once

// The total ink limit: when the summed amount of the counted inks of a pixel
// (or LUT node) exceeds the limit, those inks are scaled down together, each
// through its own double-gamma curve. The work is moved out of the pixel loop
// into two caller-owned tables: a scale table (per-mille factor per total)
// and the limit table (per ink and per-mille scale, the reduced gradation of
// each gradation and its amount).

#include <cstdint>

#include "sdk/halftone/resources/gamma/total_ink.h"

// The limit table: int32 count of counted inks (0 = not built), int32 x 20
// ink indexes, then per ink index c a byte region of 1001 scales x 256
// gradations, then the matching int32 amounts. Each ink's region holds all
// 1001 scales (0..1000 per mille): a stride of 1000 x 256 would let scale
// 1000 of one ink land on scale 0 of the next.
constexpr uint32_t kLimitTableHead = 84;
constexpr uint32_t kLimitScales = 1001;
constexpr uint32_t kLimitInkStride = kLimitScales * 256;  // 256256
constexpr uint32_t kLimitAmountsAt = kLimitTableHead + kCustomizerMaxInks * kLimitInkStride;
constexpr uint32_t kLimitTableSize = 26214564;  // the size the module controller keeps
static_assert(kLimitAmountsAt + 4ull * kCustomizerMaxInks * kLimitInkStride <= kLimitTableSize,
              "the limit table block has room for every ink's 1001 scales");

class CTotalInkLimit2 {
 public:
  CTotalInkLimit2() = default;
  virtual ~CTotalInkLimit2() = default;

  // The limit table must be kLimitTableSize bytes, the scale table
  // `scale_entries` int32.
  int32_t Initialize(int32_t limit_percent, const CInkAmountConverter* converter, CTotalInk* total, void* limit_table,
                     int32_t* scale_table, int32_t scale_entries);
  // Limits one pixel: count int32 inputs (the low byte of each is the
  // gradation), outputs written for the counted inks when limited, or all
  // count when not.
  int32_t GetInkAmount(int32_t count, const int32_t* input, int32_t* output);
  // The same on bytes through pointers (one per ink of the customizer), in
  // place; nothing is written for a pixel within the limit.
  int32_t GetInkAmount(int32_t unused, const uint8_t* const* input, uint8_t* const* output);

  int32_t GetTotalInk() const { return m_total; }
  int32_t GetTotalInkLimit() const { return m_limit_percent; }
  int32_t GetMaxTotalAfter() const { return m_max_after; }
  int32_t GetMaxTotalBefore() const { return m_max_before; }
  void InitMaxDuty() {}

 private:
  int32_t Scale(int32_t total) const;
  uint8_t* LimitBytes(int32_t ink, int32_t scale) const;
  int32_t LimitAmount(int32_t ink, int32_t scale, uint8_t gradation) const;
  template <typename In, typename Out>
  int32_t Limit(int32_t count, In input, Out output);

  CTotalInk* m_total_ink = nullptr;
  const CInkAmountConverter* m_converter = nullptr;
  int32_t m_limit_percent = -1;
  int32_t m_counted = 0;
  int32_t m_limit_amount = 0;
  int32_t m_total = 0;
  int32_t m_max_before = 0;
  int32_t m_max_after = 0;
  int32_t* m_scale = nullptr;
  int32_t m_scale_entries = 0;
  uint8_t* m_table = nullptr;
};
