#include "sdk/halftone/engine/binarize/binarize_controller.h"

#include "sdk/halftone/engine/binarize/every_color.h"

namespace {

constexpr int32_t kEveryColorKind = 1;
constexpr int32_t kSmlGradNum = 256;
constexpr int32_t kDthDataBytes = 2;
constexpr int32_t kThreshUpdatePixels = 4;

bool Usable(const BinarizeController* c) { return c != nullptr && c->kind == kEveryColorKind; }

}  // namespace

BinarizeController* Brz_CreateBinarizeController(const _QRT_CPR_HALFTONE_INFO* halftone,
                                                 const _QRT_CPR_OPTION_INFO* option, int32_t mode, int32_t width,
                                                 int32_t element_size, const ClrMgr* colours, MemMgr* memory) {
  if (halftone == nullptr || option == nullptr || colours == nullptr) return nullptr;
  const int32_t format = halftone->bit_per_color;
  if ((mode == 4 || mode == 6) && format == 34) return nullptr;
  if (format == 34 ? halftone->ht_type != 3 : Brz_CheckHtType(halftone->ht_type) != 0) return nullptr;
  auto* c = static_cast<BinarizeController*>(Mgr_AllocMem(memory, sizeof(BinarizeController)));
  if (c == nullptr) return nullptr;
  c->kind = kEveryColorKind;
  c->everyColor = Bzs_CreateBinarizeEveryColor(halftone->ht_type, halftone->output_type, format, mode, element_size,
                                               colours, memory);
  if (c->everyColor == nullptr) return nullptr;
  c->bitPerColor = format & 15;
  c->pixelSize = static_cast<int32_t>((int64_t{width} + 7) / 8 * 8);
  return c;
}

int32_t Brz_SetBinarizeData(BinarizeController* c, const DataController* data, const ClrMgr* colours,
                            MemMgr* memory) {
  if (!Usable(c)) return 1;
  return Bzs_SetBinarizeEveryColorData(c->everyColor, data, colours, memory) != 0 ? 1 : 0;
}

int32_t Brz_SetHybridEDBinarize(BinarizeController* c, const _QRT_CPR_HALFTONE_INFO* halftone, int32_t mode,
                                int32_t element_size, const ClrMgr* colours, IntermediateData* interm,
                                RandNum* random, MemMgr* memory) {
  if (!Usable(c) || halftone == nullptr || colours == nullptr) return 1;
  return Bzs_CreateBinarizeEveryColorHybridED(c->everyColor, halftone->output_type, halftone->h_resolution,
                                              halftone->v_resolution, mode, element_size, halftone->bit_per_color,
                                              halftone->ht_type, interm, random, memory) != 0
             ? 1
             : 0;
}

int32_t Brz_SetBrsBinarize(BinarizeController* c, const _QRT_CPR_BRS_FUNC* brs) {
  if (!Usable(c)) return 1;
  return Bzs_SetBrsBinarizeEveryColor(c->everyColor, brs) != 0 ? 1 : 0;
}

int32_t Brz_SetDataShiftBinarize(BinarizeController* c, const _QRT_CPR_DATASHIFT_FUNC* shift) {
  if (!Usable(c)) return 1;
  return Bzs_SetDataShiftBinarizeEveryColor(c->everyColor, shift) != 0 ? 1 : 0;
}

int32_t Brz_ResetErrorBuffer(BinarizeController* c, RandNum* random) {
  if (c == nullptr) return 1;
  Bzs_ResetErrorBufferBinarizeEveryColor(c->everyColor, random);
  return 0;
}

int32_t Brz_Binarize(BinarizeController* c, IntermediateData* interm, RandNum* random, uint8_t** output,
                     int32_t* generate_flag, int32_t v_size, int32_t v_position, const MnvlConvertLut* mnvl) {
  if (!Usable(c)) return 1;
  return Bzs_BinarizeEveryColor(c->everyColor, interm, random, output, generate_flag, v_size, v_position, mnvl) != 0
             ? 1
             : 0;
}

int32_t Brz_GetSmlGradNum(const BinarizeController* c) { return Usable(c) ? kSmlGradNum : 0; }

int32_t Brz_GetDthThreshAddition(const BinarizeController* c) {
  return Usable(c) ? Bzs_GetDthThreshAddition(c->everyColor) : 0;
}

int32_t Brz_GetDthDataBytes(const BinarizeController* c) { return Usable(c) ? kDthDataBytes : 0; }

int32_t Brz_GetDthDataType(const BinarizeController* c) { return Usable(c) ? Bzs_GetDthDataType(c->everyColor) : 0; }

int32_t Brz_GetDthThreshUpdatePixel(const BinarizeController* c) { return Usable(c) ? kThreshUpdatePixels : 0; }

int32_t Brz_GetBitPerColor(const BinarizeController* c) { return c == nullptr ? 0 : c->bitPerColor; }

int32_t Brz_GetPixelSize(const BinarizeController* c) { return c == nullptr ? 0 : c->pixelSize; }

int32_t Brz_GetOutputColorOrder(const BinarizeController* c, int32_t code) {
  return c == nullptr ? -1 : Bzs_GetOutputColorOrder(c->everyColor, code);
}

int32_t Brz_GetHalftoneColorNum(const BinarizeController* c) {
  return c == nullptr ? 0 : Bzs_GetHalftoneColorNum(c->everyColor);
}
