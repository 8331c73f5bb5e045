#include "sdk/halftone/engine/binarize/every_color.h"

#include "sdk/halftone/engine/binarize/hybrid_ed.h"
#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/data/sml_table.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

// The hybrid error-diffusion rows: output type and the number of leading
// halftone colours diffused; the others get no binarizer. The first row is
// output type 0, looked up directly.
struct HybridRow {
  int32_t outputType;
  int32_t count;
};
const HybridRow kHybridEdMode[] = {
    {0, 1},     {1, 4},     {2, 3},     {3, 6},     {4, 7},     {5, 4},     {6, 7},     {7, 7},     {8, 6},
    {9, 8},     {10, 8},    {12, 7},    {13, 6},    {14, 8},    {15, 8},    {16, 10},   {17, 7},    {18, 5},
    {19, 8},    {20, 9},    {24, 5},    {25, 5},    {26, 4},    {27, 8},    {28, 5},    {29, 8},    {30, 9},
    {31, 10},   {33, 8},    {34, 5},    {35, 6},    {36, 7},    {37, 8},    {38, 12},   {39, 8},    {40, 9},
    {41, 10},   {42, 10},   {43, 6},    {45, 8},    {46, 6},    {47, 7},    {48, 10},   {49, 7},    {50, 12},
    {51, 11},   {52, 6},    {53, 6},    {54, 6},    {56, 10},   {57, 6},    {58, 10},   {59, 11},   {60, 7},
    {61, 10},   {62, 10},   {63, 11},   {1008, 8},  {1009, 9},  {1010, 10}, {1011, 11}, {1012, 12}, {1013, 13},
    {1014, 14}, {1015, 15}, {1016, 16}, {-1, 0},
};

struct LineColour {
  int32_t code;
  int32_t output;  // position in the output colour order
  const void* ink;
  const void* intent;
  int32_t start;
  int32_t width;
};

bool InstallSml(BinarizeEveryColor* b, SmlDataSet* set, int32_t area, int32_t kind, const ClrMgr* colours,
                MemMgr* memory) {
  return P2s_SetSmlData(b->tvr2Sml, set, area, kind, b->elementSize, colours, memory) == 0;
}

// The kind-1 set when there is one and it matches the kind-0 set's shape,
// else the kind-0 set; a mismatch fails.
bool PickKind1(SmlDataSet* kind0, SmlDataSet* kind1, SmlDataSet** out) {
  if (kind1 == nullptr) {
    *out = kind0;
    return true;
  }
  if (kind0 == nullptr || Dcs_CheckCoordinationSml(kind1->sml, kind0->sml) != 0) return false;
  *out = kind1;
  return true;
}

// Dither data, offset and SML table of one colour for both areas.
bool FetchAreas(BinarizeEveryColor* b, const LineColour& c, int32_t kind, int32_t rate, int32_t nozzle,
                int32_t mode, const MnvlConvertLut* mnvl, const DthData** dither, const DthOffPair** offset,
                SmlTablePair* sml) {
  for (int32_t area = 0; area < 2; ++area) {
    const DthData* d = P2d_GetDthDataSingleInfo(b->tvr2Dither, area, c.output);
    const DthOffPair* o = P2d_GetDthOffDataSingleInfo(b->tvr2Dither, area, c.output);
    if (d == nullptr || o == nullptr) return false;
    if (area == 0) {
      *dither = d;
      *offset = o;
    }
    if (P2s_PrepareEveryLineSml(b->tvr2Sml, area, kind, b->colorManager) != 0) return false;
    if (P2s_CorrectBrs(b->tvr2Sml, c.code, nozzle, area, kind, b->colorManager) != 0) return false;
    sml->area[area] = P2s_GetSmlTable(b->tvr2Sml, c.code, area, kind, rate, mode, b->elementSize, mnvl,
                                      b->colorManager);
    if (sml->area[area] == nullptr) return false;
  }
  return true;
}

bool BinarizeColour(BinarizeEveryColor* b, int32_t f, int32_t halftone_count, const LineColour& c, int32_t line,
                    int32_t line_count, int32_t y, uint8_t** output, RandNum* random, const MnvlConvertLut* mnvl) {
  const int32_t heads = Dst_GetUseHeadNum(b->dataShift, y, c.output);
  if (heads != 1 && heads != 2) return false;
  const int32_t kind = heads - 1;
  const int32_t mode = Bzd_GetDitherMode(b->dither);
  for (int32_t t = 0; t < heads; ++t) {
    const int32_t rate = Dst_GetUseSmlRate(b->dataShift, y, c.output, t);
    const int32_t nozzle = Dst_GetUseNozzleNumber(b->dataShift, y, c.output, t);
    const DthData* dither = nullptr;
    const DthOffPair* offset = nullptr;
    SmlTablePair sml{};
    if (!FetchAreas(b, c, kind, rate, nozzle, mode, mnvl, &dither, &offset, &sml)) return false;
    uint8_t* out = output[(int64_t{t} * line_count + line) * halftone_count + f];
    int32_t result = 1;
    if (b->binarizeMode[f] == kBinarizeDitherMode) {
      result = Bzd_BinarizeDither(b->dither, out, c.ink, c.intent, c.start, c.width, dither, offset, &sml, nozzle);
    } else if (b->binarizeMode[f] == kBinarizeHybridMode && b->hybridED[f] != nullptr) {
      result = Bzh_BinarizeHybridED(b->hybridED[f], out, c.ink, c.intent, c.start, c.width, dither, offset, &sml,
                                    nozzle, heads, t, y, random);
    }
    if (result != 0) return false;
  }
  return true;
}

}  // namespace

int32_t Brz_CheckHtType(int32_t ht_type) { return ht_type == 3 || ht_type == 5 || ht_type == 6 ? 0 : 1; }

int32_t Brz_GetBinarizeMode(int32_t output_type, int32_t ht_type, int32_t index) {
  if (index < 0 || index > 31) return kBinarizeNone;
  if (ht_type == 3) return kBinarizeDitherMode;
  if (ht_type != 5 && ht_type != 6) return kBinarizeNone;
  const HybridRow* row = nullptr;
  if (output_type == 0) {
    row = &kHybridEdMode[0];
  } else {
    for (const HybridRow* r = &kHybridEdMode[1]; r->outputType != -1; ++r) {
      if (r->outputType == output_type) {
        row = r;
        break;
      }
    }
  }
  return row != nullptr && index < row->count ? kBinarizeHybridMode : kBinarizeNone;
}

BinarizeEveryColor* Bzs_CreateBinarizeEveryColor(int32_t ht_type, int32_t output_type, int32_t bit_per_color,
                                                 int32_t mode, int32_t element_size, const ClrMgr* colours,
                                                 MemMgr* memory) {
  if (colours == nullptr) return nullptr;
  auto* b = static_cast<BinarizeEveryColor*>(Mgr_AllocMem(memory, sizeof(BinarizeEveryColor)));
  if (b == nullptr || Brz_CheckHtType(ht_type) != 0) return nullptr;
  const int32_t count = Cgr_GetHalftoneColorNum(colours);
  if (count <= 0 || count > 32) return nullptr;
  for (int32_t i = 0; i < 32; ++i) b->binarizeMode[i] = i < count ? Brz_GetBinarizeMode(output_type, ht_type, i) : 0;
  b->elementSize = element_size;
  b->dither = Bzd_CreateBinarizeDither(mode, element_size, bit_per_color, memory);
  if (b->dither == nullptr) return nullptr;
  for (BinarizeHybridED*& h : b->hybridED) h = nullptr;
  b->tvr2Dither = P2d_CreateTVR2DthData(memory);
  b->tvr2Sml = P2s_CreateTVR2SmlData(nullptr, memory);
  if (b->tvr2Dither == nullptr || b->tvr2Sml == nullptr) return nullptr;
  b->colorManager = colours;
  b->dataShift = Dst_CreateDataShift(nullptr, colours, memory);
  return b->dataShift != nullptr ? b : nullptr;
}

int32_t Bzs_SetBinarizeEveryColorData(BinarizeEveryColor* b, const DataController* data, const ClrMgr* colours,
                                      MemMgr* memory) {
  if (b == nullptr || data == nullptr || data->smlSets == nullptr || data->dthSets == nullptr) return 1;
  const uint32_t n = data->areaCount;
  if (n < 1) return 1;
  if (P2d_SetDthMgr(b->tvr2Dither, data->dthSets[0], 0) != 0) return 1;
  if (P2d_SetDthMgr(b->tvr2Dither, data->dthSets[n > 1 ? 1 : 0], 1) != 0) return 1;
  SmlDataSet* a0k0 = data->smlSets[0];
  SmlDataSet* a0k1 = nullptr;
  if (!PickKind1(a0k0, data->smlSets2 != nullptr ? data->smlSets2[0] : nullptr, &a0k1)) return 1;
  SmlDataSet* a1k0 = n > 1 ? data->smlSets[1] : a0k0;
  SmlDataSet* a1k1 = a1k0;
  if (n > 1 && data->smlSets2 != nullptr && !PickKind1(a1k0, data->smlSets2[1], &a1k1)) return 1;
  if (!InstallSml(b, a0k0, 0, 0, colours, memory) || !InstallSml(b, a0k1, 0, 1, colours, memory) ||
      !InstallSml(b, a1k0, 1, 0, colours, memory) || !InstallSml(b, a1k1, 1, 1, colours, memory)) {
    return 1;
  }
  return 0;
}

int32_t Bzs_CreateBinarizeEveryColorHybridED(BinarizeEveryColor* b, int32_t output_type, int32_t h_resolution,
                                             int32_t v_resolution, int32_t mode, int32_t element_size,
                                             int32_t bit_per_color, int32_t ht_type, IntermediateData* interm,
                                             RandNum* random, MemMgr* memory) {
  if (b == nullptr) return 1;
  int32_t made = 0;
  for (int32_t i = 0; i < 32; ++i) {
    b->hybridED[i] = nullptr;
    const int32_t code = Cgr_GetHalftoneColorCode(b->colorManager, i);
    if (b->binarizeMode[i] != kBinarizeHybridMode || code < 0) continue;
    HybridEDCreateParam param{output_type, h_resolution, v_resolution, mode,    element_size, bit_per_color,
                              ht_type,     code,         {},           interm, random};
    param.sml[0] = P2s_GetOrgSmlTable(b->tvr2Sml, code, 0, 0, b->colorManager);
    param.sml[1] = P2s_GetOrgSmlTable(b->tvr2Sml, code, 0, 1, b->colorManager);
    param.sml[2] = P2s_GetOrgSmlTable(b->tvr2Sml, code, 1, 0, b->colorManager);
    param.sml[3] = P2s_GetOrgSmlTable(b->tvr2Sml, code, 1, 1, b->colorManager);
    b->hybridED[i] = Bzh_CreateBinarizeHybridED(&param, memory);
    if (b->hybridED[i] != nullptr) ++made;
  }
  return made > 0 ? 0 : 1;
}

int32_t Bzs_SetBrsBinarizeEveryColor(BinarizeEveryColor* b, const _QRT_CPR_BRS_FUNC* brs) {
  if (b == nullptr || (brs != nullptr && brs->entries[0] != nullptr)) return 1;
  return P2s_SetBrsRuntimeSml(b->tvr2Sml, brs);
}

int32_t Bzs_SetDataShiftBinarizeEveryColor(BinarizeEveryColor* b, const _QRT_CPR_DATASHIFT_FUNC* shift) {
  if (b == nullptr) return 1;
  return Dst_SetDataShiftDataShift(b->dataShift, shift);
}

int32_t Bzs_ResetErrorBufferBinarizeEveryColor(BinarizeEveryColor* b, RandNum* random) {
  if (b == nullptr || random == nullptr) return 1;
  for (int32_t i = 0; i < 32; ++i) {
    if (b->binarizeMode[i] != kBinarizeHybridMode) continue;
    if (b->hybridED[i] == nullptr) return 1;
    Bzh_InitHybridEDErrorBuff(b->hybridED[i], random, 0);
  }
  return 0;
}

int32_t Bzs_BinarizeEveryColor(BinarizeEveryColor* b, IntermediateData* interm, RandNum* random, uint8_t** output,
                               int32_t* generate_flag, int32_t v_size, int32_t v_position, const MnvlConvertLut* mnvl) {
  if (b == nullptr || interm == nullptr || random == nullptr || output == nullptr) return 1;
  if (v_size != 1 && v_size != 2) return 1;
  const ClrMgr* colours = b->colorManager;
  const int32_t halftone_count = Cgr_GetHalftoneColorNum(colours);
  const int32_t lut_count = Cgr_GetLutColorNum(colours);
  if (halftone_count <= 0 || lut_count <= 0 || halftone_count > 32 || lut_count > 32) return 1;
  const int32_t mode = Bzd_GetDitherMode(b->dither);
  for (int32_t l = 0; l < v_size; ++l) {
    const int32_t y = v_position + l;
    if (Dst_DataShiftGetCorrection(b->dataShift, y) != 0) return 1;
    for (int32_t j = 0; j < lut_count; ++j) {
      if (Cgr_GetOutputColorCode(colours, j) < 0) return 1;
      const int32_t heads = Dst_GetUseHeadNum(b->dataShift, y, j);
      if (heads != 1 && heads != 2) return 1;
    }
    if (P2s_BrsGetCorrection(b->tvr2Sml) != 0) return 1;
    Rdm_GetRandNum(random, static_cast<uint32_t>(y));
    for (int32_t f = 0; f < halftone_count; ++f) {
      LineColour c{};
      c.code = Cgr_GetHalftoneColorCode(colours, f);
      if (c.code < 0) return 1;
      c.output = Cgr_GetOutputColorOrder(colours, c.code);
      if (c.output < 0 || c.output >= lut_count) return 1;
      const int32_t plane = mode == 4 ? 0 : Cgr_GetLutColorOrder(colours, c.code);
      c.ink = Int_GetInkQuantityBuf(interm, plane, l);
      c.intent = Int_GetIntentBuf(interm, l);
      if (Int_GetWrittenArea(interm, &c.start, &c.width) != 0) return 1;
      if (!BinarizeColour(b, f, halftone_count, c, l, v_size, y, output, random, mnvl)) return 1;
      if (b->hybridED[f] != nullptr && Bzh_SetHybridEDVPostion(b->hybridED[f], y) != 0) return 1;
    }
  }
  if (generate_flag != nullptr) *generate_flag = -1;
  return 0;
}

int32_t Bzs_GetDthThreshAddition(const BinarizeEveryColor* b) {
  return b == nullptr ? 0 : Bzd_GetDthThreshAddition(b->dither);
}

int32_t Bzs_GetDthDataType(const BinarizeEveryColor* b) {
  return b != nullptr && Cgr_GetHalftoneColorNum(b->colorManager) > 0 ? 1 : 0;
}

int32_t Bzs_GetOutputColorOrder(const BinarizeEveryColor* b, int32_t code) {
  return b == nullptr ? -1 : Cgr_GetOutputColorOrder(b->colorManager, code);
}

int32_t Bzs_GetHalftoneColorNum(const BinarizeEveryColor* b) {
  return b == nullptr ? 0 : Cgr_GetHalftoneColorNum(b->colorManager);
}
