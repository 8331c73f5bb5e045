#pragma once

// Which heads print each line of each output colour, with their nozzle
// numbers and shares of the drops. The engine accepts no data-shift function
// of the host, so the record always holds its built-in entry: one head,
// SML rate 255 and the line number as nozzle number, for every line.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;

struct DataShift {
  int32_t colorRow[32];
  int32_t rowsPerLine;
  int32_t maxLine;
  int32_t entrySize;
  const uint8_t* table;
  uint8_t defaultEntry[8];
};

DataShift* Dst_CreateDataShift(const _QRT_CPR_DATASHIFT_FUNC* func, const ClrMgr* colours, MemMgr* memory);
// 0 after resetting to the built-in entry; 1 without a record or for a
// function record whose first two entries are both set.
int32_t Dst_SetDataShiftDataShift(DataShift* shift, const _QRT_CPR_DATASHIFT_FUNC* func);
// 0 when the line can be served.
int32_t Dst_DataShiftGetCorrection(const DataShift* shift, int32_t line);
// The line's first entry; none (and detail code 3010005) for a line out of
// range.
const uint8_t* Dsts_GetDataShiftTable(const DataShift* shift, int32_t line);
int32_t Dst_GetUseHeadNum(const DataShift* shift, int32_t line, int32_t colour);
int32_t Dst_GetUseSmlRate(const DataShift* shift, int32_t line, int32_t colour, int32_t head);
int32_t Dst_GetUseNozzleNumber(const DataShift* shift, int32_t line, int32_t colour, int32_t head);
