// Table tags taken apart into filter-graph nodes: lut8Type and lut16Type
// (matrix, input tables, CLUT, output tables) and lutAtoBType / lutBtoAType
// (curve sets, CLUT, matrix). A table whose channel counts differ from the
// colour spaces it connects, or whose grid or tables have fewer than two
// points, is refused: the nodes and the buffers sized from the colour spaces
// would otherwise disagree with what the table reads and writes.

#include <cstring>

#include "sdk/halftone/cmm/model/filter_graph.h"

namespace {

CMFilterNode* node_in(CMFilterGraph* g, int32_t inputs, int32_t outputs, int32_t kind, int32_t inCode, int32_t outCode) {
  return filter_graph_new_node(g, inputs, outputs, kind, inCode, outCode);
}
CMLut* lut_in(CMFilterGraph* g, CMLut* lut) { return filter_graph_keep_lut(g, lut); }
CMFilterNode* refuse(CMFilterGraph* g, CMFilterNode* cur) { return filter_graph_refuse(g, cur); }

// The 3 x 3 matrix on channels 0 to 2; further channels pass by a join.
CMFilterNode* matrix_step(CMFilterNode* cur, CMFilterGraph* g, const ISMPS_Fixed* m, int32_t channels) {
  if (matrix_is_identity(m) != 0) return cur;
  // The matrix reads three channels: with fewer, it has nothing to act on.
  if (channels < 3) return cur;
  CMFilterNode* node = node_in(g, 3, 3, CM_NODE_MATRIX, CM_SPACE_XYZ, CM_SPACE_XYZ);
  if (node == nullptr) return cur;
  std::memcpy(node->matrix, m, 12 * sizeof(ISMPS_Fixed));
  for (int k = 0; k < 3; ++k) node->inputs[k] = CMFilterLink{cur, k};
  if (channels < 4) return node;
  CMFilterNode* join = node_in(g, channels, channels, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return node;
  for (int32_t k = 0; k < channels; ++k) join->inputs[k] = k < 3 ? CMFilterLink{node, k} : CMFilterLink{cur, k};
  return join;
}

// Per-channel table nodes over one shared table; null entries when the table
// could not be built (the channels then link straight through).
CMFilterNode* table_channels(CMFilterNode* cur, CMFilterGraph* g, CMLut* lut, int32_t channels, int32_t role,
                             int32_t code, CMFilterNode** nodes) {
  for (int32_t k = 0; k < channels; ++k) {
    nodes[k] = nullptr;
    if (lut == nullptr) continue;
    CMFilterNode* node = node_in(g, 1, channels, CM_NODE_TABLE, code, code);
    if (node == nullptr) continue;
    node->lut = lut;
    node->role = role;
    node->inputs[0] = CMFilterLink{cur, k};
    nodes[k] = node;
  }
  return cur;
}

template <class Lut, class Value>
CMFilterNode* load_lut8_16(CMFilterNode* cur, CMFilterGraph* g, const Lut& t, int32_t inEntries, int32_t outEntries,
                           int32_t inCode, int32_t outCode) {
  const int32_t i = t.inputs;
  const int32_t o = t.outputs;
  if (i != get_channel_num(inCode) || o != get_channel_num(outCode) || t.gridPoints < 2 || inEntries < 2 ||
      outEntries < 2 || i > kCMLutMaxDimensions || o > kCMLutMaxDimensions)
    return refuse(g, cur);
  ISMPS_Fixed m[12] = {};
  std::memcpy(m, t.matrix, 9 * sizeof(ISMPS_Fixed));
  cur = matrix_step(cur, g, m, i);

  auto make = [&](int32_t dims, const int32_t* grid, int32_t outs, const Value* values) -> CMLut* {
    if constexpr (sizeof(Value) == 1) {
      return lut_in(g, lut_create_8bit(dims, grid, outs, values));
    } else {
      return lut_in(g, lut_create_16bit(dims, grid, outs, values));
    }
  };
  CMFilterNode* inputNodes[kCMLutMaxDimensions];
  table_channels(cur, g, make(1, &inEntries, i, t.inputTables), i, CM_ROLE_INPUT, inCode, inputNodes);

  int32_t grid[kCMLutMaxDimensions];
  for (int32_t k = 0; k < i; ++k) grid[k] = t.gridPoints;
  CMLut* clutTable = make(i, grid, o, t.clut);
  CMFilterNode* clut = node_in(g, i, o, clutTable != nullptr ? CM_NODE_TABLE : CM_NODE_JOIN, inCode, outCode);
  if (clut == nullptr) return cur;
  clut->lut = clutTable;
  clut->role = CM_ROLE_CLUT;
  for (int32_t k = 0; k < i; ++k) {
    clut->inputs[k] = inputNodes[k] != nullptr ? CMFilterLink{inputNodes[k], k} : CMFilterLink{cur, k};
  }

  CMLut* outTable = make(1, &outEntries, o, t.outputTables);
  if (outTable == nullptr) return clut;
  CMFilterNode* outputNodes[kCMLutMaxDimensions];
  table_channels(clut, g, outTable, o, CM_ROLE_OUTPUT, outCode, outputNodes);
  CMFilterNode* join = node_in(g, o, o, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return clut;
  for (int32_t k = 0; k < o; ++k) {
    join->inputs[k] = outputNodes[k] != nullptr ? CMFilterLink{outputNodes[k], k} : CMFilterLink{clut, k};
  }
  return join;
}

CMFilterNode* curve_set(CMFilterNode* cur, CMFilterGraph* g, icc_lut_curve* const* curves, int32_t channels,
                        int32_t code) {
  if (curves == nullptr) return cur;
  CMFilterNode* join = node_in(g, channels, channels, CM_NODE_JOIN, 0, 0);
  if (join == nullptr) return cur;
  for (int32_t k = 0; k < channels; ++k) {
    join->inputs[k] = CMFilterLink{cur, k};
    CMFilterNode* node = node_in(g, 1, channels, CM_NODE_EMPTY, code, code);
    if (node == nullptr) continue;
    node->inputs[0] = CMFilterLink{cur, k};
    const int32_t rc = load_lut_curve(node, curves[k], g);
    if (rc < 0) return refuse(g, cur);
    // A curve left unloaded (identity) keeps the straight link; its empty
    // node stays in the arena and out of the graph.
    if (rc == 0) join->inputs[k] = CMFilterLink{node, k};
  }
  return join;
}

CMFilterNode* clut_step(CMFilterNode* cur, CMFilterGraph* g, const icc_lut_clut* c, int32_t i, int32_t o,
                        int32_t inCode, int32_t outCode) {
  if (c == nullptr || (c->precision != 1 && c->precision != 2)) return cur;
  int32_t grid[kCMLutMaxDimensions];
  for (int32_t k = 0; k < i; ++k) {
    if (c->gridPoints[k] < 2) return refuse(g, cur);
    grid[k] = c->gridPoints[k];
  }
  CMLut* lut = c->precision == 1 ? lut_in(g, lut_create_8bit(i, grid, o, c->bytes8))
                                 : lut_in(g, lut_create_16bit(i, grid, o, c->values16));
  if (lut == nullptr) return cur;
  CMFilterNode* node = node_in(g, i, o, CM_NODE_TABLE, inCode, outCode);
  if (node == nullptr) return cur;
  node->lut = lut;
  node->role = CM_ROLE_CLUT;
  for (int32_t k = 0; k < i; ++k) node->inputs[k] = CMFilterLink{cur, k};
  return node;
}

CMFilterNode* lutab_matrix(CMFilterNode* cur, CMFilterGraph* g, const icc_lut_matrix* m, int32_t channels) {
  if (m == nullptr) return cur;
  return matrix_step(cur, g, m->values, channels);
}

CMFilterNode* load_lutab(CMFilterNode* cur, CMFilterGraph* g, const icc_lutAB& t, bool aToB, int32_t inCode,
                         int32_t outCode) {
  const int32_t i = t.inputs;
  const int32_t o = t.outputs;
  if (i != get_channel_num(inCode) || o != get_channel_num(outCode) || i > kCMLutMaxDimensions ||
      o > kCMLutMaxDimensions)
    return refuse(g, cur);
  // Without a CLUT the channel counts on both sides must agree.
  if (t.clut == nullptr && i != o) return refuse(g, cur);
  if (aToB) {
    cur = curve_set(cur, g, t.aCurves, i, inCode);
    cur = clut_step(cur, g, t.clut, i, o, inCode, outCode);
    cur = curve_set(cur, g, t.mCurves, o, outCode);
    if (outCode == CM_SPACE_XYZ) cur = lutab_matrix(cur, g, t.matrix, o);
    return curve_set(cur, g, t.bCurves, o, outCode);
  }
  cur = curve_set(cur, g, t.bCurves, i, inCode);
  if (inCode == CM_SPACE_XYZ) cur = lutab_matrix(cur, g, t.matrix, i);
  cur = curve_set(cur, g, t.mCurves, i, inCode);
  cur = clut_step(cur, g, t.clut, i, o, inCode, outCode);
  return curve_set(cur, g, t.aCurves, o, outCode);
}

}  // namespace

CMFilterNode* build_filter_graph_3dlut(CMFilterNode* cur, CMFilterGraph* g, int32_t inCode, int32_t outCode,
                                       const CMProfileStage& s) {
  const ISMPS_TagDetail* d = s.tags[0];
  if (d == nullptr) return cur;
  switch (d->type) {
    case ISMPS_TYPE_LUT8: {
      const auto& t = *reinterpret_cast<const icc_lut8*>(d->record);
      return load_lut8_16<icc_lut8, uint8_t>(cur, g, t, 256, 256, inCode, outCode);
    }
    case ISMPS_TYPE_LUT16: {
      const auto& t = *reinterpret_cast<const icc_lut16*>(d->record);
      return load_lut8_16<icc_lut16, uint16_t>(cur, g, t, t.inputEntries, t.outputEntries, inCode, outCode);
    }
    case ISMPS_TYPE_LUT_ATOB:
      return load_lutab(cur, g, *reinterpret_cast<const icc_lutAB*>(d->record), true, inCode, outCode);
    case ISMPS_TYPE_LUT_BTOA:
      return load_lutab(cur, g, *reinterpret_cast<const icc_lutAB*>(d->record), false, inCode, outCode);
    default:
      return cur;
  }
}
