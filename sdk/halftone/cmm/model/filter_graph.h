#pragma once
// The filter graph of one profile use: tag types taken apart into their
// elements (matrices, tables, curve channels, white and black-point nodes)
// linked by channel. Every node and table is recorded in the graph's arena
// and released at once.

#include <cstdint>

#include "sdk/halftone/cmm/model/mg_profile_param.h"

// A sampled table: grid points in ICC CLUT order (last input fastest), the
// output channels of a point together, 16-bit values in 32-bit slots. The
// record and its arrays are one allocation.
struct CMLut {
  int32_t dimensions;
  int32_t* grid;
  int32_t outputs;
  int32_t* entries;
};

// Bytes a table may take, with room for its corner offsets (2^dimensions).
constexpr int64_t kCMLutMaxBytes = 0x9600000;
// Table inputs: the largest colour space has 15 channels.
constexpr int32_t kCMLutMaxDimensions = 15;

// Null when out of memory, when the table exceeds kCMLutMaxBytes, or when
// it has no dimension, too many, or an axis of fewer than 2 points (the
// interpolation's last cell would start before the table).
CMLut* lut_create(int32_t dimensions, const int32_t* grid, int32_t outputs);
CMLut* lut_create_simple(int32_t dimensions, int32_t grid, int32_t outputs);
CMLut* lut_create_8bit(int32_t dimensions, const int32_t* grid, int32_t outputs, const uint8_t* bytes);
CMLut* lut_create_8bit_simple(int32_t dimensions, int32_t grid, int32_t outputs, const uint8_t* bytes);
CMLut* lut_create_16bit(int32_t dimensions, const int32_t* grid, int32_t outputs, const uint16_t* words);
CMLut* lut_create_16bit_simple(int32_t dimensions, int32_t grid, int32_t outputs, const uint16_t* words);
int64_t lut_entry_count(const CMLut* lut);

enum : int32_t {
  CM_NODE_EMPTY = 0,
  CM_NODE_JOIN = 3,
  CM_NODE_MATRIX = 4,
  CM_NODE_TABLE = 5,
  CM_NODE_PARAMETRIC = 6,
  CM_NODE_BLACK = 9,
  CM_NODE_WHITE = 10,
  CM_NODE_SAMPLED = 11,
};

// Table roles.
enum : int32_t { CM_ROLE_CLUT = 0, CM_ROLE_OUTPUT = 1, CM_ROLE_INPUT = 2, CM_ROLE_GRDI = 3 };

struct CMFilterNode;
struct CMFilterLink {
  CMFilterNode* source;
  int32_t index;
};

struct CMFilterNode {
  int32_t kind;
  int32_t inputCode;
  int32_t outputCode;
  ISMPS_Fixed matrix[12];  // kind 4: 3 x 3 by rows, then 3 offsets
  CMLut* lut;              // kinds 5, 11
  int32_t role;
  int32_t functionType;  // kind 6
  double params[7];      // g, a, b, c, d, e, f
  int32_t inverse;
  CMBlackPoint sourceBlack, destBlack;  // kind 9
  CMRational scale[3];                  // kind 10
  int32_t inputCount;
  int32_t outputCount;
  CMFilterLink* inputs;
  int32_t mark;
};

enum : int32_t { CM_ARENA_NODE = 1, CM_ARENA_LUT = 2 };

struct CMArenaEntry {
  void* pointer;
  int32_t kind;
};

struct CMFilterGraph {
  CMFilterNode* input;
  CMFilterNode* output;
  CMArenaEntry* arena;
  int32_t capacity;
  int32_t count;
  int32_t pcsVersion;
  // First refusal met while building (a table tag whose shape does not fit
  // its colour spaces); 0 while the graph is sound.
  int32_t status;
};

int32_t get_channel_num(int32_t code);
CMFilterNode* filter_graph_create_node_with_data(int32_t inputs, int32_t outputs, int32_t extra);
// A node (or table) recorded in the graph's arena; null when it cannot be
// allocated or recorded (nothing is then left allocated).
CMFilterNode* filter_graph_new_node(CMFilterGraph* graph, int32_t inputs, int32_t outputs, int32_t kind,
                                    int32_t inCode, int32_t outCode);
CMLut* filter_graph_keep_lut(CMFilterGraph* graph, CMLut* lut);
// Marks the graph unusable (a table or curve it cannot evaluate); returns cur.
CMFilterNode* filter_graph_refuse(CMFilterGraph* graph, CMFilterNode* cur);
// 0, or -1 when the arena could not grow (the allocation is then not recorded).
int32_t add_to_arena(CMFilterGraph* graph, void* pointer, int32_t kind);
void clear_arena(CMFilterGraph* graph);
void filter_graph_init_graph(CMFilterNode* node);
int32_t create_filtergraph(const CMProfileParam* params, int32_t count, CMFilterGraph* graphs);

// The nodes of a table tag (lut8, lut16, lutAtoB, lutBtoA) after cur.
CMFilterNode* build_filter_graph_3dlut(CMFilterNode* cur, CMFilterGraph* graph, int32_t inCode, int32_t outCode,
                                       const CMProfileStage& stage);
int32_t matrix_is_identity(const ISMPS_Fixed* m);
int32_t matrix_invert(const ISMPS_Fixed* m, ISMPS_Fixed* out);
int32_t curve_lookup_inverse(const uint16_t* entries, int32_t n, int32_t y);
// 0 when loaded; -1 when the curve cannot be used (a sampled curve of one
// point only counts as a gamma; tables need 2 or more points).
// The curve is a decoded "curv" or "para" record, told apart by its head.
int32_t load_curve(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph);
int32_t load_curve_inverse(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph);
// Curves of "mAB "/"mBA ": 0 loaded, 1 not loaded (identity or unknown type:
// the channel is linked straight through), -1 unusable.
int32_t load_lut_curve(CMFilterNode* node, const ISMPS_TypeHead* curve, CMFilterGraph* graph);
