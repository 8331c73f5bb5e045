#include "sdk/halftone/cmm/object/cm_algorithms.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kD50X = 0.9642;
constexpr double kD50Z = 0.82491;
constexpr double kLabThreshold = 0.008856;
constexpr double kLabSlope = 7.787037037037037;
constexpr double kLabOffset = 0.1379310344827586;
constexpr double kLabInverseThreshold = 0.2068930344229638;
constexpr double kLabInverseSlope = 0.12841854934601665;

double lab_f(double t) { return t > kLabThreshold ? std::cbrt(t) : kLabSlope * t + kLabOffset; }
double lab_g(double t) { return t > kLabInverseThreshold ? t * t * t : (t - kLabOffset) * kLabInverseSlope; }

// Conversion to integer truncates toward zero, negative values included.
int32_t trunc32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double pcs_full_scale(int32_t bits) { return 65535.0 * std::ldexp(1.0, bits - 16); }

int32_t to_output_bits(int64_t r, int32_t bits) {
  if (bits < 16) return static_cast<int32_t>(((int64_t{1} << (15 - bits)) + r) >> (16 - bits));
  return static_cast<int32_t>(r << (bits - 16));
}

// The input value as 16 bits; 65535 means the top of the scale.
int64_t to_16(int32_t v, int32_t bits, bool multilinear) {
  if (v < 0) return 0;
  int64_t u;
  if (bits > 16) {
    u = ((int64_t{1} << (bits - 17)) + v) >> (bits - 16);
  } else if (multilinear && bits == 8) {
    u = int64_t{v} * 257;
  } else {
    u = int64_t{v} << (16 - bits);
  }
  if (u == 65535 && (multilinear || bits > 16)) u = 65536;
  return u;
}

int64_t locate(const CMTableParam& t, CMTableWork& w, const CMConvCtx& ctx, bool multilinear) {
  int64_t base = 0;
  int64_t stride = t.outputs;
  for (int32_t axis = t.inputs - 1; axis >= 0; --axis) {
    const int32_t n = t.grid[axis];
    const int64_t u = to_16(ctx.in[axis], ctx.inBits, multilinear);
    int64_t cell;
    int64_t fraction;
    if (t.elementType == CM_ELEMENT_U8 && t.nodes != nullptr && t.nodes[axis] != nullptr && w.cellIndex != nullptr) {
      cell = w.cellIndex[axis][u + 128 >= 65536 ? 255 : (u + 128) >> 8];
      if (cell < n - 1) {
        const int32_t lo = t.nodes[axis][cell];
        const int32_t hi = t.nodes[axis][cell + 1];
        fraction = hi == lo ? 0 : static_cast<int64_t>((u - 256 * lo) * 255.0 / (hi - lo));
        if (fraction < 0) fraction = 0;
        if (fraction > 0xFFFF) fraction = 0xFFFF;
      } else {
        cell = n - 2;
        fraction = 0xFFFF;
      }
    } else {
      const int64_t pos = u * (n - 1);
      cell = pos >> 16;
      fraction = pos & 0xFFFF;
      if (cell >= n - 1) {
        cell = n - 2;
        fraction = 0xFFFF;
      }
    }
    w.cell[axis] = static_cast<int32_t>(cell);
    w.fraction[axis] = static_cast<int32_t>(fraction);
    base += cell * stride;
    stride *= n;
  }
  return base;
}

int64_t entry(const CMTableParam& t, int64_t index) {
  switch (t.elementType) {
    case CM_ELEMENT_U8:
      return int64_t{static_cast<const uint8_t*>(t.entries)[index]} << (16 - t.entryBits);
    case CM_ELEMENT_U16:
      return static_cast<const uint16_t*>(t.entries)[index];
    default:
      return static_cast<const int32_t*>(t.entries)[index];
  }
}

}  // namespace

void lc_corner_offsets(const CMTableParam& table, int32_t* offsets) {
  int64_t strides[kCMLutMaxDimensionsForAlgorithms] = {};
  int64_t stride = table.outputs;
  for (int32_t axis = table.inputs - 1; axis >= 0; --axis) {
    strides[axis] = stride;
    stride *= table.grid[axis];
  }
  for (int32_t j = 0; j < (1 << table.inputs); ++j) {
    int64_t offset = 0;
    for (int32_t axis = 0; axis < table.inputs; ++axis) {
      if ((j >> axis) & 1) offset += strides[axis];
    }
    offsets[j] = static_cast<int32_t>(offset);
  }
}

int32_t al_matrix(int32_t rows, int32_t columns, const double* m, const CMConvCtx* ctx) {
  double in[16];
  for (int32_t j = 0; j < columns && j < 16; ++j) in[j] = ctx->in[j];
  const double scale = std::ldexp(1.0, ctx->outBits - ctx->inBits);
  for (int32_t i = 0; i < rows; ++i) {
    double s = 0;
    for (int32_t j = 0; j < columns && j < 16; ++j) s += in[j] * m[i * columns + j];
    ctx->out[i] = trunc32(scale * s + 0.5);
  }
  return 0;
}

int32_t al_parametric(CMParamCurve* c, int32_t k, int32_t negative, const CMConvCtx* ctx, double* value) {
  double x = ctx->in[k] / (std::ldexp(1.0, ctx->inBits) - 1.0);
  x = x < 0 ? 0 : (x > 1 ? 1 : x);
  auto clamp01 = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
  double r = 0;
  if (c->inverse == 0) {
    switch (c->functionType) {
      case 0:
        r = std::pow(x, c->g);
        break;
      case 1:
        r = std::pow(clamp01(c->a * x + c->b), c->g);
        break;
      case 2:
        r = x >= -c->b / c->a ? std::pow(clamp01(c->a * x + c->b), c->g) + c->c : c->c;
        break;
      case 3:
        r = x >= c->d ? std::pow(clamp01(c->a * x + c->b), c->g) : c->c * x;
        break;
      case 4:
        r = x >= c->d ? std::pow(clamp01(c->a * x + c->b), c->g) + c->e : c->c * x + c->f;
        break;
      case 5:
        r = std::pow(x, negative != 0 ? c->g2 : c->g);
        break;
      default:
        r = 0;
        break;
    }
  } else {
    if (c->g == 0) c->g = 1;
    if (c->a == 0) c->a = 1;
    const double yd = std::pow(c->a * c->d + c->b, c->g) + (c->functionType == 4 ? c->e : 0.0);
    switch (c->functionType) {
      case 0:
        r = std::pow(x, 1 / c->g);
        break;
      case 1:
        r = (std::pow(x, 1 / c->g) - c->b) / c->a;
        break;
      case 2:
        r = (std::pow(clamp01(x - c->c), 1 / c->g) - c->b) / c->a;
        break;
      case 3:
        // A linear segment of slope 0 has no inverse: its range is one point.
        r = x >= yd ? (std::pow(x, 1 / c->g) - c->b) / c->a : (c->c != 0 ? x / c->c : 0.0);
        break;
      case 4:
        r = x >= yd ? (std::pow(clamp01(x - c->e), 1 / c->g) - c->b) / c->a : (c->c != 0 ? (x - c->f) / c->c : 0.0);
        break;
      case 5:
        r = std::pow(x, 1 / (negative != 0 ? (c->g2 != 0 ? c->g2 : 1.0) : c->g));
        break;
      default:
        r = 0;
        break;
    }
  }
  if (r > 1) r = 1;
  if (value != nullptr) *value = r;
  ctx->out[k] = trunc32((std::ldexp(1.0, ctx->outBits) - 1.0) * r + 0.5);
  return 0;
}

int32_t al_curve(const CMCurveSet* curves, int32_t channel, const CMConvCtx* ctx) {
  if (curves->elementType > CM_ELEMENT_S32) return -1600;
  const int32_t grid = curves->counts[channel];
  CMTableParam t{curves->elementType, 1, &grid, curves->entryBits, 1, nullptr, curves->tables[channel]};
  int32_t corner[2];
  int32_t fraction[1];
  int32_t cell[1];
  int32_t offsets[2] = {0, 1};
  CMTableWork w{corner, fraction, cell, offsets, nullptr};
  const int32_t in = ctx->in[channel] < 0 ? 0 : ctx->in[channel];
  int32_t out = 0;
  CMConvCtx one{ctx->inBits, ctx->outBits, &in, &out};
  lc_hexa_multiple(&t, &w, &one);
  ctx->out[channel] = out;
  return 0;
}

int32_t al_3dlut(const CMTableParam* table, CMTableWork* work, int32_t inputCode, const CMConvCtx* ctx) {
  return inputCode == CM_SPACE_RGB ? lc_tetra_multiple(table, work, ctx) : lc_hexa_multiple(table, work, ctx);
}

int32_t lc_hexa_multiple(const CMTableParam* t, CMTableWork* w, const CMConvCtx* ctx) {
  const int64_t base = locate(*t, *w, *ctx, true);
  const int32_t corners = 1 << t->inputs;
  for (int32_t o = 0; o < t->outputs; ++o) {
    int32_t* value = w->corner;
    for (int32_t j = 0; j < corners; ++j) value[j] = static_cast<int32_t>(entry(*t, w->offsets[j] + base + o));
    for (int32_t axis = 0; axis < t->inputs; ++axis) {
      const int64_t f = w->fraction[axis];
      const int32_t step = 1 << axis;
      for (int32_t c = 0; c < corners; c += 2 * step) {
        // The weights add up to 32768, so the blend stays in the entries' range.
        value[c] = static_cast<int32_t>(
            (((65536 - f) >> 1) * int64_t{value[c]} + ((f + 1) >> 1) * int64_t{value[c + step]} + 0x4000) >> 15);
      }
    }
    ctx->out[o] = to_output_bits(value[0], ctx->outBits);
  }
  return 0;
}

int32_t lc_tetra_multiple(const CMTableParam* t, CMTableWork* w, const CMConvCtx* ctx) {
  if (t->inputs != 3) return lc_hexa_multiple(t, w, ctx);
  const int64_t base = locate(*t, *w, *ctx, false);
  const int64_t f0 = w->fraction[0];
  const int64_t f1 = w->fraction[1];
  const int64_t f2 = w->fraction[2];
  int32_t p1;
  int32_t p2;
  int64_t big;
  int64_t mid;
  int64_t small;
  if (!(f0 < f1) && !(f0 < f2)) {
    if (!(f1 < f2)) {
      p1 = 1, p2 = 3, big = f0, mid = f1, small = f2;
    } else {
      p1 = 1, p2 = 5, big = f0, mid = f2, small = f1;
    }
  } else if (f0 < f1 && !(f0 < f2)) {
    p1 = 2, p2 = 3, big = f1, mid = f0, small = f2;
  } else if (f0 < f1 && f0 < f2) {
    if (!(f1 < f2)) {
      p1 = 2, p2 = 6, big = f1, mid = f2, small = f0;
    } else {
      p1 = 4, p2 = 6, big = f2, mid = f1, small = f0;
    }
  } else {
    p1 = 4, p2 = 5, big = f2, mid = f0, small = f1;
  }
  int64_t w0;
  int64_t w1;
  int64_t w2;
  int64_t w3;
  if (t->elementType == CM_ELEMENT_S32) {
    w0 = (65536 - big) >> 1, w1 = (big - mid + 1) >> 1, w2 = (mid - small + 1) >> 1, w3 = (small + 1) >> 1;
  } else if (t->elementType == CM_ELEMENT_U16) {
    w0 = (65535 - big) >> 1, w1 = (big - mid) >> 1, w2 = (mid - small) >> 1, w3 = small >> 1;
  } else {
    w0 = (65536 - big) >> 1, w1 = (big - mid) >> 1, w2 = (mid - small) >> 1, w3 = small >> 1;
  }
  for (int32_t o = 0; o < t->outputs; ++o) {
    const int64_t r = (w0 * entry(*t, w->offsets[0] + base + o) + w1 * entry(*t, w->offsets[p1] + base + o) +
                       w2 * entry(*t, w->offsets[p2] + base + o) + w3 * entry(*t, w->offsets[7] + base + o) + 0x4000) >>
                      15;
    ctx->out[o] = to_output_bits(r, ctx->outBits);
  }
  return 0;
}

int32_t al_xyz2lab_d50(const CMConvCtx* ctx, int32_t pcsVersion) {
  const double d = pcs_full_scale(ctx->inBits);
  const double fx = lab_f(ctx->in[0] / (kD50X * d));
  const double fy = lab_f(ctx->in[1] / d);
  const double fz = lab_f(ctx->in[2] / (kD50Z * d));
  const double l = 116 * fy - 16;
  const double a = 500 * (fx - fy);
  const double b = 200 * (fy - fz);
  const double full = pcs_full_scale(ctx->outBits);
  auto chroma = [&](double v) { return v < -128 ? 0 : (v > 127 ? trunc32(full) : trunc32(full / 255 * (v + 128) + 0.5)); };
  int32_t codes[3] = {l < 0 ? 0 : (l > 100 ? trunc32(full) : trunc32(full / 100 * l)), chroma(a), chroma(b)};
  for (int32_t k = 0; k < 3; ++k) {
    ctx->out[k] = pcsVersion == 2 ? trunc32(codes[k] * 256.0 / 257.0 + 0.5) : codes[k];
  }
  return 0;
}

int32_t al_lab2xyz_d50(const CMConvCtx* ctx, int32_t pcsVersion, int32_t clamp) {
  const double h = std::ldexp(1.0, ctx->inBits - 16) * (pcsVersion == 2 ? 65280.0 : 65535.0);
  const double l = std::fmin(100.0, 100.0 / h * ctx->in[0]);
  const double a = ctx->in[1] * 255.0 / h - 128;
  const double b = ctx->in[2] * 255.0 / h - 128;
  const double fy = (l + 16) / 116;
  const double full = pcs_full_scale(ctx->outBits);
  int32_t xyz[3] = {trunc32(kD50X * full * lab_g(a / 500 + fy) + 0.5), trunc32(full * lab_g(fy) + 0.5),
                    trunc32(kD50Z * full * lab_g(fy - b / 200) + 0.5)};
  for (int32_t k = 0; k < 3; ++k) {
    if (clamp != 0) {
      const int32_t top = trunc32(2 * full);
      if (xyz[k] > top) xyz[k] = top;
      if (xyz[k] < 0) xyz[k] = 0;
    }
    ctx->out[k] = xyz[k];
  }
  return 0;
}

int32_t al_gray2xyz_d50(const CMConvCtx* ctx) {
  const int32_t v = ctx->in[0];
  ctx->out[0] = trunc32(kD50X * v) >> 1;
  ctx->out[1] = v >> 1;
  ctx->out[2] = trunc32(kD50Z * v) >> 1;
  return 0;
}

int32_t al_gray2lab_d50(const CMConvCtx* ctx, int32_t pcsVersion) {
  const int32_t v = ctx->in[0];
  double g = std::ldexp(1.0, ctx->outBits);
  if (pcsVersion == 2) g = g * 256.0 / 257.0;
  const int32_t neutral = trunc32(g / 255 * 128 + 0.5);
  ctx->out[0] = v;
  ctx->out[1] = neutral;
  ctx->out[2] = neutral;
  return 0;
}

int32_t al_xyz2gray_d50(const CMConvCtx* ctx) {
  ctx->out[0] = static_cast<int32_t>(int64_t{ctx->in[1]} * 2);
  return 0;
}

int32_t al_lab2gray_d50(const CMConvCtx* ctx, int32_t pcsVersion) {
  double c = std::ldexp(1.0, ctx->inBits);
  if (pcsVersion == 2) c = c * 256.0 / 257.0;
  const double l = 100.0 / c * ctx->in[0];
  ctx->out[0] = trunc32(std::ldexp(1.0, ctx->outBits) * lab_g((l + 16) / 116));
  return 0;
}

int32_t al_black_point(const CMBlackParam* black, int32_t inputCode, const CMConvCtx* ctx, int32_t pcsVersion) {
  int32_t v[3] = {ctx->in[0], ctx->in[1], ctx->in[2]};
  const bool lab = inputCode == 2;
  double s = pcs_full_scale(ctx->inBits);
  const double t = pcs_full_scale(ctx->outBits);
  if (lab) {
    CMConvCtx toXyz{ctx->inBits, ctx->outBits, v, v};
    al_lab2xyz_d50(&toXyz, pcsVersion, 1);
    s = t;
  }
  auto luminance = [](const int32_t* rec) {
    return rec[5] == 1 ? 0.0 : static_cast<double>(rec[4]) / (static_cast<double>(rec[5]) - 1.0);
  };
  const double h = luminance(black->source);
  const double dst = luminance(black->dest);
  const double u = 1 - h == 0 ? 1.0 : (1 - dst) / (1 - h);
  const double white[3] = {kD50X, 1.0, kD50Z};
  int32_t out[3];
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t r = trunc32((v[k] / s * u + white[k] * (1 - u)) * t + 0.5);
    out[k] = r < 0 ? 0 : r;
  }
  if (lab) {
    CMConvCtx toLab{ctx->outBits, ctx->outBits, out, out};
    al_xyz2lab_d50(&toLab, pcsVersion);
  }
  for (int32_t k = 0; k < 3; ++k) ctx->out[k] = out[k];
  return 0;
}

int32_t al_white_point(const CMRational* scale, const CMConvCtx* ctx) {
  int32_t out[3];
  for (int32_t k = 0; k < 3; ++k) {
    out[k] = scale[k].denominator == 0
                 ? ctx->in[k]
                 : static_cast<int32_t>(int64_t{ctx->in[k]} * scale[k].numerator / scale[k].denominator);
  }
  for (int32_t k = 0; k < 3; ++k) ctx->out[k] = out[k];
  return 0;
}

// ---- rational matrices ---------------------------------------------------------------

namespace {

bool to_doubles(CMRational* const* m, double out[9]) {
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      if (m[i][j].denominator == 0) return false;
      out[3 * i + j] = static_cast<double>(m[i][j].numerator) / m[i][j].denominator;
    }
  }
  return true;
}

void store(const double e[9], double scale, double rounding, int32_t denominator, CMRational* const* out) {
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) out[i][j] = CMRational{trunc32(e[3 * i + j] * scale + rounding), denominator};
  }
}

}  // namespace

int32_t al_inverse_matrix(CMRational* const* m, CMRational* const* out) {
  double a[9];
  if (!to_doubles(m, a)) return ISM_CM_ERR_UNSUPPORTED;
  double d = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  if (d == 0.0) {
    const double diag[9] = {kD50X, 0, 0, 0, 1.0, 0, 0, 0, kD50Z};
    for (int32_t k = 0; k < 9; ++k) a[k] = diag[k];
    d = 0.795378222;
  }
  const double inv[9] = {
      (a[4] * a[8] - a[5] * a[7]) / d, (a[2] * a[7] - a[1] * a[8]) / d, (a[1] * a[5] - a[2] * a[4]) / d,
      (a[5] * a[6] - a[3] * a[8]) / d, (a[0] * a[8] - a[2] * a[6]) / d, (a[2] * a[3] - a[0] * a[5]) / d,
      (a[3] * a[7] - a[4] * a[6]) / d, (a[1] * a[6] - a[0] * a[7]) / d, (a[0] * a[4] - a[1] * a[3]) / d,
  };
  store(inv, 65536.0, 0.0, 65536, out);
  return 0;
}

int32_t al_compose_matrix(int32_t bits, CMRational* const* a, CMRational* const* b, CMRational* const* out) {
  double ma[9];
  double mb[9];
  if (!to_doubles(a, ma) || !to_doubles(b, mb)) return ISM_CM_ERR_UNSUPPORTED;
  const double one = std::ldexp(1.0, bits);
  int64_t e[9];
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) {
      double p = 0;
      for (int32_t k = 0; k < 3; ++k) p += mb[3 * i + k] * ma[3 * k + j];
      e[3 * i + j] = trunc32(p * one);
    }
  }
  for (int32_t round = 0; round < 2; ++round) {
    for (int32_t i = 0; i < 3; ++i) {
      const int64_t s = e[3 * i] + e[3 * i + 1] + e[3 * i + 2];
      if (s == 0) continue;
      for (int32_t j = 0; j < 3; ++j) {
        int64_t& v = e[3 * i + j];
        const double target = one;
        if (target > static_cast<double>(s)) {
          v += trunc32((target - static_cast<double>(s)) * static_cast<double>(v) / static_cast<double>(s) + 0.5);
        } else {
          v -= trunc32((static_cast<double>(s) - target) * static_cast<double>(v) / static_cast<double>(s) + 0.5);
        }
      }
    }
  }
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t j = 0; j < 3; ++j) out[i][j] = CMRational{static_cast<int32_t>(e[3 * i + j]), trunc32(one)};
  }
  return 0;
}

int32_t al_regulate_xyz2rgb(CMRational* const* m, CMRational* const* out) {
  double e[9];
  if (!to_doubles(m, e)) return ISM_CM_ERR_UNSUPPORTED;
  const double white[3] = {kD50X, 1.0, kD50Z};
  for (int32_t round = 0; round < 5; ++round) {
    for (int32_t i = 0; i < 3; ++i) {
      double* row = &e[3 * i];
      const double w = row[0] * white[0] + row[1] * white[1] + row[2] * white[2];
      const double r = row[0] + row[1] + row[2];
      if (r == 0) continue;
      const double before[3] = {row[0], row[1], row[2]};
      for (int32_t j = 0; j < 3; ++j) {
        row[j] = w < 1 ? before[j] + (1 - w) * before[j] / r : before[j] - (w - 1) * before[j] / r;
      }
    }
  }
  store(e, 268435456.0, 0.0, 0x10000000, out);
  return 0;
}

int32_t al_regulate_rgb2xyz(CMRational* const* m, CMRational* const* out) {
  double e[9];
  if (!to_doubles(m, e)) return ISM_CM_ERR_UNSUPPORTED;
  const double target[3] = {kD50X, 1.0, kD50Z};
  for (int32_t round = 0; round < 2; ++round) {
    double sums[3];
    for (int32_t i = 0; i < 3; ++i) sums[i] = e[3 * i] + e[3 * i + 1] + e[3 * i + 2];
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) e[3 * i + j] += (target[i] - sums[i]) / 3;
    }
  }
  store(e, 268435456.0, 0.5, 0x10000000, out);
  return 0;
}

namespace {

template <int32_t (*Regulate)(CMRational* const*, CMRational* const*)>
int32_t regulate_array(const CMRational* m, CMRational* out) {
  CMRational copy[9];
  for (int32_t k = 0; k < 9; ++k) copy[k] = m[k];
  CMRational* in[3] = {copy, copy + 3, copy + 6};
  CMRational* result[3] = {out, out + 3, out + 6};
  return Regulate(in, result);
}

}  // namespace

int32_t al_regulate_xyz2rgb_array(const CMRational* m, CMRational* out) {
  return regulate_array<al_regulate_xyz2rgb>(m, out);
}

int32_t al_regulate_rgb2xyz_array(const CMRational* m, CMRational* out) {
  return regulate_array<al_regulate_rgb2xyz>(m, out);
}
