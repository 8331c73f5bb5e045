#include "sdk/halftone/kernels/double_gamma.h"

#include <array>

namespace {

constexpr int64_t kMaxCode = 8160;  // 255 in 1/32 units

// The curve's denominator at a code distance u from the top (u = 8160 - code),
// in signed 64 bits: with the value at 0 below the value at 255 the curve term
// is negative, and unsigned arithmetic would wrap it into a meaningless table.
int64_t Denominator(int64_t top, int32_t gamma0, int32_t gamma255, int64_t u) {
  const int64_t spread = int64_t{gamma0} - gamma255;
  return top + ((spread * u) / 100) * u / kMaxCode;
}

int64_t Top(int32_t gamma255) { return int64_t{gamma255} * kMaxCode / 100; }

}  // namespace

int GetDbgDecTable(uint32_t* table, int32_t gamma0, int32_t gamma255) {
  if (table == nullptr) return 1;
  const int64_t top = Top(gamma255);
  std::array<uint32_t, 256> entries{};
  for (int64_t v = 0; v < 256; ++v) {
    const int64_t den = Denominator(top, gamma0, gamma255, kMaxCode - 32 * v);
    if (den <= 0) return 1;
    entries[v] = static_cast<uint32_t>(v * 2088960 / den);
  }
  for (int v = 0; v < 256; ++v) table[v] = entries[v];
  return 0;
}

int GetDbgEncTable(uint32_t* table, int32_t gamma0, int32_t gamma255) {
  if (table == nullptr) return 1;
  const int64_t top = Top(gamma255);
  if (top <= 0) return 1;
  const int64_t cap = 532684800 / top;  // the amount of value 255
  std::array<uint32_t, 257> entries{};
  int64_t code = 0;
  int64_t den = Denominator(top, gamma0, gamma255, kMaxCode);
  if (den <= 0) return 1;
  int64_t amount = 0;  // code 0 has amount 0 on every curve
  for (int64_t j = 0; j < 256; ++j) {
    const int64_t target = j * 256 < cap ? j * 256 : cap;
    while (amount < target) {
      if (++code > kMaxCode) return 1;
      den = Denominator(top, gamma0, gamma255, kMaxCode - code);
      if (den <= 0) return 1;
      amount = code * 65280 / den;
    }
    entries[j] = static_cast<uint32_t>(code);
  }
  entries[256] = entries[255];
  for (int j = 0; j < 257; ++j) table[j] = entries[j];
  return 0;
}

uint32_t GetMeanInkValueDecodeEncode(const uint32_t* values, const uint32_t* const* decode_tables,
                                     const uint32_t* encode) {
  if (values == nullptr || decode_tables == nullptr || decode_tables[0] == nullptr || decode_tables[1] == nullptr ||
      encode == nullptr) {
    return 0xFFFFFFFFu;
  }
  return MeanInkValue(values[0], values[1], decode_tables[0], decode_tables[1], encode);
}

int32_t Dcl_CreateDoubleGammaTables(uint32_t* decode, uint32_t* encode, int32_t gamma0, int32_t gamma255) {
  if (gamma0 == -1) return kDcErrGamma0;
  if (gamma255 == -1 || gamma255 <= 0) return kDcErrGamma255;
  if (GetDbgDecTable(decode, gamma0, gamma255) != 0) return kDcErrGamma0;
  if (GetDbgEncTable(encode, gamma0, gamma255) != 0) return kDcErrGamma0;
  return 0;
}
