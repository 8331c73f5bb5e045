#pragma once

// The double-gamma coding of ink values. An 8-bit ink value of a LUT stands
// for an ink amount (8.8 fixed point, 0xFF00 = 255.0) on a curve given by two
// percentages, the double-gamma values at 0 and at 255 (100 and 100 is the
// straight line). A decode table (256 entries) gives the amount of each value;
// an encode table (257 entries, in 1/32 of a value) gives, per whole amount
// j x 256, the first value whose amount reaches it. The reduction and
// white-print kernels average or rebuild amounts and encode them back.
//
// Every amount is held to 0xFF00 before an encode table is read: a value at
// 255 below 100 decodes to more than 255.0, and the reduction curves can push
// amounts up too, while the 257-entry encode table covers 0 .. 0xFFFF only.

#include <cstdint>

constexpr uint32_t kDoubleGammaMaxAmount = 0xFF00;

// 1 for a null table or a curve whose denominator is not positive somewhere
// (a value at 255 or at 0 of zero or below); nothing is written then.
int GetDbgDecTable(uint32_t* table, int32_t gamma0, int32_t gamma255);
// 1 as for the decode table, or when the code would pass 8160.
int GetDbgEncTable(uint32_t* table, int32_t gamma0, int32_t gamma255);

// The 8-bit value of an amount: the encode table read between two entries.
inline uint32_t EncodeDoubleGamma(const uint32_t* encode, uint32_t amount) {
  if (amount > kDoubleGammaMaxAmount) amount = kDoubleGammaMaxAmount;
  const uint32_t h = amount >> 8;
  const uint32_t l = amount & 0xFF;
  return (encode[h] + (((encode[h + 1] - encode[h]) * l) >> 8) + 16) >> 5;
}

// The value of the mean amount of two values, each through its own decode
// table; 0xFFFFFFFF when a table or the pair is missing.
inline uint32_t MeanInkValue(uint32_t p, uint32_t q, const uint32_t* decode_p, const uint32_t* decode_q,
                             const uint32_t* encode) {
  uint32_t a = decode_p[p & 0xFF];
  uint32_t b = decode_q[q & 0xFF];
  if (a > kDoubleGammaMaxAmount) a = kDoubleGammaMaxAmount;
  if (b > kDoubleGammaMaxAmount) b = kDoubleGammaMaxAmount;
  const uint32_t m = a + b;
  const uint32_t i = (m >> 9) & 0xFFFF;
  const uint32_t f = (m >> 1) & 0xFF;
  return (encode[i] + (((encode[i + 1] - encode[i]) * f) >> 8) + 16) >> 5;
}

uint32_t GetMeanInkValueDecodeEncode(const uint32_t* values, const uint32_t* const* decode_tables,
                                     const uint32_t* encode);

// Detail codes of the LUT creation for the double-gamma values of a LUT.
constexpr int32_t kDcErrGamma0 = 720001;
constexpr int32_t kDcErrGamma255 = 720002;

// What the LUT creation does with a LUT resource's double-gamma values: -1
// (missing) at 0 gives 720001 and at 255 720002; a value at 255 of zero or
// below is refused with 720002, and a curve the tables refuse with 720001.
// 0 when both tables are built.
int32_t Dcl_CreateDoubleGammaTables(uint32_t* decode, uint32_t* encode, int32_t gamma0, int32_t gamma255);
