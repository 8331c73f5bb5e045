#pragma once

// The colour and ink-order manager: for one output type and output format
// code, the output, real output, LUT and halftone colour orders, the dot sizes
// and dither-off position of every output colour and the colour I/O format,
// all from built-in tables. The record itself (ClrMgr) and the queries the
// resource readers use are declared with the engine services; this header
// adds creation and every other query.

#include <cstdint>

#include "sdk/halftone/resources/engine_services/engine_services.h"

// A row of the dot-size override: {count, dot sizes}.
struct ClrMgrDotRow {
  int32_t count;
  int32_t dots[32];
};

// A table row as the built-in tables lay it out: the output type, then the
// {count, codes} row that a lookup yields.
struct ClrMgrTableRow {
  int32_t outputType;
  ClrMgrRow row;
};
struct ClrMgrDotTableRow {
  int32_t outputType;
  int32_t formatCode;
  ClrMgrDotRow row;
};

ClrMgr* Cgr_CreateClrMgr(int32_t output_type, int32_t format_code, int32_t black_ink_code, MemMgr* memory);
int32_t Cgr_DeleteClrMgr(ClrMgr* manager, MemMgr* memory);

int32_t Cgr_GetLutColorNum(const ClrMgr* manager);
int32_t Cgr_GetLutColorCode(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetLutColorOrder(const ClrMgr* manager, int32_t code);
int32_t Cgr_GetRealOutputColorNum(const ClrMgr* manager);
int32_t Cgr_GetRealOutputColorCode(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetHalftoneColorNum(const ClrMgr* manager);
int32_t Cgr_GetHalftoneColorCode(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetHalftoneColorOrder(const ClrMgr* manager, int32_t code);
int32_t Cgr_GetOutputColorOrderByHalftoneIndex(const ClrMgr* manager, int32_t index);
int32_t Cgr_IsV6UpperColor(const ClrMgr* manager, int32_t code);

// Table lookups by output type; none when the type has no row.
const ClrMgrRow* Cgr_GetBaseOutputTable(int32_t output_type);
const ClrMgrRow* Cgr_GetSpecialOutputTable(int32_t output_type);
const ClrMgrRow* Cgr_GetSpecialHalftoneTable(int32_t output_type);
const ClrMgrRow* Cgr_GetLutTable(int32_t output_type);
const ClrMgrRow* Cgr_GetLutTableSp(int32_t output_type);
const ClrMgrDotRow* Cgr_GetSpecialDotTable(int32_t output_type, int32_t format_code);

// 0 the built-in tables are in use, 1 the override set, -1 no table at all.
int32_t Cgr_CheckExtraOutputTypeTable();
const ClrMgrRow* Cgr_GetBaseOutputTableEx(int32_t output_type);
const ClrMgrRow* Cgr_GetSpecialOutputTableEx(int32_t output_type);
const ClrMgrRow* Cgr_GetSpecialHalftoneTableEx(int32_t output_type);
const ClrMgrRow* Cgr_GetLutTableEx(int32_t output_type);
const ClrMgrDotRow* Cgr_GetSpecialDotTableEx(int32_t output_type, int32_t format_code);
