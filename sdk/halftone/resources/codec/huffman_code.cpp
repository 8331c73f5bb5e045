#include <cstring>
#include <initializer_list>
#include <utility>

#include "sdk/halftone/resources/codec/resource_block.h"

namespace {

constexpr int32_t kLeafCount = kRscSymbolCount;
constexpr int32_t kNodeCount = kRscSymbolCount - 1;
constexpr int32_t kMaxDepth = 16;
constexpr int32_t kNoWeight = 0x7FFF;

// Largest frequency first; equal frequencies keep the order this exact
// procedure leaves them in, which both sides must reproduce bit for bit.
void sort_by_frequency(int32_t frequency[], int32_t sorted[]) {
  for (int32_t i = 0; i < kLeafCount; ++i) sorted[i] = i;
  for (int32_t gap : {196, 98, 49, 24, 12, 6, 3, 1}) {
    for (int32_t i = gap; i < kLeafCount; ++i) {
      for (int32_t j = i - gap; j >= 0 && frequency[j] < frequency[j + gap]; j -= gap) {
        std::swap(frequency[j], frequency[j + gap]);
        std::swap(sorted[j], sorted[j + gap]);
      }
    }
  }
}

// Two queues, the leaves from the least frequent end of the sorted list and
// the internal nodes in creation order; a tie takes the leaf.
void build_tree(const int32_t frequency[], int32_t nodes[][3]) {
  int32_t leaf = kLeafCount - 1;
  int32_t internal = 0;
  for (int32_t i = 0; i < kNodeCount; ++i) {
    int32_t weight = 0;
    for (int32_t child = 0; child < 2; ++child) {
      const int32_t internal_weight = internal == i ? kNoWeight : nodes[internal][2];
      const int32_t leaf_weight = leaf < 0 ? kNoWeight : frequency[leaf];
      if (internal_weight < leaf_weight) {
        nodes[i][child] = kLeafCount + internal;
        weight += internal_weight;
        ++internal;
      } else {
        nodes[i][child] = leaf;
        weight += leaf_weight;
        --leaf;
      }
    }
    nodes[i][2] = weight;
  }
}

void count_depths(const int32_t nodes[][3], int32_t count[kMaxDepth + 1]) {
  struct Item {
    int32_t node;
    int32_t depth;
  };
  Item stack[kNodeCount + 2];
  int32_t top = 0;
  stack[top++] = {kNodeCount - 1, 0};
  while (top > 0) {
    const Item item = stack[--top];
    // Second child pushed first so that the first child is walked first.
    for (int32_t child = 1; child >= 0; --child) {
      const int32_t next = nodes[item.node][child];
      const int32_t depth = item.depth + 1;
      if (next >= kLeafCount) {
        stack[top++] = {next - kLeafCount, depth};
      } else {
        // The symbol counts between rebuilds keep every leaf within 16
        // levels; the clamp only guards the table against the impossible.
        ++count[depth < kMaxDepth ? depth : kMaxDepth];
      }
    }
  }
}

// Moves leaves up until no code is longer than the lookup table's 12 bits,
// keeping the code complete (the Kraft sum stays 1).
void limit_lengths(int32_t count[kMaxDepth + 1]) {
  for (;;) {
    int32_t longest = kMaxDepth;
    while (longest > 0 && count[longest] == 0) --longest;
    if (longest <= kRscLookupBits) return;
    int32_t shorter = longest - 2;
    while (shorter > 0 && count[shorter] == 0) --shorter;
    if (shorter <= 0) return;
    count[longest] -= 2;
    count[longest - 1] += 1;
    count[shorter] -= 1;
    count[shorter + 1] += 2;
  }
}

}  // namespace

void RscBuildCode(int32_t frequency[kRscSymbolCount], int32_t sorted[kRscSymbolCount],
                  int32_t nodes[kRscSymbolCount - 1][3], int32_t length[kRscSymbolCount],
                  uint32_t code[kRscSymbolCount]) {
  sort_by_frequency(frequency, sorted);
  build_tree(frequency, nodes);
  int32_t count[kMaxDepth + 1] = {};
  count_depths(nodes, count);
  limit_lengths(count);
  uint32_t next_code = 0;
  int32_t current = 0;
  int32_t remaining = 0;
  for (int32_t position = 0; position < kLeafCount; ++position) {
    while (remaining == 0 && current < kMaxDepth) {
      next_code <<= 1;
      ++current;
      remaining = count[current];
    }
    length[sorted[position]] = current;
    code[sorted[position]] = next_code;
    ++next_code;
    --remaining;
  }
  for (int32_t i = 0; i < kLeafCount; ++i) frequency[i] = 1;
}

namespace {

int32_t make_decoding_code(DecompCommonInfo* state) {
  if (state == nullptr) return 0;
  uint32_t code[kRscSymbolCount];
  RscBuildCode(state->frequency, state->sorted, state->nodes, state->code_length, code);
  constexpr uint32_t table_size = 1u << kRscLookupBits;
  for (int32_t symbol = 0; symbol < kRscSymbolCount; ++symbol) {
    const int32_t bits = state->code_length[symbol];
    if (bits <= 0 || bits > kRscLookupBits) continue;
    const uint32_t first = code[symbol] << (kRscLookupBits - bits);
    const uint32_t last = (code[symbol] + 1) << (kRscLookupBits - bits);
    for (uint32_t i = first; i < last && i < table_size; ++i) state->lookup[i] = symbol;
  }
  state->counter = kRscSymbolCount;
  return 1;
}

}  // namespace

int32_t Rscs_makecode_r(DecompCommonInfo* state) { return make_decoding_code(state); }

int32_t makecode_r(DecompCommonInfo* state) { return make_decoding_code(state); }
