#include "sdk/halftone/resources/gamma/double_gamma.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int64_t kFineSteps = 8160;       // 255 x 32
constexpr int64_t kDecodeScale = 2088960;  // 8160 x 256
constexpr int64_t kLastFine = 532684800;   // 8160 x 65280
constexpr uint32_t kMaxAmount = 65535;

// The fixed-point curve in signed 64-bit arithmetic: for g0 >= g255 it is
// the unsigned arithmetic of the original tables exactly, and for g0 < g255
// it follows the same curve instead of wrapping.
struct FixedCurve {
  int64_t g0;
  int64_t g255;
  int64_t d;
  FixedCurve(int32_t gamma0, int32_t gamma255)
      : g0(std::max(gamma0, 1)), g255(std::max(gamma255, 1)), d(g255 * kFineSteps / 100) {}
  int64_t denominator(int64_t s) const {
    const int64_t q = ((g0 - g255) * s) / 100;
    return d + (q * s) / kFineSteps;
  }
};

}  // namespace

int32_t GetDbgDecTable(uint32_t table[256], int32_t g0, int32_t g255) {
  if (table == nullptr) return 1;
  const FixedCurve curve(g0, g255);
  for (int64_t i = 0; i < 256; ++i) {
    const int64_t denominator = curve.denominator(kFineSteps - 32 * i);
    const int64_t amount = denominator > 0 ? (i * kDecodeScale) / denominator : (i == 0 ? 0 : kMaxAmount);
    // Amounts past 65535 (g255 below 100) would carry the pair mean of the
    // horizontal reduction past the encode table.
    table[i] = static_cast<uint32_t>(std::min<int64_t>(amount, kMaxAmount));
  }
  return 0;
}

int32_t GetDbgEncTable(uint32_t table[257], int32_t g0, int32_t g255) {
  if (table == nullptr) return 1;
  const FixedCurve curve(g0, g255);
  const int64_t last = kLastFine / curve.d;
  int64_t fine = 0;
  int64_t amount = 0;
  for (int64_t j = 0; j < 256; ++j) {
    const int64_t target = std::min(256 * j, last);
    while (amount < target) {
      if (++fine > kFineSteps) return 1;
      const int64_t denominator = curve.denominator(kFineSteps - fine);
      amount = denominator > 0 ? (fine * 65280) / denominator : target;
    }
    table[j] = static_cast<uint32_t>(fine);
  }
  table[256] = table[255];
  return 0;
}

int32_t EncodeDoubleGamma(const uint32_t table[257], uint32_t amount) {
  if (amount > kMaxAmount) amount = kMaxAmount;
  const uint32_t k = amount >> 8;
  const uint32_t r = amount & 0xFF;
  const int64_t low = table[k];
  const int64_t high = table[k + 1];
  return static_cast<int32_t>((low + (((high - low) * r) >> 8) + 16) >> 5);
}

int32_t GetMeanInkValueDecodeEncode(const uint8_t pair[2], const uint32_t decode_a[256], const uint32_t decode_b[256],
                                    const uint32_t encode[257]) {
  if (pair == nullptr || decode_a == nullptr || decode_b == nullptr || encode == nullptr) return -1;
  const uint32_t sum = decode_b[pair[1]] + decode_a[pair[0]];
  // The encode table has 257 entries; a decode table from elsewhere that
  // holds larger amounts still stays inside it.
  const uint32_t k = std::min<uint32_t>((sum >> 9) & 0xFFFF, 255);
  const uint32_t r = (sum >> 1) & 0xFF;
  const int64_t low = encode[k];
  const int64_t high = encode[k + 1];
  return static_cast<int32_t>((low + (((high - low) * r) >> 8) + 16) >> 5);
}

CDoubleGammaTable::CDoubleGammaTable() {
  std::memset(m_amount, 0, sizeof(m_amount));
  std::memset(m_gradation, 0, sizeof(m_gradation));
  std::memset(m_amount_int, 0, sizeof(m_amount_int));
}

int32_t CDoubleGammaTable::Initialize(int32_t g0, int32_t g255, int32_t /*max_gradation*/) {
  m_curve.Initialize(g0, g255, 4.0, -5.0, 2.0);
  for (int g = 0; g < 256; ++g) {
    const double amount = std::clamp(m_curve.DblGamma(g) * 256.0, 0.0, 65535.0);
    m_amount[g] = amount;
    m_amount_int[g] = static_cast<int32_t>(std::trunc(amount + 0.5));
  }
  for (int v = 0; v < 65536; ++v) {
    const double g = std::min(255.0, m_curve.InvDblGammaI(v / 256.0) + 0.5);
    m_gradation[v] = static_cast<uint8_t>(std::max(0.0, std::trunc(g)));
  }
  m_enable = 1;
  return 0;
}

double CDoubleGammaTable::Grad2Amount2(uint8_t gradation) const { return m_amount[gradation]; }

int32_t CDoubleGammaTable::Grad2AmountInt32(uint8_t gradation) const { return m_amount_int[gradation]; }

uint8_t CDoubleGammaTable::Amount2Grad2(uint32_t amount) const { return m_gradation[std::min<uint32_t>(amount, 65535)]; }
