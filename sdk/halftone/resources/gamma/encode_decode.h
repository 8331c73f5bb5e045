#pragma once

// CEncodeDecode: the double-gamma tone curve of an ink. Its gamma at 0 sets
// the slope at 0 and its gamma at 255 the value at 255 (both in percent; 100
// and 100 give a straight line); an inverse table decodes it.

#include <cstdint>

class CEncodeDecode {
 public:
  CEncodeDecode() = default;
  virtual ~CEncodeDecode() = default;

  // Stores the gammas, builds the inverse table and keeps p1 to p3 after it.
  void Initialize(int dg0, int dg255, double p1, double p2, double p3);
  double DblGamma(double x) const;
  // The inverse, rounded to a whole number, for y clamped to 0..255.
  double InvDblGammaY(double y) const;
  // The inverse without rounding or clamping of the result.
  double InvDblGammaI(double y) const;

 private:
  double dg0 = 0;
  double dg255 = 0;
  double table[260] = {};
};
