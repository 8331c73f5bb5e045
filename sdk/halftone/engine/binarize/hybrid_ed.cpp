#include "sdk/halftone/engine/binarize/hybrid_ed.h"

BinarizeHybridED* Bzh_CreateBinarizeHybridED(const HybridEDCreateParam* /*param*/, MemMgr* /*memory*/) {
  return nullptr;
}

int32_t Bzh_InitErrorBuffer(BinarizeHybridED* hybrid, RandNum* /*random*/, int32_t /*line*/) {
  return hybrid == nullptr ? 1 : 0;
}

int32_t Bzh_BinarizeHybridED(BinarizeHybridED* hybrid, uint8_t* /*out*/, const void* /*ink*/, const void* /*intent*/,
                             int32_t /*start*/, int32_t /*width*/, const DthData* /*dither*/,
                             const DthOffPair* /*offset*/, const SmlTablePair* /*sml*/, int32_t /*nozzle*/,
                             int32_t /*heads*/, int32_t /*head*/, int32_t /*line*/, RandNum* /*random*/) {
  return hybrid == nullptr ? 1 : 0;
}

int32_t Bzh_SetHybridEDVPostion(BinarizeHybridED* hybrid, int32_t /*line*/) { return hybrid == nullptr ? 1 : 0; }
