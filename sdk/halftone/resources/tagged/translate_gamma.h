#pragma once

// The integer gamma translation that the colour adjustments build their
// gamma curves with: 255 * (v / 255)^(g / 1000), rounded, computed from an
// integer logarithm so that the curves are the same on every build.

#include <cstdint>

// 5000 * ln(n), summed over the prime factors up to 509; factors above 509
// (or a second one above 23 that is no table prime) add nothing.
int32_t LogInteger(int32_t n);
// value 0..255, gamma in thousandths (1000 = 1.0); the translated value.
int32_t TranslateGamma(int32_t value, int32_t gamma);
