#include "sdk/halftone/engine/data/data_shift.h"

#include <cstring>

namespace {

constexpr uint16_t kHeadUnused = 0xFFFF;

const uint8_t* EntryOf(const DataShift* shift, int32_t line, int32_t colour) {
  const uint8_t* first = Dsts_GetDataShiftTable(shift, line);
  if (first == nullptr || colour < 0 || colour >= 32) return nullptr;
  return first + int64_t{shift->entrySize} * shift->colorRow[colour];
}

uint16_t Nozzle(const uint8_t* entry, int32_t head) { return CPR_LeToUint16(entry + 2 * head); }

}  // namespace

DataShift* Dst_CreateDataShift(const _QRT_CPR_DATASHIFT_FUNC* func, const ClrMgr* /*colours*/, MemMgr* memory) {
  auto* shift = static_cast<DataShift*>(Mgr_AllocMem(memory, sizeof(DataShift)));
  if (shift == nullptr) return nullptr;
  if (Dst_SetDataShiftDataShift(shift, func) != 0) return nullptr;
  return shift;
}

int32_t Dst_SetDataShiftDataShift(DataShift* shift, const _QRT_CPR_DATASHIFT_FUNC* func) {
  if (shift == nullptr) return 1;
  if (func != nullptr && func->entries[0] != nullptr && func->entries[1] != nullptr) return 1;
  std::memset(shift->colorRow, 0, sizeof(shift->colorRow));
  shift->rowsPerLine = 0;
  shift->maxLine = 0x7FFFFFFF;
  shift->entrySize = 0;
  static constexpr uint8_t kDefault[8] = {0x00, 0x00, 0xFF, 0xFF, 255, 0, 0, 0};
  std::memcpy(shift->defaultEntry, kDefault, sizeof(kDefault));
  shift->table = shift->defaultEntry;
  return 0;
}

int32_t Dst_DataShiftGetCorrection(const DataShift* shift, int32_t line) {
  if (shift == nullptr || line < 0 || line > shift->maxLine) return 1;
  return 0;
}

const uint8_t* Dsts_GetDataShiftTable(const DataShift* shift, int32_t line) {
  if (shift == nullptr) return nullptr;
  if (line < 0 || line > shift->maxLine) {
    QRT_CPR_SetErrorInfo(3010005);
    return nullptr;
  }
  return shift->table + int64_t{line} * shift->entrySize * shift->rowsPerLine;
}

int32_t Dst_GetUseHeadNum(const DataShift* shift, int32_t line, int32_t colour) {
  const uint8_t* entry = EntryOf(shift, line, colour);
  if (entry == nullptr || Nozzle(entry, 0) == kHeadUnused) return 0;
  return Nozzle(entry, 1) == kHeadUnused ? 1 : 2;
}

int32_t Dst_GetUseSmlRate(const DataShift* shift, int32_t line, int32_t colour, int32_t head) {
  const uint8_t* entry = EntryOf(shift, line, colour);
  if (entry == nullptr || head < 0 || head > 1 || Nozzle(entry, head) == kHeadUnused) return 0;
  return entry[4 + head];
}

int32_t Dst_GetUseNozzleNumber(const DataShift* shift, int32_t line, int32_t colour, int32_t head) {
  const uint8_t* entry = EntryOf(shift, line, colour);
  if (entry == nullptr || head < 0 || head > 1 || Nozzle(entry, head) == kHeadUnused) return -1;
  if (shift->entrySize == 0) return line;
  return Nozzle(entry, head);
}
