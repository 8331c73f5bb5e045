#pragma once

// Small fixtures of the engine's unit tests: a memory manager over the
// system allocator, SML tables with the same entries at every level, and
// dither matrices stored as the dither-data builder stores them for the
// host binarizer.

#include <cstdint>
#include <vector>

#include "sdk/halftone/engine/data/dither_data.h"
#include "sdk/halftone/engine/data/sml_data.h"

namespace engine_unit {

struct Memory {
  MemMgr* manager = Mgr_CreateSystemMemMgr();
  ~Memory() { Mgr_DeleteMemMgr(manager); }
  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
};

// `levels` rows of the given entries (cycled when fewer are given).
struct Table {
  std::vector<uint32_t> rates;
  int32_t entry;
  SmlColorData colour{};
  Table(int32_t levels, std::vector<uint32_t> row) : rates(size_t(levels) * row.size()), entry(int32_t(row.size())) {
    for (size_t i = 0; i < rates.size(); ++i) rates[i] = row[i % row.size()];
    colour.gradNum = levels;
    colour.dotNum = entry;
    colour.generateRate = rates.data();
  }
  void set(int32_t level, const std::vector<uint32_t>& row) {
    for (size_t k = 0; k < row.size(); ++k) rates[size_t(level) * size_t(entry) + k] = row[k];
  }
};

// Thresholds + 8192, each row extended with the start of the row shiftV
// lower.
struct Matrix {
  std::vector<uint16_t> stored;
  DthData data{};
  Matrix(int32_t w, int32_t h, int32_t shiftH, int32_t shiftV, const std::vector<int32_t>& thresholds) {
    const int32_t width = (w + 4) & ~1;
    stored.resize(size_t(width) * size_t(h) + 1);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int32_t sy = x < w ? y : (y + shiftV) % h;
        const int32_t sx = x < w ? x : x - w;
        stored[size_t(y) * size_t(width) + size_t(x)] = static_cast<uint16_t>(thresholds[size_t(sy) * size_t(w) + size_t(sx)] + 8192);
      }
    }
    data = DthData{w, h, shiftH, shiftV, stored.data(), width, 0};
  }
};

// Every threshold 0..4095 spread over a w x h matrix.
inline std::vector<int32_t> Spread(int32_t w, int32_t h) {
  std::vector<int32_t> t(size_t(w) * size_t(h));
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<int32_t>((i * 1237) % 4096);
  return t;
}

}  // namespace engine_unit
