#pragma once

// What the binarizers and the printer-side writers take from the SML data:
// the per-line drop-rate table that realises the target ink amounts (by
// inverse lookup in the nominal curve), the fixed-point position table, and
// the per-ink entry operations (private copies, cumulation, splitting of
// six-drop inks, expansion to 65536 grades, resampling through the
// black-and-white photo LUT).

#include <cstdint>

#include "sdk/halftone/engine/data/sml_data.h"

int32_t Dcs_PrepareFinalWeightTable(CrctSmlData* crct, const ClrMgr* colours);
int32_t Dcs_ExecBrs(CrctSmlData* crct, const uint32_t* brs, int32_t ink_code, const ClrMgr* colours);
int32_t Dcs_GetSmlTable(uint32_t* out, const CrctSmlData* crct, const SmlData* sml, int32_t ink_code,
                        const ClrMgr* colours);
int32_t Dcs_GetSmlIndexTable(uint32_t* out, const SmlData* sml, const CrctSmlData* crct, int32_t ink_code,
                             const ClrMgr* colours);
int32_t Dcs_CheckCoordinationSml(const SmlData* a, const SmlData* b);
int32_t Dcs_CopySmlDataEveryColor(SmlColorData* out, const SmlData* sml, int32_t position, MemMgr* memory);
int32_t Dcs_CopySmlDataEveryColor16bit(SmlColorData* out, const SmlData* sml, int32_t position, MemMgr* memory);
int32_t Dcs_AddRateSmlDataEveryColor(SmlColorData* colour);
int32_t Dcs_SplitSmlDataEveryColor(SmlColorData* colour, int32_t half);
int32_t Dcs_CopySmlDotRate(SmlColorData* out, const SmlColorData* in);
int32_t Dcs_ExpandSml(SmlColorData* out, const SmlColorData* in);
int32_t Dcs_ExpandSmlMNVL(SmlColorData* out, const SmlColorData* in);
// lut: the photo LUT's 256 x step values (0..65280: level in the high
// byte, fraction in the low byte) of which the colour's column is read.
int32_t Dcs_GetSmlMNVLMergeLut(SmlData* mnvl, const SmlColorData* in, const uint32_t* lut, int32_t step,
                               int32_t position, int32_t lut_position);
