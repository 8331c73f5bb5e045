#include "sdk/halftone/resources/tagged/translate_gamma.h"

namespace {

constexpr int32_t kPrimes[97] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,
    73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173,
    179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281,
    283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397, 401, 409,
    419, 421, 431, 433, 439, 443, 449, 457, 461, 463, 467, 479, 487, 491, 499, 503, 509};

// 5000 * ln(q) rounded for the k-th prime q; the last three entries are 0.
constexpr int32_t _LogTable[100] = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836, 17170, 18055, 18568, 18806, 19251,
    19851, 20388, 20554, 21023, 21313, 21452, 21847, 22094, 22443, 22874, 23076, 23174, 23364, 23457, 23637,
    24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590, 25766, 25937, 25992, 26261, 26313, 26416,
    26467, 26759, 27036, 27125, 27169, 27255, 27382, 27424, 27627, 27745, 27861, 27974, 28011, 28120, 28192,
    28227, 28401, 28634, 28699, 28731, 28795, 29011, 29100, 29247, 29275, 29332, 29417, 29527, 29608, 29688,
    29740, 29818, 29920, 29970, 30069, 30189, 30213, 30331, 30354, 30422, 30468, 30535, 30623, 30667, 30689,
    30732, 30859, 30941, 30982, 31063, 31103, 31162, 0,     0,     0};

constexpr int64_t kLn255 = 27706;        // 5000 * ln 255
constexpr int64_t kHalfSteps = 63855256;  // places the steps at half-integers of the 0..255 scale

}  // namespace

int32_t LogInteger(int32_t n) {
  if (n < 1) return 0;
  int32_t sum = 0;
  for (int32_t k = 0; k < 9; ++k) {
    while (n % kPrimes[k] == 0) {
      n /= kPrimes[k];
      sum += _LogTable[k];
    }
    if (n == 1) return sum;
  }
  for (int32_t k = 9; k < 97; ++k) {
    if (n == kPrimes[k]) return sum + _LogTable[k];
  }
  return sum;
}

int32_t TranslateGamma(int32_t value, int32_t gamma) {
  if (value <= 0) return 0;
  if (value >= 255) return 255;
  const int64_t x = static_cast<int64_t>(gamma) * 2048 / 1000;
  const int64_t log_value = LogInteger(value);
  int32_t passed = 0;
  // Counts the half-integer steps m/2 that lie below the translated value.
  for (int32_t m = 1; passed < 255; m += 2) {
    if (2048 * static_cast<int64_t>(LogInteger(m)) + kLn255 * x - kHalfSteps > x * log_value) break;
    ++passed;
  }
  return passed;
}
