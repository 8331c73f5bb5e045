#include "sdk/halftone/cmm/object/stage_eval.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int32_t kYcc = 5;

int64_t rescale(int64_t v, int32_t from, int32_t to) {
  if (from == 2 && to != 2) return v * 257 / 256;
  if (from != 2 && to == 2) return v * 256 / 257;
  return v;
}

bool table_shape_fits(const CMObjParam& s) {
  const CMObjTable& t = s.table;
  return t.inputs >= 1 && t.inputs <= 15 && t.outputs >= 1 && t.outputs <= 15 &&
         t.inputs == lc_get_channels(s.inputCode) && t.outputs == lc_get_channels(s.outputCode) &&
         t.grid != nullptr && t.entries != nullptr;
}

bool uniform_grid(const CMObjTable& t) {
  for (int32_t a = 1; a < t.inputs; ++a) {
    if (t.grid[a] != t.grid[0]) return false;
  }
  return true;
}

void* lock_new(CMMemHandle* handle, int64_t bytes) {
  if (bytes <= 0 || bytes > INT32_MAX) return nullptr;
  *handle = ISMCM_Mem_Alloc(static_cast<int32_t>(bytes), 1);
  if (*handle == nullptr) return nullptr;
  void* p = ISMCM_Mem_Lock(*handle);
  if (p != nullptr) ISMCM_MemClear(p, static_cast<int32_t>(bytes));
  return p;
}

int32_t prepare_matrix(const CMObjParam& s, CMStageWork& w) {
  const CMObjMatrix& m = s.matrix;
  if (m.rows < 1 || m.rows > 4 || m.columns < 1 || m.columns > 4 || m.coefficients == nullptr) return -1000;
  auto* doubles = static_cast<double*>(lock_new(&w.extraHandle, 8 * (int64_t{m.rows} * m.columns + m.rows)));
  if (doubles == nullptr) return -1800;
  w.matrix = doubles;
  CMRational e[4][4] = {};
  for (int32_t i = 0; i < m.rows; ++i) {
    for (int32_t j = 0; j < m.columns; ++j) e[i][j] = m.coefficients[i][j];
  }
  if (m.rows == 3 && m.columns == 3) {
    CMRational work[3][3];
    CMRational* in[3] = {e[0], e[1], e[2]};
    CMRational* out[3] = {work[0], work[1], work[2]};
    if (m.invert == 1 && al_inverse_matrix(in, out) == 0) {
      for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) e[i][j] = work[i][j];
      }
    }
    int32_t rc = -1;
    if (s.inputCode == CM_OBJ_XYZ && s.outputCode == CM_OBJ_RGB) rc = al_regulate_xyz2rgb(in, out);
    if (s.inputCode == CM_OBJ_RGB && s.outputCode == CM_OBJ_XYZ) rc = al_regulate_rgb2xyz(in, out);
    if (rc == 0) {
      for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) e[i][j] = work[i][j];
      }
    }
  }
  for (int32_t i = 0; i < m.rows; ++i) {
    for (int32_t j = 0; j < m.columns; ++j) {
      // An element with no denominator has no value: it stays 0.
      if (e[i][j].denominator != 0) doubles[i * m.columns + j] = static_cast<double>(e[i][j].numerator) / e[i][j].denominator;
    }
  }
  if (m.offsets != nullptr) {
    w.offsets = doubles + m.rows * m.columns;
    for (int32_t i = 0; i < m.rows; ++i) {
      if (m.offsets[i].denominator != 0) w.offsets[i] = static_cast<double>(m.offsets[i].numerator) / m.offsets[i].denominator;
    }
  }
  return 0;
}

int32_t prepare_table(const CMObjParam& s, CMStageWork& w) {
  if (!table_shape_fits(s)) return -1000;
  const CMObjTable& t = s.table;
  for (int32_t a = 0; a < t.inputs; ++a) {
    if (t.grid[a] < 2) return -1000;
  }
  const int64_t corners = int64_t{1} << t.inputs;
  const bool nodes = t.elementType == CM_ELEMENT_U8 && t.nodes != nullptr;
  const int64_t bytes = 4 * (4 * corners) + (nodes ? 256 * int64_t{t.inputs} : 0);
  auto* block = static_cast<int32_t*>(lock_new(&w.extraHandle, bytes));
  if (block == nullptr) return -1800;
  w.corner = block;
  w.fraction = block + corners;
  w.cell = block + 2 * corners;
  w.cornerOffsets = block + 3 * corners;
  CMTableParam param{t.elementType, t.inputs, t.grid, t.entryBits, t.outputs, t.nodes, t.entries};
  lc_corner_offsets(param, w.cornerOffsets);
  if (nodes) {
    auto* cells = reinterpret_cast<uint8_t*>(block + 4 * corners);
    for (int32_t a = 0; a < t.inputs; ++a) {
      uint8_t* axis = cells + 256 * a;
      for (int32_t v = 0; v < 256; ++v) {
        int32_t last = 0;
        for (int32_t n = 0; n < t.grid[a] && n < 256; ++n) {
          if (t.nodes[a][n] <= v) last = n;
        }
        axis[v] = static_cast<uint8_t>(last);
      }
      w.cellIndex[a] = axis;
    }
  }
  return 0;
}

}  // namespace

int32_t lc_get_channels(int32_t code) {
  if (code == 0) return 1;
  if (code >= 1 && code <= 5) return code == 4 ? 4 : 3;
  if (code == 6) return 2;
  if (code == 7) return 3;
  if (code >= 8 && code <= 19) return code - 4;
  return 0;
}

int32_t lc_create_precalc_info(const CMConnectParam* chain, CMStageWork* work) {
  if (chain == nullptr || work == nullptr) return -1800;
  for (int32_t i = 0; i < chain->stageCount; ++i) {
    const CMObjParam& s = chain->stages[i];
    CMStageWork& w = work[i];
    auto* buffers = static_cast<int32_t*>(lock_new(&w.bufferHandle, 8 * kCMStageValues));
    if (buffers == nullptr) return -1800;
    w.in = buffers;
    w.out = buffers + kCMStageValues;
    int32_t rc = 0;
    if (s.kind == CM_OBJ_MATRIX) rc = prepare_matrix(s, w);
    if (s.kind == CM_OBJ_TABLE) rc = prepare_table(s, w);
    if (s.kind == CM_OBJ_CURVES && (s.curves.channels < 0 || s.curves.channels > kCMStageValues)) rc = -1000;
    if (s.kind == CM_OBJ_PARAMETRIC && (s.parametric.channels < 0 || s.parametric.channels > kCMStageValues)) rc = -1000;
    if (rc != 0) return rc;
  }
  return 0;
}

int32_t lc_delete_precalc_info(const CMConnectParam* chain, CMStageWork* work) {
  if (chain == nullptr || work == nullptr) return 0;
  for (int32_t i = 0; i < chain->stageCount; ++i) {
    for (CMMemHandle* h : {&work[i].bufferHandle, &work[i].extraHandle}) {
      if (*h != nullptr) {
        ISMCM_Mem_Unlock(*h);
        ISMCM_Mem_Free(*h);
        *h = nullptr;
      }
    }
  }
  return 0;
}

void calc_matrix(const CMObjParam* s, CMStageWork* w, int32_t options) {
  const CMObjMatrix& m = s->matrix;
  int32_t outBits = 28;
  if (s->inputCode == CM_OBJ_RGB && s->outputCode == CM_OBJ_XYZ) outBits = 27;
  if (s->inputCode == CM_OBJ_XYZ && s->outputCode == CM_OBJ_RGB) outBits = 29;
  const bool ycc = s->inputCode == kYcc;
  if (ycc && w->offsets != nullptr) {
    for (int32_t j = 0; j < m.columns; ++j) w->in[j] += static_cast<int32_t>(268435456.0 * w->offsets[j]);
  }
  CMConvCtx ctx{28, outBits, w->in, w->out};
  al_matrix(m.rows, m.columns, w->matrix, &ctx);
  if (ycc) {
    if (s->outputCode == CM_OBJ_RGB && (options & CM_STEP_KEEP_NEGATIVE_RGB) == 0) {
      for (int32_t i = 0; i < m.rows; ++i) w->out[i] = w->out[i] < 0 ? 0 : w->out[i];
    }
  } else if (w->offsets != nullptr) {
    for (int32_t i = 0; i < m.rows; ++i) w->out[i] += static_cast<int32_t>(std::ldexp(w->offsets[i], outBits));
  }
}

void calc_3dlut(const CMObjParam* s, CMStageWork* w) {
  const CMObjTable& t = s->table;
  // The fixed-point path reads one grid count for every axis: only a
  // uniform grid may take it.
  if (s->inputCode == CM_OBJ_CMYK && (s->outputCode == CM_OBJ_LAB || s->outputCode == CM_OBJ_XYZ) &&
      t.elementType == CM_ELEMENT_S32 && uniform_grid(t)) {
    if (w->hsi.gridStride[0] <= 0) {
      CMGridTable grid{CM_ELEMENT_S32, t.grid[0], 16, t.entries};
      ISMCM_HSIPrepare(CM_INTERP_4TO3, &grid, &w->hsi);
    }
    uint32_t in[4];
    for (int32_t k = 0; k < 4; ++k) {
      w->in[k] >>= 12;
      in[k] = w->in[k] < 0 ? 0u : static_cast<uint32_t>(w->in[k]);
    }
    int32_t out[3];
    ISMCM_HSI_4chU16To3chU16(&w->hsi, in, out);
    for (int32_t k = 0; k < 3; ++k) w->out[k] = out[k] << 12;
    return;
  }
  CMTableParam param{t.elementType, t.inputs, t.grid, t.entryBits, t.outputs, t.nodes, t.entries};
  CMTableWork tw{w->corner, w->fraction, w->cell, w->cornerOffsets, w->cellIndex};
  CMConvCtx ctx{28, 28, w->in, w->out};
  al_3dlut(&param, &tw, s->inputCode, &ctx);
}

void calc_1dlut(const CMObjParam* s, CMStageWork* w, int32_t options) {
  const CM1dLutInfo& c = s->curves;
  for (int32_t i = 0; i < c.channels; ++i) {
    const bool negative = w->in[i] < 0;
    const int64_t x = negative ? -int64_t{w->in[i]} : w->in[i];
    w->in[i] = static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x);
    const int32_t e = c.counts[i];
    const int32_t* entry = c.tables[i];
    int64_t r;
    if (e < 2) {
      r = e == 1 ? int64_t{entry[0]} << 12 : x;
    } else if (e == 2) {
      r = static_cast<int64_t>(static_cast<double>(entry[1]) * static_cast<double>(x) / 65535.0);
    } else {
      const int64_t u = x >> 12;
      const bool byCount = c.mode == 2 || (c.mode == 0 && i == 0 && s->inputCode == CM_OBJ_LAB && s->pcsVersion == 2 && e >= 256);
      const int64_t p = u * (byCount ? e : e - 1);
      int64_t k = p / 65535;
      int64_t g = (p % 65535) / 2;
      if (k > e - 2) {
        k = e - 2;
        g = 32768;
      }
      r = ((32768 - g) * entry[k] + g * entry[k + 1] + 4) >> 3;
    }
    if (negative) {
      if (r <= 0) {
        r = 0;
      } else if ((options & CM_STEP_POSITIVE_NEGATIVES) == 0) {
        r = -r;
      }
    }
    w->out[i] = static_cast<int32_t>(r);
  }
}

void calc_1dlut_io_equal(const CMObjParam* s, CMStageWork* w, int32_t options) {
  for (int32_t i = 0; i < s->curves.channels; ++i) {
    const int32_t v = w->in[i];
    if (v < 0) {
      const int32_t magnitude = v == INT32_MIN ? INT32_MAX : -v;
      w->in[i] = magnitude;
      w->out[i] = (options & CM_STEP_POSITIVE_NEGATIVES) != 0 ? magnitude : v;
    } else {
      w->out[i] = v;
    }
  }
}

void calc_parametric(const CMObjParam* s, CMStageWork* w, int32_t options) {
  for (int32_t i = 0; i < s->parametric.channels; ++i) {
    const bool negative = w->in[i] < 0;
    if (negative) w->in[i] = w->in[i] == INT32_MIN ? INT32_MAX : -w->in[i];
    CMConvCtx ctx{28, 28, w->in, w->out};
    al_parametric(&s->parametric.curves[i], i, negative ? 1 : 0, &ctx, nullptr);
    if (negative) {
      if (w->out[i] < 1) {
        w->out[i] = 0;
      } else if ((options & CM_STEP_POSITIVE_NEGATIVES) == 0) {
        w->out[i] = -w->out[i];
      }
    }
  }
}

void calc_white_point(const CMObjParam* s, CMStageWork* w) {
  CMConvCtx ctx{28, 28, w->in, w->out};
  al_white_point(s->white, &ctx);
}

void calc_black_point(const CMObjParam* s, CMStageWork* w) {
  const int32_t bits = s->inputCode == CM_OBJ_XYZ ? 27 : 28;
  CMBlackParam black{};
  for (int32_t k = 0; k < 4; ++k) {
    black.source[2 * k] = s->black[k].numerator;
    black.source[2 * k + 1] = s->black[k].denominator;
    black.dest[2 * k] = s->black[4 + k].numerator;
    black.dest[2 * k + 1] = s->black[4 + k].denominator;
  }
  CMConvCtx ctx{bits, bits, w->in, w->out};
  al_black_point(&black, s->inputCode, &ctx, s->pcsVersion);
}

void calc_gray2pcs(const CMObjParam* s, CMStageWork* w) {
  CMConvCtx ctx{28, 28, w->out, w->out};
  if (s->outputCode == CM_OBJ_XYZ) al_gray2xyz_d50(&ctx);
  if (s->outputCode == CM_OBJ_LAB) al_gray2lab_d50(&ctx, s->pcsVersion);
}

void calc_pcs2gray(const CMObjParam* s, CMStageWork* w) {
  if (s->inputCode == CM_OBJ_LAB) {
    CMConvCtx ctx{28, 28, w->in, w->in};
    al_lab2gray_d50(&ctx, s->pcsVersion);
  } else if (s->inputCode == CM_OBJ_XYZ) {
    CMConvCtx ctx{27, 28, w->in, w->in};
    al_xyz2gray_d50(&ctx);
  }
}

void calc_xyz2lab_data(const int32_t* in, int32_t* out, int32_t pcsVersion) {
  CMConvCtx ctx{27, 28, in, out};
  al_xyz2lab_d50(&ctx, pcsVersion);
}

void calc_lab2xyz_data(const int32_t* in, int32_t* out, int32_t pcsVersion, int32_t clamp) {
  CMConvCtx ctx{28, 27, in, out};
  al_lab2xyz_d50(&ctx, pcsVersion, clamp);
}

void calc_xyz2lab(const CMObjParam*, CMStageWork* w, int32_t pcsVersion) { calc_xyz2lab_data(w->in, w->in, pcsVersion); }

void calc_lab2xyz(const CMObjParam*, CMStageWork* w, int32_t pcsVersion, int32_t clamp) {
  calc_lab2xyz_data(w->in, w->in, pcsVersion, clamp);
}

void calc_xyz2lab_out_data(const CMObjParam* s, CMStageWork* w) { calc_xyz2lab_data(w->out, w->out, s->pcsVersion); }

void lc_calc_chain(const CMConnectParam* chain, CMStageWork* work, int32_t options, bool grayConversions,
                   int32_t identities, int32_t captureStage, int32_t* capture) {
  for (int32_t i = 0; i < chain->stageCount; ++i) {
    const CMObjParam& s = chain->stages[i];
    CMStageWork& w = work[i];
    if (i > 0) {
      const CMObjParam& prev = chain->stages[i - 1];
      const int32_t n = lc_get_channels(s.inputCode);
      for (int32_t k = 0; k < n && k < kCMStageValues; ++k) w.in[k] = work[i - 1].out[k];
      if (prev.outputCode == CM_OBJ_LAB) {
        if (s.inputCode == CM_OBJ_LAB && prev.pcsVersion != s.pcsVersion &&
            (prev.pcsVersion == 2 || s.pcsVersion == 2)) {
          for (int32_t k = 0; k < n && k < kCMStageValues; ++k) {
            w.in[k] = static_cast<int32_t>(rescale(w.in[k], prev.pcsVersion, s.pcsVersion));
          }
        } else if (s.inputCode == CM_OBJ_XYZ) {
          calc_lab2xyz(&s, &w, prev.pcsVersion, s.kind == CM_OBJ_WHITE ? 0 : 1);
        }
      } else if (prev.outputCode == CM_OBJ_XYZ && s.inputCode == CM_OBJ_LAB) {
        calc_xyz2lab(&s, &w, s.pcsVersion);
      }
    }
    if (grayConversions && s.outputCode == CM_OBJ_GRAY) calc_pcs2gray(&s, &w);
    if (i == captureStage && capture != nullptr) {
      for (int32_t k = 0; k < kCMStageValues; ++k) capture[k] = w.in[k];
    }
    const bool identity = s.kind == CM_OBJ_CURVES && ((i == 0 && (identities & 0x200) != 0) ||
                                                       (i == chain->stageCount - 1 && (identities & 0x400) != 0));
    if (identity) {
      calc_1dlut_io_equal(&s, &w, options);
      if (grayConversions && s.inputCode == CM_OBJ_GRAY) calc_gray2pcs(&s, &w);
      continue;
    }
    switch (s.kind) {
      case CM_OBJ_MATRIX:
        calc_matrix(&s, &w, options);
        break;
      case CM_OBJ_TABLE:
        calc_3dlut(&s, &w);
        break;
      case CM_OBJ_CURVES:
        calc_1dlut(&s, &w, options);
        break;
      case CM_OBJ_PARAMETRIC:
        calc_parametric(&s, &w, options);
        break;
      case CM_OBJ_WHITE:
        calc_white_point(&s, &w);
        break;
      case CM_OBJ_BLACK:
        calc_black_point(&s, &w);
        break;
      default:
        break;
    }
    if (grayConversions && s.inputCode == CM_OBJ_GRAY) calc_gray2pcs(&s, &w);
  }
}
