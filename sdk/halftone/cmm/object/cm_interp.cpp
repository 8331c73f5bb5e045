#include "sdk/halftone/cmm/object/cm_interp.h"

#include <cmath>

namespace {

struct KindShape {
  int32_t inputs;
  int32_t outputs;
};

constexpr KindShape kShapes[4] = {{3, 3}, {4, 4}, {4, 3}, {3, 4}};

// Axis strides, axis 0 first: the last axis steps one point of C channels.
void strides(int32_t inputs, int32_t outputs, int32_t grid, int64_t* out) {
  int64_t s = outputs;
  for (int32_t a = inputs - 1; a >= 0; --a) {
    out[a] = s;
    s *= grid;
  }
}

double read_entry(const CMGridTable& t, int64_t index) {
  switch (t.elemType) {
    case 0:
      return static_cast<const uint8_t*>(t.data)[index];
    case 1:
      return static_cast<const uint16_t*>(t.data)[index];
    default:
      return static_cast<const int32_t*>(t.data)[index];
  }
}

void interpolate(const CMGridTable* t, int32_t inputs, int32_t outputs, const double* in, double* out) {
  if (t == nullptr || t->elemType < 0 || t->elemType > 2 || t->gridCount < 2) return;
  const int32_t g = t->gridCount;
  int64_t stride[4];
  strides(inputs, outputs, g, stride);
  int64_t base = 0;
  double upper[4];
  for (int32_t a = 0; a < inputs; ++a) {
    // A negative input starts in the first cell rather than before the table.
    const double s = (in[a] > 0 ? in[a] : 0.0) * (g - 1);
    auto cell = static_cast<int64_t>(s);
    double f = s - static_cast<double>(cell);
    if (cell > g - 2) {
      cell = g - 2;
      f = 1;
    } else if (f > 1) {
      f = 1;
    }
    upper[a] = f;
    base += cell * stride[a];
  }
  const double scale = std::ldexp(1.0, static_cast<int>(t->bits)) - 1.0;
  for (int32_t j = 0; j < outputs; ++j) {
    double sum = 0;
    for (int32_t k = 0; k < (1 << inputs); ++k) {
      double weight = 1;
      int64_t offset = 0;
      for (int32_t a = 0; a < inputs; ++a) {
        const bool up = ((k >> a) & 1) != 0;
        weight *= up ? upper[a] : 1 - upper[a];
        if (up) offset += stride[a];
      }
      sum += weight * read_entry(*t, base + offset + j) / scale;
    }
    out[j] = sum;
  }
}

void hsi_quad(const CMHSITable* p, const uint32_t* in, int32_t* out, int32_t outputs) {
  const int32_t g = p->gridCount;
  if (g < 2 || p->gridStride[0] <= 0) return;
  uint32_t lower[4];
  uint32_t upper[4];
  int64_t base = 0;
  for (int32_t a = 0; a < 4; ++a) {
    const uint32_t pos = static_cast<uint32_t>(g - 1) * in[a];
    int64_t cell = pos >> 16;
    uint32_t f = (pos >> 1) & 0x7FFF;
    if (cell > g - 2) {
      cell = g - 2;
      f = 0x8000;
    }
    lower[a] = 0x8000 - f;
    upper[a] = f;
    base += cell * p->gridStride[a];
  }
  uint32_t pair01[4];
  uint32_t pair23[4];
  for (int32_t k = 0; k < 4; ++k) {
    pair01[k] = (((k & 1) != 0 ? upper[0] : lower[0]) * ((k & 2) != 0 ? upper[1] : lower[1])) >> 15;
    pair23[k] = (((k & 1) != 0 ? upper[2] : lower[2]) * ((k & 2) != 0 ? upper[3] : lower[3])) >> 15;
  }
  const auto* entries = static_cast<const int32_t*>(p->data);
  for (int32_t j = 0; j < outputs; ++j) {
    int64_t sum = 0;
    for (int32_t k = 0; k < 16; ++k) {
      const int64_t weight = (static_cast<uint64_t>(pair01[k & 3]) * pair23[k >> 2]) >> 15;
      sum += weight * entries[base + p->cornerOffset[k] + j];
    }
    out[j] = static_cast<int32_t>((sum + 0x4000) >> 15);
  }
}

}  // namespace

void cm_3ChTo3Ch(const CMGridTable* table, const double* in, double* out) { interpolate(table, 3, 3, in, out); }
void cm_4ChTo4Ch(const CMGridTable* table, const double* in, double* out) { interpolate(table, 4, 4, in, out); }
void cm_4ChTo3Ch(const CMGridTable* table, const double* in, double* out) { interpolate(table, 4, 3, in, out); }
void cm_3ChTo4Ch(const CMGridTable* table, const double* in, double* out) { interpolate(table, 3, 4, in, out); }

void cm_hsi_prepare(uint32_t kind, const CMGridTable* table, CMHSITable* prepared) {
  *prepared = CMHSITable{};
  prepared->elemType = table->elemType;
  prepared->gridCount = table->gridCount;
  prepared->bits = table->bits;
  prepared->data = table->data;
  if (kind > 3 || table->gridCount < 2) return;
  const KindShape shape = kShapes[kind];
  int64_t stride[4] = {};
  strides(shape.inputs, shape.outputs, table->gridCount, stride);
  for (int32_t a = 0; a < shape.inputs; ++a) prepared->gridStride[a] = static_cast<int32_t>(stride[a]);
  for (int32_t k = 0; k < (1 << shape.inputs); ++k) {
    int64_t offset = 0;
    for (int32_t a = 0; a < shape.inputs; ++a) {
      if (((k >> a) & 1) != 0) offset += stride[a];
    }
    prepared->cornerOffset[k] = static_cast<int32_t>(offset);
  }
}

void cm_hsi_4chU16To3chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out) {
  hsi_quad(prepared, in, out, 3);
}

void cm_hsi_4chU16To4chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out) {
  hsi_quad(prepared, in, out, 4);
}

void cm_hsi_1chU15To1chU15(const CMHSICurve* curve, int32_t count, const int32_t* in, int32_t* out) {
  const int32_t n = curve->count;
  if (count <= 0 || n < 2) return;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = in[i] < 0 ? 0 : in[i];
    const int64_t p = int64_t{n - 1} * x;
    int64_t cell = p >> 15;
    int64_t f = (p >> 1) & 0x3FFF;
    if (cell > n - 2) {
      cell = n - 2;
      f = 0x4000;
    }
    out[i] = static_cast<int32_t>(((0x4000 - f) * curve->entries[cell] + f * curve->entries[cell + 1]) >> 14);
  }
}

void ISMCM_Interpolate(uint32_t kind, const CMGridTable* table, const double* in, double* out) {
  switch (kind) {
    case CM_INTERP_3TO3:
      cm_3ChTo3Ch(table, in, out);
      break;
    case CM_INTERP_4TO4:
      cm_4ChTo4Ch(table, in, out);
      break;
    case CM_INTERP_4TO3:
      cm_4ChTo3Ch(table, in, out);
      break;
    case CM_INTERP_3TO4:
      cm_3ChTo4Ch(table, in, out);
      break;
    default:
      break;
  }
}

void ISMCM_HSIPrepare(uint32_t kind, const CMGridTable* table, CMHSITable* prepared) {
  cm_hsi_prepare(kind, table, prepared);
}
void ISMCM_HSI_4chU16To3chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out) {
  cm_hsi_4chU16To3chU16(prepared, in, out);
}
void ISMCM_HSI_4chU16To4chU16(const CMHSITable* prepared, const uint32_t* in, int32_t* out) {
  cm_hsi_4chU16To4chU16(prepared, in, out);
}
void ISMCM_HSI_1chU15To1chU15(const CMHSICurve* curve, int32_t count, const int32_t* in, int32_t* out) {
  cm_hsi_1chU15To1chU15(curve, count, in, out);
}
