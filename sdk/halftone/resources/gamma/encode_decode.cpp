#include "sdk/halftone/resources/gamma/encode_decode.h"

#include <cmath>

void CEncodeDecode::Initialize(int g0, int g255, double p1, double p2, double p3) {
  dg0 = g0;
  dg255 = g255;
  table[0] = 0;
  int j = 0;
  double previous = 0;
  double current = 0;
  for (int i = 1; i <= 256; ++i) {
    while (j <= 254 && current < i) {
      ++j;
      previous = current;
      current = DblGamma(j);
    }
    if (j == 255) {
      table[i] = 255;
    } else {
      // A flat step (possible only for nonsensical gammas) takes its end.
      table[i] = current == previous ? j : ((j - 1) * (current - i) + (i - previous) * j) / (current - previous);
    }
  }
  table[257] = p1;
  table[258] = p2;
  table[259] = p3;
}

double CEncodeDecode::DblGamma(double x) const {
  if (dg0 == dg255) return x;
  return 6502500.0 * x / ((dg0 - dg255) * (255.0 - x) * (255.0 - x) + 65025.0 * dg255 + 1.0);
}

double CEncodeDecode::InvDblGammaY(double y) const {
  if (y < 0) y = 0;
  if (y > 255) y = 255;
  y = std::trunc(y * 10000.0) / 10000.0;
  const int k = static_cast<int>(y);
  const double next = k + 1 <= 256 ? table[k + 1] : table[256];
  return std::trunc((k + 1 - y) * table[k] + (y - k) * next + 0.5);
}

double CEncodeDecode::InvDblGammaI(double y) const {
  int k = static_cast<int>(y + 0.5);
  if (k < 0) k = 0;
  if (k > 258) k = 258;
  return (k + 1 - y) * table[k] + (y - k) * table[k + 1];
}
