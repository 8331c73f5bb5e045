#pragma once

// Double-gamma tables: gradations (0..255 per ink) and ink amounts (a 16-bit
// scale on which gradation 255 of a straight line is 65280) related through
// a double-gamma curve with the gammas g0 and g255 in percent.
//
// The integer tables serve the engine: a decode table (gradation to amount)
// and an encode table (amount to a fine gradation in 1/32 steps). The
// per-ink CDoubleGammaTable serves the ink-amount customizer.

#include <cstdint>

#include "sdk/halftone/resources/gamma/encode_decode.h"

// Entry i: the amount of gradation i, at most 65535. Gammas below 1 are
// taken as 1 (a gamma of 0 at 255 has no curve). 0, or 1 for a null table.
int32_t GetDbgDecTable(uint32_t table[256], int32_t g0, int32_t g255);
// Entry j: the smallest fine gradation (0..8160) whose amount reaches
// 256 * j; entry 256 repeats entry 255. 0, or 1 for a null table or when the
// search passes 8160.
int32_t GetDbgEncTable(uint32_t table[257], int32_t g0, int32_t g255);
// The 8-bit gradation of an amount (0..65535; larger amounts count as 65535).
int32_t EncodeDoubleGamma(const uint32_t table[257], uint32_t amount);
// The gradation of the mean amount of a pair of gradations, each decoded
// through its own table; -1 when any pointer is null.
int32_t GetMeanInkValueDecodeEncode(const uint8_t pair[2], const uint32_t decode_a[256],
                                    const uint32_t decode_b[256], const uint32_t encode[257]);

class CDoubleGammaTable {
 public:
  CDoubleGammaTable();

  // Builds the tables; the maximum gradation does not change them.
  int32_t Initialize(int32_t g0, int32_t g255, int32_t max_gradation);
  double Grad2Amount2(uint8_t gradation) const;
  int32_t Grad2AmountInt32(uint8_t gradation) const;
  uint8_t Amount2Grad2(uint32_t amount) const;
  bool IsEnabled() const { return m_enable != 0; }

 private:
  int32_t m_enable = 0;
  double m_amount[256];
  uint8_t m_gradation[65536];
  int32_t m_amount_int[256];
  CEncodeDecode m_curve;
};
