#include "sdk/halftone/cmm/object/sampler.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

int32_t element_size(int32_t type) { return type == 0 ? 1 : (type == 1 ? 2 : 4); }

struct Block {
  CMMemHandle handle = nullptr;
  uint8_t* bytes = nullptr;
  bool allocate(int64_t size) {
    if (size <= 0 || size > INT32_MAX) return false;
    handle = ISMCM_Mem_Alloc(static_cast<int32_t>(size), 1);
    if (handle == nullptr) return false;
    bytes = static_cast<uint8_t*>(ISMCM_Mem_Lock(handle));
    if (bytes == nullptr) {
      release();
      return false;
    }
    ISMCM_MemClear(bytes, static_cast<int32_t>(size));
    return true;
  }
  void release() {
    if (handle != nullptr) {
      ISMCM_Mem_Unlock(handle);
      ISMCM_Mem_Free(handle);
    }
    handle = nullptr;
    bytes = nullptr;
  }
};

void put(uint8_t* data, int32_t type, int64_t index, int32_t v) {
  switch (type) {
    case 0:
      data[index] = static_cast<uint8_t>(v);
      break;
    case 1:
      reinterpret_cast<uint16_t*>(data)[index] = static_cast<uint16_t>(v);
      break;
    default:
      reinterpret_cast<int32_t*>(data)[index] = v;
      break;
  }
}

int32_t get(const uint8_t* data, int32_t type, int64_t index) {
  switch (type) {
    case 0:
      return data[index];
    case 1:
      return reinterpret_cast<const uint16_t*>(data)[index];
    default:
      return reinterpret_cast<const int32_t*>(data)[index];
  }
}

int32_t read_node(const CMEnEqualTbl& t, int32_t axis, int32_t k) {
  switch (t.nodeType) {
    case 0:
      return static_cast<const uint8_t*>(t.nodes[axis])[k];
    case 1:
      return static_cast<const uint16_t*>(t.nodes[axis])[k];
    default:
      return static_cast<const int32_t*>(t.nodes[axis])[k];
  }
}

struct Rounding {
  int32_t shift;
  int64_t addend;
  int32_t top;
  int32_t store(int64_t value, bool signedEntries) const {
    const int64_t v = shift >= 0 ? (value + addend) >> shift : value << -shift;
    const int64_t low = signedEntries ? -int64_t{top} : 0;
    return static_cast<int32_t>(v < low ? low : (v > top ? top : v));
  }
};

bool shift_value(int64_t v, int32_t by, int32_t* out) {
  *out = static_cast<int32_t>(by >= 0 ? v << by : v >> -by);
  return true;
}

}  // namespace

int32_t ISMOB_CreateObj(const CMSampleRequest* request, const CMConnectParam* chain, const CMSampleOptions* options,
                        CMSampledObj* out, int32_t split) {
  if (request == nullptr || chain == nullptr || options == nullptr) return -1600;
  return connect_multi_param(request, chain, options, out, split);
}

int32_t ISMOB_FreeObj(CMSampledObj* object) {
  if (object == nullptr || object->handle == nullptr) return -1600;
  ISMCM_Mem_Unlock(object->handle);
  ISMCM_Mem_Free(object->handle);
  object->handle = nullptr;
  return 0;
}

int32_t connect_multi_param(const CMSampleRequest* request, const CMConnectParam* chain,
                            const CMSampleOptions* optionsIn, CMSampledObj* out, int32_t split) {
  if (request == nullptr || chain == nullptr || optionsIn == nullptr || out == nullptr || chain->stageCount <= 0 ||
      chain->stages == nullptr)
    return -1600;
  const int32_t options = *optionsIn;
  if (request->mode < 0 || request->mode > 2 || request->elemType < 0 || request->elemType > 2) return -1600;
  const CMObjParam& first = chain->stages[0];
  const CMObjParam& last = chain->stages[chain->stageCount - 1];
  const int32_t b = request->valueBits;
  if (b < 1 || b > 31) return -1600;
  const int32_t L = request->mode == 2 ? request->pointChannels : lc_get_channels(first.inputCode);
  const int32_t O = lc_get_channels(last.outputCode);
  if (L < 1 || L > kCMStageValues || O < 1 || O > kCMStageValues) return -1600;
  if (split < 0 || split >= chain->stageCount) return -1600;

  // The grid counts, in the order they are stored in the header.
  std::vector<int32_t> counts;
  if (request->mode == 0) {
    if (request->gridPoints == nullptr) return -1600;
    counts.assign(request->gridPoints, request->gridPoints + L);
  } else if (request->mode == 1) {
    const CMEnEqualTbl& t = request->equal;
    if (t.axes != L || t.counts == nullptr || t.nodes == nullptr || t.nodeType < 0 || t.nodeType > 2 ||
        t.nodeBits < 1 || t.nodeBits > 28)
      return -1600;
    counts.assign(t.counts, t.counts + L);
  } else {
    if (request->shape == nullptr || request->points == nullptr || request->shapeAxes < 1 ||
        request->shapeAxes > kCMStageValues || request->pointBits < 1 || request->pointBits > 28)
      return -1600;
    counts.assign(request->shape, request->shape + request->shapeAxes);
  }
  // Every axis needs two points (mode 2 counts are only a shape), and the
  // table must stay within the fixed limit: its size grows as a power of the
  // grid and would wrap a 32-bit product long before memory runs out.
  int64_t samples = 1;
  for (int32_t c : counts) {
    if (c < (request->mode == 2 ? 1 : 2) || c > 65536) return -1600;
    samples *= c;
    if (samples > kCMSampleMaxBytes) return -1600;
  }
  const int64_t tableBytes =
      4 * static_cast<int64_t>(counts.size()) + samples * O * element_size(request->elemType);
  if (tableBytes > kCMSampleMaxBytes) return -1600;

  std::vector<CMStageWork> work(static_cast<size_t>(chain->stageCount), CMStageWork{});
  Block main;
  Block diff;
  auto fail = [&](int32_t rc) {
    lc_delete_precalc_info(chain, work.data());
    main.release();
    diff.release();
    return rc;
  };
  const int32_t built = lc_create_precalc_info(chain, work.data());
  if (built != 0) return fail(built == -1000 ? -1600 : -1800);
  const bool gamut = (options & CM_SAMPLE_GAMUT) != 0;
  if (!main.allocate(tableBytes) || (gamut && !diff.allocate(tableBytes))) return fail(-1800);
  auto* mainCounts = reinterpret_cast<int32_t*>(main.bytes);
  uint8_t* mainData = main.bytes + 4 * counts.size();
  uint8_t* diffData = gamut ? diff.bytes + 4 * counts.size() : nullptr;

  const Rounding round{28 - b, b < 28 ? int64_t{1} << (27 - b) : 0, static_cast<int32_t>((int64_t{1} << b) - 1)};
  const bool signedEntries = request->elemType == 2;
  std::vector<int64_t> step(counts.size(), 0);
  if (request->mode == 0) {
    for (size_t k = 0; k < counts.size(); ++k) step[k] = (int64_t{1} << 28) / (counts[k] - 1);
  }
  std::vector<std::vector<int32_t>> nodes;
  if (request->mode == 1) {
    for (int32_t a = 0; a < L; ++a) {
      std::vector<int32_t> axis(static_cast<size_t>(counts[static_cast<size_t>(a)]));
      for (int32_t k = 0; k < counts[static_cast<size_t>(a)]; ++k) axis[static_cast<size_t>(k)] = read_node(request->equal, a, k);
      nodes.push_back(std::move(axis));
    }
  }
  int32_t sample[kCMStageValues];
  int32_t captured[kCMStageValues];
  const int32_t identities = options & (CM_SAMPLE_FIRST_IDENTITY | CM_SAMPLE_LAST_IDENTITY);
  for (int64_t s = 0; s < samples; ++s) {
    if (request->mode == 0) {
      int64_t r = s;
      for (size_t k = 0; k < counts.size(); ++k) {
        sample[L - 1 - static_cast<int32_t>(k)] = static_cast<int32_t>((r % counts[k]) * step[k]);
        r /= counts[k];
      }
    } else if (request->mode == 1) {
      int64_t r = s;
      const int32_t shift = 28 - request->equal.nodeBits;
      for (int32_t c = L - 1; c >= 0; --c) {
        const int32_t n = counts[static_cast<size_t>(c)];
        shift_value(nodes[static_cast<size_t>(c)][static_cast<size_t>(r % n)], shift, &sample[c]);
        r /= n;
      }
    } else {
      for (int32_t c = 0; c < L; ++c) shift_value(request->points[s * L + c], 28 - request->pointBits, &sample[c]);
    }
    CMStageWork& w0 = work[0];
    const bool toXyz = (split == 0 && gamut && first.inputCode == CM_OBJ_XYZ) ||
                       ((options & CM_SAMPLE_LAB_GRID) != 0 && first.inputCode == CM_OBJ_XYZ);
    if (toXyz) {
      calc_lab2xyz_data(sample, sample, first.pcsVersion, gamut && split == 0 ? 1 : (first.kind == CM_OBJ_WHITE ? 0 : 1));
    }
    const int32_t n0 = lc_get_channels(first.inputCode);
    for (int32_t k = 0; k < n0 && k < kCMStageValues; ++k) w0.in[k] = k < L ? sample[k] : 0;
    if (request->mode == 2) {
      if (request->pointPcs == 2 && first.inputCode == CM_OBJ_XYZ) {
        calc_lab2xyz(&first, &w0, first.pcsVersion, first.kind == CM_OBJ_WHITE ? 0 : 1);
      } else if (request->pointPcs == 3 && first.inputCode == CM_OBJ_LAB) {
        calc_xyz2lab(&first, &w0, first.pcsVersion);
      }
    }
    lc_calc_chain(chain, work.data(), options, true, identities, gamut && split > 0 ? split : -1, captured);
    int32_t* result = work[static_cast<size_t>(chain->stageCount - 1)].out;
    if ((options & CM_SAMPLE_LAB_OUT) != 0) {
      if ((options & CM_SAMPLE_XYZ_TO_LAB) != 0 && last.outputCode == CM_OBJ_XYZ) {
        calc_xyz2lab_out_data(&last, &work[static_cast<size_t>(chain->stageCount - 1)]);
      } else if (last.kind == CM_OBJ_WHITE && chain->stageCount > 1 &&
                 chain->stages[chain->stageCount - 2].outputCode == CM_OBJ_LAB) {
        calc_xyz2lab_out_data(&last, &work[static_cast<size_t>(chain->stageCount - 1)]);
      }
    }
    for (int32_t j = 0; j < O; ++j) put(mainData, request->elemType, s * O + j, round.store(result[j], signedEntries));
    if (gamut && split > 0) {
      for (int32_t j = 0; j < O; ++j) put(diffData, request->elemType, s * O + j, round.store(captured[j], signedEntries));
    }
  }

  if (gamut) {
    const CMObjParam& splitStage = chain->stages[split];
    for (int64_t s = 0; s < samples; ++s) {
      int32_t ref[3] = {0, 0, 0};
      if (split > 0) {
        int32_t v[3];
        for (int32_t j = 0; j < 3; ++j) v[j] = get(diffData, request->elemType, s * O + (j < O ? j : 0)) << round.shift;
        if (splitStage.inputCode == CM_OBJ_XYZ) calc_xyz2lab_data(v, v, splitStage.pcsVersion);
        for (int32_t j = 0; j < 3; ++j) ref[j] = v[j] >> round.shift;
      } else if (request->mode == 0) {
        int64_t r = s;
        for (size_t k = 0; k < counts.size() && k < 3; ++k) {
          ref[2 - k] = static_cast<int32_t>(((r % counts[k]) * step[k]) >> round.shift);
          r /= counts[k];
        }
      }
      int32_t t[3];
      for (int32_t j = 0; j < 3; ++j) t[j] = get(mainData, request->elemType, s * O + (j < O ? j : 0)) << round.shift;
      if (last.outputCode == CM_OBJ_XYZ) calc_xyz2lab_data(t, t, last.pcsVersion);
      double sum = 0;
      for (int32_t j = 0; j < 3; ++j) {
        const double d = static_cast<double>(t[j] >> round.shift) - ref[j];
        sum += d * d;
      }
      put(diffData, request->elemType, s, static_cast<int32_t>(std::sqrt(sum)));
    }
  }

  if ((options & CM_SAMPLE_KRAMP) != 0 && O == 4) {
    for (int32_t c = 0; c < 2; ++c)
      for (int32_t m = 0; m < 2; ++m)
        for (int32_t y = 0; y < 2; ++y)
          for (int32_t k = 0; k <= 16; ++k) {
            const int32_t in[4] = {c << 24, m << 24, y << 24, k << 24};
            for (int32_t j = 0; j < 4 && j < lc_get_channels(first.inputCode); ++j) work[0].in[j] = in[j];
            lc_calc_chain(chain, work.data(), options, true);
            const int32_t* r = work[static_cast<size_t>(chain->stageCount - 1)].out;
            for (int32_t j = 0; j < 4; ++j) out->kRampTable[c][m][y][k][j] = round.store(r[j], true);
          }
  }
  lc_delete_precalc_info(chain, work.data());

  CMSampledLut& lut = out->lut;
  Block& kept = gamut ? diff : main;
  auto* keptCounts = reinterpret_cast<int32_t*>(kept.bytes);
  for (size_t k = 0; k < counts.size(); ++k) keptCounts[k] = counts[k];
  (void)mainCounts;
  lut.elemType = request->elemType;
  lut.valueBits = b;
  lut.inChannels = static_cast<int32_t>(counts.size());
  lut.gridPoints = keptCounts;
  lut.gridData = kept.bytes + 4 * counts.size();
  out->inputCode = request->mode == 2 ? request->pointCode : first.inputCode;
  if (gamut) {
    lut.outChannels = 1;
    out->outputCode = 0;
  } else if ((options & CM_SAMPLE_LAB_OUT) != 0) {
    lut.outChannels = 3;
    out->outputCode = CM_OBJ_LAB;
  } else {
    lut.outChannels = O;
    out->outputCode = last.outputCode;
  }
  out->handle = kept.handle;
  if (gamut) {
    main.release();
  }
  if ((options & CM_SAMPLE_GRAY_CARE) != 0 && out->inputCode == CM_OBJ_RGB && !gamut &&
      (options & CM_SAMPLE_LAB_OUT) == 0 && out->outputCode == CM_OBJ_RGB) {
    al_gray_care(&lut);
  }
  return 0;
}

namespace {

int32_t reduce8(const CMSampledLut& t, int64_t index) {
  const auto* data = static_cast<const uint8_t*>(t.gridData);
  switch (t.elemType) {
    case 0:
      return data[index];
    case 1:
      return reinterpret_cast<const uint16_t*>(data)[index] >> 8;
    default:
      return reinterpret_cast<const int32_t*>(data)[index] >> 8;
  }
}

void write8(CMSampledLut& t, int64_t index, int32_t v) {
  auto* data = static_cast<uint8_t*>(t.gridData);
  const int32_t wide = v == 255 ? 65535 : v << 8;
  switch (t.elemType) {
    case 0:
      data[index] = static_cast<uint8_t>(v);
      break;
    case 1:
      reinterpret_cast<uint16_t*>(data)[index] = static_cast<uint16_t>(wide);
      break;
    default:
      reinterpret_cast<int32_t*>(data)[index] = wide;
      break;
  }
}

// Corner j of a cell steps input channel k when bit k of j is set (bit 0 R).
bool steps(int32_t corner, int32_t channel) { return ((corner >> channel) & 1) != 0; }

void care_pass(int32_t v[8][3], const int32_t triple[3]) {
  int32_t sums[3];
  for (int32_t k = 0; k < 3; ++k) sums[k] = v[triple[0]][k] + v[triple[1]][k] + v[triple[2]][k];
  const auto a = static_cast<int32_t>((sums[0] + sums[1] + sums[2]) / 3.0 + 0.5);
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t h = sums[k] - a;
    for (int32_t m = 0; m < 3; ++m) v[triple[m]][k] -= h / 3;
    const int32_t r = h % 3;
    int32_t d[3];
    for (int32_t m = 0; m < 3; ++m) {
      const int32_t target = steps(triple[m], k) ? v[7][k] : v[0][k];
      d[m] = target - v[triple[m]][k];
    }
    int32_t pick = 0;
    for (int32_t m = 1; m < 3; ++m) {
      if (r < 0 ? d[m] > d[pick] : d[m] < d[pick]) pick = m;
    }
    v[triple[pick]][k] -= r;
    static const int32_t partners[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int32_t m = 0; m < 3; ++m) {
      int32_t& value = v[triple[m]][k];
      if (value < 0) {
        for (int32_t p : partners[m]) {
          int32_t& other = v[triple[p]][k];
          if (other > -value) {
            other += value;
            break;
          }
        }
        value = 0;
      } else if (value > 255) {
        const int32_t excess = value - 255;
        for (int32_t p : partners[m]) {
          int32_t& other = v[triple[p]][k];
          if (other + excess <= 255) {
            other += excess;
            break;
          }
        }
        value = 255;
      }
    }
  }
}

}  // namespace

int32_t al_gray_care(CMSampledLut* t) {
  if (t == nullptr || t->inChannels != 3 || t->outChannels != 3) return 0;
  const int32_t a = t->gridPoints[0];
  if (a <= 1 || t->gridPoints[1] != a || t->gridPoints[2] != a) return 0;
  const int64_t oc = t->outChannels;
  const int64_t diagonal = oc * (int64_t{a} * a + a + 1);
  for (int32_t n = 0; n < a; ++n) {
    const int64_t at = n * diagonal;
    if (reduce8(*t, at) != reduce8(*t, at + 1) || reduce8(*t, at) != reduce8(*t, at + 2)) return 0;
  }
  int64_t offsets[8];
  for (int32_t j = 0; j < 8; ++j) {
    offsets[j] = ((j & 4) != 0 ? oc : 0) + ((j & 2) != 0 ? oc * a : 0) + ((j & 1) != 0 ? oc * a * a : 0);
  }
  for (int32_t i = 0; i + 1 < a; ++i) {
    const int64_t base = i * diagonal;
    int32_t v[8][3];
    for (int32_t j = 0; j < 8; ++j)
      for (int32_t k = 0; k < 3; ++k) v[j][k] = reduce8(*t, base + offsets[j] + k);
    const int32_t firstTriple[3] = {1, 2, 4};
    const int32_t secondTriple[3] = {3, 5, 6};
    care_pass(v, firstTriple);
    care_pass(v, secondTriple);
    for (int32_t j = 0; j < 8; ++j)
      for (int32_t k = 0; k < 3; ++k) write8(*t, base + offsets[j] + k, v[j][k]);
  }
  return 0;
}
