#include "sdk/halftone/cmm/model/filter_graph.h"

#include <cmath>
#include <cstring>

// ---- tables -----------------------------------------------------------------------

int64_t lut_entry_count(const CMLut* lut) {
  int64_t n = lut->outputs;
  for (int32_t d = 0; d < lut->dimensions; ++d) n *= lut->grid[d];
  return n;
}

CMLut* lut_create(int32_t dimensions, const int32_t* grid, int32_t outputs) {
  if (dimensions < 1 || dimensions > kCMLutMaxDimensions || outputs < 1 || outputs > kCMLutMaxDimensions ||
      grid == nullptr)
    return nullptr;
  int64_t points = 1;
  for (int32_t d = 0; d < dimensions; ++d) {
    if (grid[d] < 2) return nullptr;
    points *= grid[d];
    if (points > kCMLutMaxBytes) return nullptr;
  }
  const int64_t bytes = 4 * points * outputs + 8 * (int64_t{1} << dimensions) + 8 * int64_t{dimensions} + 64;
  if (bytes > kCMLutMaxBytes) return nullptr;
  const int64_t block = static_cast<int64_t>(sizeof(CMLut)) + 4 * (dimensions + 1) + 4 * points * outputs;
  auto* lut = static_cast<CMLut*>(ISMCM_Heap_Alloc(static_cast<int32_t>(block), 1));
  if (lut == nullptr) return nullptr;
  auto* words = reinterpret_cast<int32_t*>(lut + 1);
  lut->dimensions = dimensions;
  lut->grid = words;
  lut->outputs = outputs;
  // One spare slot keeps the entries 8-byte aligned for any dimension count.
  lut->entries = words + dimensions + ((dimensions & 1) != 0 ? 1 : 0);
  for (int32_t d = 0; d < dimensions; ++d) lut->grid[d] = grid[d];
  return lut;
}

namespace {

void fill_grid(int32_t dimensions, int32_t grid, int32_t* out) {
  for (int32_t d = 0; d < dimensions && d < kCMLutMaxDimensions; ++d) out[d] = grid;
}

}  // namespace

CMLut* lut_create_simple(int32_t dimensions, int32_t grid, int32_t outputs) {
  int32_t g[kCMLutMaxDimensions] = {};
  fill_grid(dimensions, grid, g);
  return lut_create(dimensions, g, outputs);
}

CMLut* lut_create_8bit(int32_t dimensions, const int32_t* grid, int32_t outputs, const uint8_t* bytes) {
  CMLut* lut = lut_create(dimensions, grid, outputs);
  if (lut == nullptr) return nullptr;
  const int64_t n = lut_entry_count(lut);
  for (int64_t i = 0; i < n; ++i) lut->entries[i] = bytes[i] * 257;
  return lut;
}

CMLut* lut_create_8bit_simple(int32_t dimensions, int32_t grid, int32_t outputs, const uint8_t* bytes) {
  int32_t g[kCMLutMaxDimensions] = {};
  fill_grid(dimensions, grid, g);
  return lut_create_8bit(dimensions, g, outputs, bytes);
}

CMLut* lut_create_16bit(int32_t dimensions, const int32_t* grid, int32_t outputs, const uint16_t* words) {
  CMLut* lut = lut_create(dimensions, grid, outputs);
  if (lut == nullptr) return nullptr;
  const int64_t n = lut_entry_count(lut);
  for (int64_t i = 0; i < n; ++i) lut->entries[i] = words[i];
  return lut;
}

CMLut* lut_create_16bit_simple(int32_t dimensions, int32_t grid, int32_t outputs, const uint16_t* words) {
  int32_t g[kCMLutMaxDimensions] = {};
  fill_grid(dimensions, grid, g);
  return lut_create_16bit(dimensions, g, outputs, words);
}

// ---- nodes and arena --------------------------------------------------------------

int32_t get_channel_num(int32_t code) {
  static const int32_t channels[] = {3, 1, 3, 4, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  return code >= 1 && code <= 19 ? channels[code - 1] : 0;
}

CMFilterNode* filter_graph_create_node_with_data(int32_t inputs, int32_t outputs, int32_t extra) {
  if (inputs < 0 || outputs < 0 || extra < 0) return nullptr;
  const int64_t bytes = static_cast<int64_t>(sizeof(CMFilterNode)) + (extra + 7) / 8 * 8 +
                        static_cast<int64_t>(sizeof(CMFilterLink)) * inputs;
  if (bytes > INT32_MAX) return nullptr;
  auto* node = static_cast<CMFilterNode*>(ISMCM_Heap_Alloc(static_cast<int32_t>(bytes), 1));
  if (node == nullptr) return nullptr;
  ISMCM_MemClear(node, static_cast<int32_t>(bytes));
  node->inputCount = inputs;
  node->outputCount = outputs;
  node->inputs = reinterpret_cast<CMFilterLink*>(reinterpret_cast<uint8_t*>(node + 1) + (extra + 7) / 8 * 8);
  return node;
}

int32_t add_to_arena(CMFilterGraph* graph, void* pointer, int32_t kind) {
  if (graph->count >= graph->capacity) {
    const int64_t capacity = 2 * static_cast<int64_t>(graph->count) + 2;
    if (capacity > INT32_MAX / static_cast<int64_t>(sizeof(CMArenaEntry))) return -1;
    auto* grown = static_cast<CMArenaEntry*>(ISMCM_Heap_Alloc(static_cast<int32_t>(capacity), sizeof(CMArenaEntry)));
    if (grown == nullptr) return -1;
    if (graph->count > 0) ISMCM_MemCopy(grown, graph->arena, graph->count * static_cast<int32_t>(sizeof(CMArenaEntry)));
    ISMCM_Heap_Free(graph->arena);
    graph->arena = grown;
    graph->capacity = static_cast<int32_t>(capacity);
  }
  graph->arena[graph->count++] = CMArenaEntry{pointer, kind};
  return 0;
}

void clear_arena(CMFilterGraph* graph) {
  if (graph == nullptr) return;
  for (int32_t i = 0; i < graph->count; ++i) ISMCM_Heap_Free(graph->arena[i].pointer);
  ISMCM_Heap_Free(graph->arena);
  graph->arena = nullptr;
  graph->count = 0;
  graph->capacity = 0;
  graph->input = nullptr;
  graph->output = nullptr;
}

CMFilterNode* filter_graph_new_node(CMFilterGraph* graph, int32_t inputs, int32_t outputs, int32_t kind,
                                    int32_t inCode, int32_t outCode) {
  CMFilterNode* node = filter_graph_create_node_with_data(inputs, outputs, 0);
  if (node == nullptr) return nullptr;
  if (add_to_arena(graph, node, CM_ARENA_NODE) != 0) {
    ISMCM_Heap_Free(node);
    return nullptr;
  }
  node->kind = kind;
  node->inputCode = inCode;
  node->outputCode = outCode;
  return node;
}

CMLut* filter_graph_keep_lut(CMFilterGraph* graph, CMLut* lut) {
  if (lut == nullptr) return nullptr;
  if (add_to_arena(graph, lut, CM_ARENA_LUT) != 0) {
    ISMCM_Heap_Free(lut);
    return nullptr;
  }
  return lut;
}

CMFilterNode* filter_graph_refuse(CMFilterGraph* graph, CMFilterNode* cur) {
  if (graph->status == 0) graph->status = ISM_CM_ERR_PROFILE;
  return cur;
}

void filter_graph_init_graph(CMFilterNode* node) {
  if (node == nullptr || node->mark == -1) return;
  node->mark = -1;
  for (int32_t i = 0; i < node->inputCount; ++i) filter_graph_init_graph(node->inputs[i].source);
}

namespace {

CMFilterNode* new_node(CMFilterGraph* g, int32_t inputs, int32_t outputs, int32_t kind, int32_t inCode,
                       int32_t outCode) {
  return filter_graph_new_node(g, inputs, outputs, kind, inCode, outCode);
}
CMLut* keep_lut(CMFilterGraph* g, CMLut* lut) { return filter_graph_keep_lut(g, lut); }
void refuse(CMFilterGraph* g) { filter_graph_refuse(g, nullptr); }

double fixed_to_double(ISMPS_Fixed f) { return f.integer + f.fraction / 65536.0; }

ISMPS_Fixed double_to_fixed(double v) {
  const auto bits = static_cast<int32_t>(std::floor(v * 65536.0 + 0.5));
  return ISMPS_Fixed{static_cast<int16_t>(bits >> 16), static_cast<uint16_t>(bits & 0xFFFF)};
}

void set_gamma(CMFilterNode* node, double g, int32_t inverse) {
  node->kind = CM_NODE_PARAMETRIC;
  node->functionType = 0;
  node->params[0] = g;
  node->inverse = inverse;
}

// A one-entry curve: (high byte) + (low byte) x 257 / 65536.
double entry_gamma(uint16_t e) { return (e >> 8) + (e & 0xFF) * 257 / 65536.0; }

int32_t load_parametric(CMFilterNode* node, const icc_parametric_curve* p, int32_t inverse) {
  if (p->functionType < 0 || p->functionType > 4) return -1;
  static const int32_t counts[] = {1, 3, 4, 5, 7};
  node->kind = CM_NODE_PARAMETRIC;
  node->functionType = p->functionType;
  for (int32_t i = 0; i < counts[p->functionType] && i < p->parameterCount; ++i) {
    node->params[i] = fixed_to_double(p->parameters[i]);
  }
  node->inverse = inverse;
  return 0;
}

int32_t load_sampled(CMFilterNode* node, const icc_curve* c, int32_t role, CMFilterGraph* g) {
  CMLut* lut = keep_lut(g, lut_create_16bit_simple(1, static_cast<int32_t>(c->count), 1, c->entries));
  if (lut == nullptr) return -1;
  node->kind = CM_NODE_SAMPLED;
  node->lut = lut;
  node->role = role;
  return 0;
}

bool is_type(const ISMPS_TypeHead* head, const char* sig) { return std::memcmp(head->signature, sig, 4) == 0; }

int32_t load_curve_common(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* g, bool inverse) {
  if (curve == nullptr) return -1;
  if (is_type(curve, "para")) return load_parametric(node, reinterpret_cast<const icc_parametric_curve*>(curve), inverse);
  if (!is_type(curve, "curv")) return -1;
  const auto* c = reinterpret_cast<const icc_curve*>(curve);
  if (c->count == 0) {
    set_gamma(node, 1.0, inverse);
    return 0;
  }
  if (c->count == 1) {
    set_gamma(node, entry_gamma(c->entries[0]), inverse);
    return 0;
  }
  if (!inverse) return load_sampled(node, c, CM_ROLE_CLUT, g);
  if (c->count > 0x7FFFFFFF / 2) return -1;
  const auto n = static_cast<int32_t>(c->count);
  const int32_t m = n + n / 5;
  CMLut* lut = keep_lut(g, lut_create_simple(1, m, 1));
  if (lut == nullptr) return -1;
  for (int32_t k = 0; k < m; ++k) {
    lut->entries[k] = curve_lookup_inverse(c->entries, n, static_cast<int32_t>((int64_t{k} * 65535) / (m - 1)));
  }
  node->kind = CM_NODE_SAMPLED;
  node->lut = lut;
  node->role = CM_ROLE_CLUT;
  node->inverse = 0;
  return 0;
}

const ISMPS_TypeHead* record_of(const ISMPS_TagDetail* d) {
  return d == nullptr ? nullptr : reinterpret_cast<const ISMPS_TypeHead*>(d->record);
}

}  // namespace

int32_t load_curve(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph) {
  return load_curve_common(node, curve, graph, false);
}

int32_t load_curve_inverse(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph) {
  return load_curve_common(node, curve, graph, true);
}

int32_t load_lut_curve(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph) {
  if (curve == nullptr) return 1;
  if (is_type(curve, "para")) return load_parametric(node, reinterpret_cast<const icc_parametric_curve*>(curve), 0);
  if (!is_type(curve, "curv")) return 1;
  const auto* c = reinterpret_cast<const icc_curve*>(curve);
  if (c->count == 0) return 1;
  if (c->count == 1) {
    set_gamma(node, entry_gamma(c->entries[0]), 0);
    return 0;
  }
  return load_sampled(node, c, CM_ROLE_INPUT, graph);
}

int32_t curve_lookup_inverse(const uint16_t* entries, int32_t n, int32_t y) {
  if (n < 1) return y;
  if (y < entries[0]) return 0;
  if (y > entries[n - 1]) return 65535;
  if (y == entries[0]) return 0;
  for (int32_t j = 0; j <= n - 2; ++j) {
    if (entries[j] <= y && y <= entries[j + 1]) {
      const int64_t f =
          entries[j] == entries[j + 1] ? 0 : (int64_t{y - entries[j]} * 65536) / (entries[j + 1] - entries[j]);
      const int64_t r = ((int64_t{j} + 1) * 65536 + f) / n;
      return r > 65535 ? 65535 : static_cast<int32_t>(r);
    }
  }
  return y;
}

// ---- matrices ---------------------------------------------------------------------

int32_t matrix_is_identity(const ISMPS_Fixed* m) {
  for (int i = 0; i < 12; ++i) {
    const bool diagonal = i < 9 && i % 4 == 0;
    if (m[i].integer != (diagonal ? 1 : 0) || m[i].fraction != 0) return 0;
  }
  return 1;
}

int32_t matrix_invert(const ISMPS_Fixed* m, ISMPS_Fixed* out) {
  if (matrix_is_identity(m) != 0) {
    std::memcpy(out, m, 12 * sizeof(ISMPS_Fixed));
    for (int i = 9; i < 12; ++i) {
      out[i] = double_to_fixed(-fixed_to_double(m[i]));
    }
    return 1;
  }
  double a[9];
  for (int i = 0; i < 9; ++i) a[i] = fixed_to_double(m[i]);
  double d = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
  if (d == 0.0) {
    // A singular colorant matrix stands in as the D50 white's diagonal.
    const double diag[9] = {0.9642, 0, 0, 0, 1.0, 0, 0, 0, 0.82491};
    std::memcpy(a, diag, sizeof a);
    d = 0.795378222;
  }
  const double inverse[9] = {
      (a[4] * a[8] - a[5] * a[7]) / d, (a[2] * a[7] - a[1] * a[8]) / d, (a[1] * a[5] - a[2] * a[4]) / d,
      (a[5] * a[6] - a[3] * a[8]) / d, (a[0] * a[8] - a[2] * a[6]) / d, (a[2] * a[3] - a[0] * a[5]) / d,
      (a[3] * a[7] - a[4] * a[6]) / d, (a[1] * a[6] - a[0] * a[7]) / d, (a[0] * a[4] - a[1] * a[3]) / d,
  };
  for (int i = 0; i < 9; ++i) out[i] = double_to_fixed(inverse[i]);
  for (int i = 9; i < 12; ++i) out[i] = ISMPS_Fixed{0, 0};
  return 1;
}

// ---- node builders ----------------------------------------------------------------

namespace {

void link_all(CMFilterNode* node, CMFilterNode* from, int32_t count) {
  for (int32_t k = 0; k < count && k < node->inputCount; ++k) node->inputs[k] = CMFilterLink{from, k};
}

CMFilterNode* build_filter_graph_input_node(CMFilterGraph* g, int32_t inCode, int32_t outCode) {
  CMFilterNode* node = new_node(g, get_channel_num(inCode), get_channel_num(outCode), CM_NODE_JOIN, 0, 0);
  return node;
}

CMFilterNode* build_filter_graph_matrix(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode, int32_t outCode,
                                        const CMProfileStage& s) {
  CMFilterNode* node = new_node(g, 3, 3, CM_NODE_MATRIX, inCode, outCode);
  if (node == nullptr) return cur;
  link_all(node, cur, 3);
  ISMPS_Fixed m[12] = {};
  for (int col = 0; col < 3; ++col) {
    const icc_XYZNumber& v = reinterpret_cast<const icc_XYZ*>(s.tags[col]->record)->values[0];
    m[col] = v.X;
    m[3 + col] = v.Y;
    m[6 + col] = v.Z;
  }
  if (s.inverse != 0) {
    matrix_invert(m, node->matrix);
  } else {
    std::memcpy(node->matrix, m, sizeof m);
  }
  return node;
}

CMFilterNode* build_filter_graph_curve(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode, int32_t outCode,
                                       const CMProfileStage& s) {
  const int32_t code = s.inverse != 0 ? outCode : inCode;
  CMFilterNode* curves[3] = {};
  for (int k = 0; k < 3; ++k) {
    curves[k] = new_node(g, 1, 3, CM_NODE_EMPTY, code, code);
    if (curves[k] == nullptr) return cur;
    curves[k]->inputs[0] = CMFilterLink{cur, k};
    const int32_t rc = s.inverse != 0 ? load_curve_inverse(curves[k], record_of(s.tags[k]), g)
                                      : load_curve(curves[k], record_of(s.tags[k]), g);
    if (rc != 0) {
      refuse(g);
      return cur;
    }
  }
  CMFilterNode* join = new_node(g, 3, 3, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return cur;
  for (int k = 0; k < 3; ++k) join->inputs[k] = CMFilterLink{curves[k], 0};
  return join;
}

CMFilterNode* build_filter_graph_kcurve(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode, int32_t outCode,
                                        const CMProfileStage& s) {
  CMFilterNode* curve = new_node(g, 1, 1, CM_NODE_EMPTY, inCode, outCode);
  if (curve == nullptr) return cur;
  curve->inputs[0] = CMFilterLink{cur, 0};
  const int32_t rc = s.inverse != 0 ? load_curve_inverse(curve, record_of(s.tags[0]), g)
                                    : load_curve(curve, record_of(s.tags[0]), g);
  if (rc != 0) {
    refuse(g);
    return cur;
  }
  CMFilterNode* join = new_node(g, 1, 3, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return cur;
  join->inputs[0] = CMFilterLink{curve, 0};
  return join;
}

CMFilterNode* build_filter_graph_black_point(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode,
                                             const CMProfileStage& s) {
  CMFilterNode* node = new_node(g, 3, 3, CM_NODE_BLACK, inCode, inCode);
  if (node == nullptr) return cur;
  link_all(node, cur, 3);
  node->sourceBlack = s.sourceBlack;
  node->destBlack = s.destBlack;
  return node;
}

bool same_white(const CMWhitePoint& a, const CMWhitePoint& b) {
  return a.X.numerator == b.X.numerator && a.X.denominator == b.X.denominator && a.Y.numerator == b.Y.numerator &&
         a.Y.denominator == b.Y.denominator && a.Z.numerator == b.Z.numerator && a.Z.denominator == b.Z.denominator;
}

bool any_zero_denominator(const CMWhitePoint& w) {
  return w.X.denominator == 0 || w.Y.denominator == 0 || w.Z.denominator == 0;
}

double ratio(const CMRational& r) { return static_cast<double>(r.numerator) / r.denominator; }

CMFilterNode* white_node(CMFilterNode* cur, CMFilterGraph* g, const double k[3]) {
  CMFilterNode* node = new_node(g, 3, 3, CM_NODE_WHITE, CM_SPACE_XYZ, CM_SPACE_XYZ);
  if (node == nullptr) return cur;
  link_all(node, cur, 3);
  for (int i = 0; i < 3; ++i) {
    node->scale[i] = CMRational{static_cast<int32_t>(k[i] * 65536.0 + 0.5), 65536};
  }
  return node;
}

CMFilterNode* build_filter_graph_white_point(CMFilterNode* cur, CMFilterGraph* g, const CMWhitePoint& w1,
                                             const CMWhitePoint& w2) {
  if (same_white(w1, w2) || any_zero_denominator(w1) || any_zero_denominator(w2)) return cur;
  if (w2.X.numerator == 0 || w2.Y.numerator == 0 || w2.Z.numerator == 0) return cur;
  const double k[3] = {ratio(w1.X) / ratio(w2.X), ratio(w1.Y) / ratio(w2.Y), ratio(w1.Z) / ratio(w2.Z)};
  return white_node(cur, g, k);
}

CMFilterNode* build_filter_graph_white_point_for_b2a(CMFilterNode* cur, CMFilterGraph* g, const CMWhitePoint& w) {
  if (any_zero_denominator(w) || w.X.numerator == 0 || w.Y.numerator == 0 || w.Z.numerator == 0) return cur;
  const double k[3] = {0.964202880859375 / ratio(w.X), 1.0 / ratio(w.Y), 0.8249053955078125 / ratio(w.Z)};
  return white_node(cur, g, k);
}

CMFilterNode* build_filter_graph_grdi(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode, int32_t outCode,
                                      const CMProfileStage& s) {
  const auto* grdi = reinterpret_cast<const icc_grdi*>(s.tags[0]->record);
  const int32_t n = grdi->count;
  if (n == 0) return cur;
  CMLut* lut = n >= 2 ? keep_lut(g, lut_create_simple(1, n, 3)) : nullptr;
  if (n < 2) {
    refuse(g);
    return cur;
  }
  CMFilterNode* join = new_node(g, 3, 3, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return cur;
  if (lut == nullptr) {
    link_all(join, cur, 3);
    return join;
  }
  for (int32_t p = 0; p < n; ++p) {
    for (int c = 0; c < 3; ++c) lut->entries[3 * p + c] = (grdi->values[p] & 0xFF) * 257;
  }
  for (int k = 0; k < 3; ++k) {
    CMFilterNode* node = new_node(g, 1, 3, CM_NODE_TABLE, inCode, outCode);
    if (node == nullptr) {
      join->inputs[k] = CMFilterLink{cur, k};
      continue;
    }
    node->lut = lut;
    node->role = CM_ROLE_GRDI;
    node->inputs[0] = CMFilterLink{cur, k};
    join->inputs[k] = CMFilterLink{node, k};
  }
  return join;
}

}  // namespace

int32_t create_filtergraph(const CMProfileParam* params, int32_t count, CMFilterGraph* graphs) {
  if (graphs == nullptr) return ISM_CM_ERR_ARGUMENT;
  if (params == nullptr || count <= 0) return ISM_CM_ERR_ARGUMENT;
  auto* whites = static_cast<CMWhitePoint*>(ISMCM_Heap_Alloc(count + 1, sizeof(CMWhitePoint)));
  if (whites == nullptr) return ISM_CM_ERR_MEMORY;
  for (int32_t i = 0; i <= count; ++i) whites[i] = CMWhitePoint{{63190, 65536}, {65536, 65536}, {54061, 65536}};
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t k = 0; k < params[i].stageCount; ++k) {
      if (params[i].stages[k].kind == CM_STAGE_WHITE) whites[i] = params[i].stages[k].white;
    }
  }
  // Every graph starts empty, so that a caller can clear them all after a failure.
  for (int32_t i = 0; i < count; ++i) graphs[i] = CMFilterGraph{};
  int32_t rc = ISM_CM_OK;
  bool scaled = false;
  for (int32_t i = 0; i < count && rc == ISM_CM_OK; ++i) {
    const CMProfileParam& p = params[i];
    CMFilterGraph& g = graphs[i];
    g.arena = static_cast<CMArenaEntry*>(ISMCM_Heap_Alloc(30, sizeof(CMArenaEntry)));
    if (g.arena == nullptr) {
      rc = ISM_CM_ERR_MEMORY;
      break;
    }
    ISMCM_MemClear(g.arena, 30 * static_cast<int32_t>(sizeof(CMArenaEntry)));
    g.capacity = 30;
    g.pcsVersion = p.pcsVersion;
    CMFilterNode* cur = build_filter_graph_input_node(&g, p.inputSpace, p.outputSpace);
    if (cur == nullptr) {
      rc = ISM_CM_ERR_MEMORY;
      break;
    }
    g.input = cur;
    for (int32_t k = 0; k < p.stageCount; ++k) {
      const CMProfileStage& s = p.stages[k];
      switch (s.kind) {
        case CM_STAGE_COLORANTS:
          cur = build_filter_graph_matrix(cur, &g, p.inputSpace, p.outputSpace, s);
          break;
        case CM_STAGE_TRC:
          cur = build_filter_graph_curve(cur, &g, p.inputSpace, p.outputSpace, s);
          break;
        case CM_STAGE_GRAY:
          cur = build_filter_graph_kcurve(cur, &g, p.inputSpace, p.outputSpace, s);
          break;
        case CM_STAGE_LUT:
          cur = build_filter_graph_3dlut(cur, &g, p.inputSpace, p.outputSpace, s);
          break;
        case CM_STAGE_WHITE:
          if (count == 1 && k == 0) {
            cur = build_filter_graph_white_point_for_b2a(cur, &g, whites[i]);
            scaled = true;
          } else if (i % 2 == 0) {
            cur = build_filter_graph_white_point(cur, &g, whites[i], whites[i + 1]);
            scaled = true;
          } else if (!scaled) {
            cur = build_filter_graph_white_point(cur, &g, whites[i - 1], whites[i]);
          }
          break;
        case CM_STAGE_BLACK:
          cur = build_filter_graph_black_point(cur, &g, p.inputSpace, s);
          break;
        case CM_STAGE_GRDI:
          cur = build_filter_graph_grdi(cur, &g, p.inputSpace, p.outputSpace, s);
          break;
        default:
          break;
      }
    }
    if (i % 2 == 1) scaled = false;
    g.output = cur;
    filter_graph_init_graph(cur);
    if (g.status != 0) rc = g.status;
  }
  ISMCM_Heap_Free(whites);
  return rc;
}
