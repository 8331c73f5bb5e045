#include "sdk/halftone/cmm/object/equalisation.h"

#include <cmath>
#include <vector>

namespace {

constexpr int32_t kSamples = 256;
constexpr int32_t kYcc = 5;
// Room for a node list while it is built: candidates, start, end and fill.
constexpr int32_t kListRoom = 2 * kCMEqualMaxNodes + 8;

// Inserts the midpoint of the largest gap (the first of equal ones) among
// the first `count` nodes; returns the new count.
int32_t bisect_largest_gap(int32_t count, int32_t* nodes) {
  int32_t at = 0;
  int32_t widest = -1;
  for (int32_t k = 0; k + 1 < count; ++k) {
    if (nodes[k + 1] - nodes[k] > widest) {
      widest = nodes[k + 1] - nodes[k];
      at = k;
    }
  }
  if (widest < 0) return count;
  for (int32_t k = count; k > at + 1; --k) nodes[k] = nodes[k - 1];
  nodes[at + 1] = (nodes[at] + nodes[at + 2] + 1) >> 1;
  return count + 1;
}

bool strictly_increasing(int32_t count, const int32_t* nodes) {
  for (int32_t k = 1; k < count; ++k) {
    if (nodes[k] <= nodes[k - 1]) return false;
  }
  return true;
}

int32_t node_size(int32_t type) { return type == 0 ? 1 : (type == 1 ? 2 : 4); }

}  // namespace

int32_t lc_sort_3d(int32_t limit, int32_t count, int32_t* nodes) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t min = i;
    for (int32_t j = i + 1; j < count; ++j) {
      if (nodes[j] < nodes[min]) min = j;
    }
    const int32_t v = nodes[min];
    nodes[min] = nodes[i];
    nodes[i] = v;
    // Duplicates of this minimum move out of the way.
    for (int32_t j = i + 1; j < count; ++j) {
      if (nodes[j] == v && v < limit) nodes[j] = limit;
    }
  }
  int32_t kept = 0;
  while (kept < count && nodes[kept] <= limit) ++kept;
  return kept;
}

int32_t lc_add_grid(int32_t count, int32_t* nodes, int32_t p, int32_t distance, int32_t maximum, int32_t replace) {
  if (p < distance || p > 255 - distance) return count;
  for (int32_t k = 0; k < count; ++k) {
    if (std::abs(nodes[k] - p) < distance) {
      if (replace != 0) nodes[k] = p;
      return count;
    }
  }
  if (count < maximum) nodes[count++] = p;
  return count;
}

int32_t al_get_equal(int32_t count, int32_t* nodes) {
  if (count < 2) return 0;
  for (int32_t k = 0; k < count; ++k) nodes[k] = static_cast<int32_t>(k * 256.0 / (count - 1) + 0.5);
  nodes[count - 1] = 255;
  return 0;
}

int32_t al_get_ch_equal(int32_t n, const int32_t* v, int32_t* nodes) {
  if (n < 2) return 0;
  if (n == 2) {
    nodes[0] = 0;
    nodes[1] = 255;
    return 0;
  }
  int32_t r[kSamples];
  for (int32_t i = 0; i < kSamples; ++i) {
    const int64_t target = 256 * int64_t{i};
    int64_t pos = 0;
    if (target != v[0]) {
      for (int32_t j = 0; j < kSamples - 1; ++j) {
        if (v[j] <= target && target <= v[j + 1]) {
          const int64_t f = v[j + 1] == v[j] ? 0 : static_cast<int64_t>(65536.0 * (target - v[j]) / (v[j + 1] - v[j]));
          pos = 65536 * (int64_t{j} + 1) + f;
          break;
        }
      }
    }
    r[i] = static_cast<int32_t>(pos / 256);
  }
  for (int32_t k = 0; k < n; ++k) {
    int32_t index = static_cast<int32_t>(k * 256.0 / (n - 1) + 0.5);
    if (index > 255) index = 255;
    int32_t node = (r[index] + 128) >> 8;
    if (k > 0 && nodes[k - 1] >= node) node = nodes[k - 1] - node + 2;
    nodes[k] = node < 0 ? 0 : (node > 255 ? 255 : node);
  }
  nodes[0] = 0;
  nodes[n - 1] = 255;
  const int32_t spacing = 256 / (n - 1);
  const int32_t q = spacing / 4;
  int32_t removed = 0;
  for (int32_t k = 1; k <= n - 2; ++k) {
    if (nodes[k] == 256 || nodes[k - 1] == 256 || nodes[k + 1] == 256) continue;
    if (nodes[k] - nodes[k - 1] < q && nodes[k + 1] - nodes[k] < q) {
      nodes[k] = 256;
      ++removed;
    }
  }
  lc_sort_3d(256, n, nodes);
  int32_t have = n - removed;
  for (int32_t l = 0; l < removed; ++l) have = bisect_largest_gap(have, nodes);
  if (!strictly_increasing(n, nodes)) al_get_equal(n, nodes);
  return 0;
}

int32_t al_get_enequal(int32_t n, const int32_t* v, int32_t* nodes) {
  if (n < 2) return 0;
  double d[kSamples];
  for (int32_t j = 0; j < kSamples - 1; ++j) d[j] = (v[j + 1] - v[j]) / 65535.0;
  d[kSamples - 1] = d[kSamples - 2];
  int32_t z = 0;
  for (int32_t j = 0; j < kSamples - 1; ++j) {
    if (v[j] <= 0) z = j;
  }
  int32_t e = 255;
  for (int32_t i = 1; i < kSamples; ++i) {
    if (v[i] >= 65152) {
      e = i;
      break;
    }
  }
  double sd[kSamples];
  for (int32_t k = 0; k < kSamples; ++k) {
    if (k >= z + 3 && k <= e - 3) {
      sd[k] = 0.05 * d[k - 3] + 0.1 * d[k - 2] + 0.2 * d[k - 1] + 0.3 * d[k] + 0.2 * d[k + 1] + 0.1 * d[k + 2] +
              0.05 * d[k + 3];
    } else {
      sd[k] = d[k];
    }
  }
  int64_t c[kSamples];
  for (int32_t k = 1; k < kSamples; ++k) {
    const double diff = std::fabs(sd[k] - sd[k - 1]);
    c[k] = diff > 1.0 ? 10000000 : static_cast<int64_t>(diff * 10000000);
  }
  c[0] = c[1];
  std::vector<int32_t> candidates;
  for (int32_t l = z; l <= e - 1; ++l) {
    if (l <= z + 2 || c[l] <= 1000) continue;
    if (!candidates.empty() && l - candidates.back() <= 2) {
      if (c[l] > c[candidates.back()]) candidates.back() = l;
    } else {
      candidates.push_back(l);
    }
  }
  int32_t list[kListRoom];
  int32_t count = 0;
  list[count++] = 0;
  if (n >= 5) {
    int32_t peaks = (n + 1) / 2 - 2;
    if (peaks < 1) peaks = 1;
    for (int32_t taken = 0; taken < peaks && taken < static_cast<int32_t>(candidates.size()); ++taken) {
      int32_t best = -1;
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (best < 0 || c[candidates[i]] > c[candidates[static_cast<size_t>(best)]]) best = static_cast<int32_t>(i);
      }
      list[count++] = candidates[static_cast<size_t>(best)];
      c[candidates[static_cast<size_t>(best)]] = 0;
    }
  }
  list[count++] = 255;
  count = lc_sort_3d(255, count, list);
  count = lc_add_grid(count, list, z, 1, n, 1);
  count = lc_add_grid(count, list, e, 1, n, 1);
  count = lc_sort_3d(255, count, list);
  for (int32_t k = 0; k + 1 < count;) {
    if (list[k + 1] - list[k] <= 2) {
      list[k + 1] = list[k];
      lc_sort_3d(255, count, list);
      --count;
    } else {
      ++k;
    }
  }
  list[count - 1] = 255;
  if (count > n) return al_get_equal(n, nodes);
  while (count < n) count = bisect_largest_gap(count, list);
  for (int32_t k = 0; k < n; ++k) nodes[k] = list[k];
  if (!strictly_increasing(n, nodes)) al_get_equal(n, nodes);
  return 0;
}

int32_t lc_do_sampling_param(const CMConnectParam* chain, CMStageWork* work, int32_t samples, int32_t outputs,
                             int32_t* const* response) {
  if (chain == nullptr || chain->stageCount <= 0 || samples < 2) return -1800;
  const CMObjParam& first = chain->stages[0];
  const int32_t inputs = lc_get_channels(first.inputCode);
  for (int32_t i = 0; i < samples; ++i) {
    const auto t = static_cast<int32_t>((int64_t{i} << 28) / (samples - 1));
    for (int32_t k = 0; k < inputs && k < kCMStageValues; ++k) {
      work[0].in[k] = first.inputCode == kYcc && k > 0 ? 0x8000000 : t;
    }
    lc_calc_chain(chain, work, 0, false);
    const int32_t* out = work[chain->stageCount - 1].out;
    for (int32_t j = 0; j < outputs && j < kCMStageValues; ++j) {
      const int32_t value = (out[j] + 2048) >> 12;
      response[j][i] = value > 65534 ? 65535 : value;
    }
  }
  return 0;
}

int32_t lc_get_enequal_memory(const CMEnEqualRequest* request, int32_t axes, CMEnEqualTbl* table) {
  if (request->nodeType < 0 || request->nodeType > 2) return -1600;
  if (axes < 1 || axes > kCMStageValues) return -1600;
  int64_t nodes = 0;
  for (int32_t a = 0; a < axes; ++a) nodes += request->counts[a];
  const int64_t bytes = 4 * int64_t{axes} + static_cast<int64_t>(sizeof(void*)) * axes + 8 +
                        nodes * node_size(request->nodeType);
  table->handle = ISMCM_Mem_Alloc(static_cast<int32_t>(bytes), 1);
  if (table->handle == nullptr) return -1800;
  auto* block = static_cast<uint8_t*>(ISMCM_Mem_Lock(table->handle));
  if (block == nullptr) {
    ISMCM_Mem_Free(table->handle);
    table->handle = nullptr;
    return -1800;
  }
  ISMCM_MemClear(block, static_cast<int32_t>(bytes));
  table->counts = reinterpret_cast<int32_t*>(block);
  for (int32_t a = 0; a < axes; ++a) table->counts[a] = request->counts[a];
  // Pointers on an 8-byte boundary after the counts.
  table->nodes = reinterpret_cast<void**>(block + (4 * axes + 7) / 8 * 8);
  uint8_t* at = reinterpret_cast<uint8_t*>(table->nodes + axes);
  for (int32_t a = 0; a < axes; ++a) {
    table->nodes[a] = at;
    at += int64_t{request->counts[a]} * node_size(request->nodeType);
  }
  return 0;
}

int32_t lc_cnv_param(const CMEnEqualRequest* request, int32_t axes, const int32_t* const* nodes, CMEnEqualTbl* table) {
  if (request->nodeType < 0 || request->nodeType > 2) return -1600;
  for (int32_t a = 0; a < axes; ++a) {
    const int32_t n = request->counts[a];
    for (int32_t k = 0; k < n; ++k) {
      const int32_t v = nodes[a][k];
      const int32_t wide = k == n - 1 ? 0xFFFF : v << 8;
      switch (request->nodeType) {
        case 0:
          static_cast<uint8_t*>(table->nodes[a])[k] = static_cast<uint8_t>(v);
          break;
        case 1:
          static_cast<uint16_t*>(table->nodes[a])[k] = static_cast<uint16_t>(wide);
          break;
        default:
          static_cast<int32_t*>(table->nodes[a])[k] = wide;
          break;
      }
    }
  }
  table->format = 2;
  return 0;
}

namespace {

enum class Builder { Other, ChEqualRgb, EnequalRgb2Rgb, EnequalRgb2Ycc, EnequalYcc2Rgb, EnequalYcc2Ycc };

void release(CMEnEqualTbl* table) {
  if (table->handle != nullptr) {
    ISMCM_Mem_Unlock(table->handle);
    ISMCM_Mem_Free(table->handle);
  }
  table->handle = nullptr;
  table->nodes = nullptr;
  table->counts = nullptr;
}

int32_t build(Builder kind, const CMEnEqualRequest* request, const CMConnectParam* chain, CMEnEqualTbl* table) {
  const int32_t axes = lc_get_channels(chain->stages[0].inputCode);
  if (axes < 1 || axes > kCMStageValues) return -1600;
  for (int32_t a = 0; a < axes; ++a) {
    if (request->counts[a] < 2 || request->counts[a] > kCMEqualMaxNodes) return -1600;
  }
  const int32_t outputs = lc_get_channels(chain->stages[chain->stageCount - 1].outputCode);
  std::vector<std::vector<int32_t>> response(static_cast<size_t>(outputs > 0 ? outputs : 1),
                                             std::vector<int32_t>(kSamples, 0));
  if (kind != Builder::Other) {
    std::vector<CMStageWork> work(static_cast<size_t>(chain->stageCount), CMStageWork{});
    std::vector<int32_t*> rows;
    for (auto& r : response) rows.push_back(r.data());
    int32_t rc = lc_create_precalc_info(chain, work.data());
    if (rc == 0) rc = lc_do_sampling_param(chain, work.data(), kSamples, outputs, rows.data());
    lc_delete_precalc_info(chain, work.data());
    if (rc != 0) return rc == -1000 ? -1600 : -1800;
  }
  std::vector<int32_t> average(kSamples, 0);
  for (int32_t i = 0; i < kSamples; ++i) {
    int64_t sum = 0;
    for (int32_t j = 0; j < outputs; ++j) sum += response[static_cast<size_t>(j)][static_cast<size_t>(i)];
    average[static_cast<size_t>(i)] = outputs > 0 ? static_cast<int32_t>(sum / outputs) : 0;
  }
  bool decreasing = false;
  for (int32_t j = 0; j < outputs; ++j) {
    for (int32_t i = 1; i < kSamples; ++i) {
      if (response[static_cast<size_t>(j)][static_cast<size_t>(i)] < response[static_cast<size_t>(j)][static_cast<size_t>(i - 1)]) {
        decreasing = true;
      }
    }
  }
  int32_t rc = lc_get_enequal_memory(request, axes, table);
  if (rc != 0) return rc;
  std::vector<std::vector<int32_t>> nodes(static_cast<size_t>(axes));
  std::vector<const int32_t*> lists;
  for (int32_t a = 0; a < axes; ++a) {
    const int32_t n = request->counts[a];
    std::vector<int32_t>& out = nodes[static_cast<size_t>(a)];
    out.assign(static_cast<size_t>(kListRoom), 0);
    const auto channel = [&](int32_t j) { return response[static_cast<size_t>(j < outputs ? j : 0)].data(); };
    switch (kind) {
      case Builder::EnequalRgb2Rgb:
        al_get_enequal(n, channel(a), out.data());
        break;
      case Builder::EnequalRgb2Ycc:
        al_get_enequal(n, channel(0), out.data());
        break;
      case Builder::EnequalYcc2Rgb:
        if (a == 0) {
          al_get_enequal(n, average.data(), out.data());
        } else {
          al_get_equal(n, out.data());
        }
        break;
      case Builder::EnequalYcc2Ycc:
        if (a == 0) {
          al_get_enequal(n, channel(0), out.data());
        } else {
          al_get_equal(n, out.data());
        }
        break;
      case Builder::ChEqualRgb:
        if (decreasing) {
          al_get_equal(n, out.data());
        } else {
          al_get_ch_equal(n, average.data(), out.data());
        }
        break;
      default:
        al_get_equal(n, out.data());
        break;
    }
    lists.push_back(out.data());
  }
  rc = lc_cnv_param(request, axes, lists.data(), table);
  if (rc != 0) {
    release(table);
    return rc;
  }
  table->nodeType = request->nodeType;
  table->axes = axes;
  table->nodeBits = request->nodeBits;
  return 0;
}

}  // namespace

int32_t create_enequal(const CMEnEqualRequest* request, const CMConnectParam* chain, CMEnEqualTbl* table) {
  if (request == nullptr || chain == nullptr || table == nullptr || chain->stageCount <= 0 ||
      request->counts == nullptr)
    return -1600;
  *table = CMEnEqualTbl{};
  const int32_t in = chain->stages[0].inputCode;
  const int32_t out = chain->stages[chain->stageCount - 1].outputCode;
  Builder kind = Builder::Other;
  if (request->method == 1) {
    if (in == CM_OBJ_RGB && out == CM_OBJ_RGB) kind = Builder::ChEqualRgb;
  } else if (request->method == 0) {
    if (in == CM_OBJ_RGB && out == CM_OBJ_RGB) kind = Builder::EnequalRgb2Rgb;
    if (in == CM_OBJ_RGB && out == kYcc) kind = Builder::EnequalRgb2Ycc;
    if (in == kYcc && out == CM_OBJ_RGB) kind = Builder::EnequalYcc2Rgb;
    if (in == kYcc && out == kYcc) kind = Builder::EnequalYcc2Ycc;
  } else {
    return -1600;
  }
  const int32_t rc = build(kind, request, chain, table);
  if (rc != 0) release(table);
  return rc;
}

int32_t ISMOB_CreateEnEqualTbl(const CMEnEqualRequest* request, const CMConnectParam* chain, CMEnEqualTbl* table) {
  return create_enequal(request, chain, table);
}

int32_t ISMOB_FreeEnEqualTbl(CMEnEqualTbl* table) {
  if (table == nullptr || table->handle == nullptr) return -1600;
  release(table);
  return 0;
}
