#include "sdk/halftone/engine/data/data_controller.h"

#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

constexpr int32_t kMdfMax = 4096;
constexpr int32_t kDutyMin = 128;
constexpr int32_t kDutyMax = 8192;
constexpr int32_t kDefaultDuty = 1024;

bool AreaInRange(int32_t area, int32_t area_count) { return area == -1 || (area >= 0 && area < area_count); }

template <typename T>
T* AllocArray(MemMgr* memory, int32_t count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(Mgr_AllocMem(memory, static_cast<uint32_t>(sizeof(T) * static_cast<uint32_t>(count))));
}

bool DoubleGammaTables(DataController* data, int32_t area_count, const ClrMgr* colours, int32_t* table_a) {
  int32_t dec[64];
  for (int32_t area = 0; area < area_count; ++area) {
    int32_t* a = table_a + area * 64;
    if (Dcs_GetSmlDoubleGamma(data->smlSets[area], colours, 0xFF, a, a + 32, dec, dec + 32) == 0) return false;
  }
  return true;
}

}  // namespace

int32_t Dcls_MdfDfCheck(int32_t* mode, const uint32_t* mdf_table, int32_t area_count, const ClrMgr* colours) {
  if (mode == nullptr || mdf_table == nullptr) return 1;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  int32_t invalid = 0;
  for (int32_t area = 0; area < area_count; ++area) {
    if (Dcm_CheckMDFParam(mdf_table + area * 32, n) != 0) ++invalid;
  }
  if (invalid == 0) {
    *mode = 1;
    return 0;
  }
  int32_t code = 0;
  if (invalid == area_count) {
    switch (Dcm_CheckDutyFactorParam(mdf_table)) {
      case 0:
        *mode = 2;
        return 0;
      case 2:
        code = 710011;
        break;
      default:
        code = 710010;
        break;
    }
  } else {
    code = 710012;
  }
  QRT_CPR_SetErrorInfo(code);
  return code;
}

DataController* Dcm_CreateController(const ResReadController* reader, const HtController* controller,
                                     const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                                     const _QRT_CPR_JOB_SETTING* job, const ValueSettings* settings,
                                     uint32_t print_data_type, int32_t area_count,
                                     const _QRT_CALLBACK_FUNC* callbacks, const ClrMgr* colours, MemMgr* memory) {
  auto* data = static_cast<DataController*>(Mgr_AllocMem(memory, sizeof(DataController)));
  if (data == nullptr || settings == nullptr || area_count < 1) return nullptr;
  data->areaCount = static_cast<uint32_t>(area_count);
  data->dblGamma0 = Rsc_GetDblGamma0(reader);
  data->dblGamma255 = Rsc_GetDblGamma255(reader);
  if (data->dblGamma0 == 0 || data->dblGamma255 == 0) return nullptr;

  int32_t duty_mode = 0;
  if (Dcls_MdfDfCheck(&duty_mode, settings->mdfTable, area_count, colours) != 0) return nullptr;

  data->smlSets = AllocArray<SmlDataSet*>(memory, area_count);
  if (data->smlSets == nullptr) return nullptr;
  if (Dcs_CreateSmlDataMgr(data->smlSets, reader, controller, halftone, option, settings, job, callbacks,
                           print_data_type, area_count, 0, duty_mode, colours, memory) != 0 ||
      data->smlSets[0] == nullptr) {
    return nullptr;
  }
  data->smlSets2 = AllocArray<SmlDataSet*>(memory, area_count);
  if (data->smlSets2 == nullptr) return nullptr;
  if (Dcs_CreateSmlDataMgr(data->smlSets2, reader, controller, halftone, option, settings, job, callbacks,
                           print_data_type, area_count, 1, duty_mode, colours, memory) != 0) {
    return nullptr;
  }

  auto* table_a = AllocArray<int32_t>(memory, 64 * area_count);
  if (table_a == nullptr || !DoubleGammaTables(data, area_count, colours, table_a)) return nullptr;
  if (Htc_NeedLut(controller) != 0) {
    data->lutSlots = AllocArray<LutSlot*>(memory, area_count);
    if (data->lutSlots == nullptr) return nullptr;
    if (Dcl_CreateLutDataMgr(data->lutSlots, reader, controller, halftone, option, settings, job, print_data_type,
                             area_count, colours, memory, table_a) != 0 ||
        data->lutSlots[0] == nullptr) {
      return nullptr;
    }
  }
  Mgr_FreeMem(memory, table_a);

  data->dthSets = AllocArray<DthDataSet*>(memory, area_count);
  if (data->dthSets == nullptr) return nullptr;
  if (Dcd_CreateDthDataMgr(data->dthSets, reader, area_count, print_data_type, controller, halftone, job, colours,
                           memory) != 0 ||
      data->dthSets[0] == nullptr) {
    return nullptr;
  }
  return data;
}

namespace {

const LutSlot* SlotOf(const DataController* data, int32_t area) {
  if (data == nullptr || data->lutSlots == nullptr || area < 0 || static_cast<uint32_t>(area) >= data->areaCount) {
    return nullptr;
  }
  return data->lutSlots[area];
}

}  // namespace

const ColorLutData* Dcm_GetLut3DData(const DataController* data, int32_t area) {
  return Dcl_GetLut3DColor(SlotOf(data, area));
}

const ColorLutData* Dcm_GetLut4DData(const DataController* data, int32_t area) {
  return Dcl_GetLut4DColor(SlotOf(data, area));
}

const void* Dcm_GetLutMNVLData(const DataController* data, int32_t area) { return Dcl_GetLutMNVL(SlotOf(data, area)); }

int32_t Dcm_GetDoubleGamma(const DataController* data, const HtController* controller, const ClrMgr* colours,
                           int32_t area, int32_t ink_code, int32_t* lut0, int32_t* lut255, int32_t* sml0,
                           int32_t* sml255, int32_t* dec0, int32_t* dec255) {
  if (data == nullptr || controller == nullptr || colours == nullptr || lut0 == nullptr || lut255 == nullptr ||
      sml0 == nullptr || sml255 == nullptr || dec0 == nullptr || dec255 == nullptr) {
    return 92503;
  }
  const bool in_range = area >= 0 && static_cast<uint32_t>(area) < data->areaCount;
  if (Htc_NeedLut(controller) != 0) {
    if (!in_range || data->lutSlots == nullptr || data->lutSlots[area] == nullptr) return 92504;
    if (Dcl_GetLutDoubleGamma(data->lutSlots[area], lut0, lut255) != 0) return 92505;
  } else {
    *lut0 = -1;
    *lut255 = -1;
  }
  if (!in_range || data->smlSets == nullptr || data->smlSets[area] == nullptr) return 92506;
  const int32_t k = Dcs_GetSmlDoubleGamma(data->smlSets[area], colours, ink_code, sml0, sml255, dec0, dec255);
  if (k == 0) return 92507;
  for (int32_t i = 0; i < k; ++i) {
    if (*lut0 != -1 || *lut255 != -1) {
      if (*lut0 != data->dblGamma0 || *lut255 != data->dblGamma255 || sml0[i] != *lut0 || sml255[i] != *lut255) {
        return 92508;
      }
    } else if (sml0[i] != data->dblGamma0 || sml255[i] != data->dblGamma255) {
      return 92509;
    }
  }
  return 0;
}

int32_t Dcm_CheckDutyFactorParam(const uint32_t* entry) {
  if (entry == nullptr) return 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (entry[i] != CPR_DFMODE_ID[i]) return 1;
  }
  for (int32_t i = 5; i < 32; ++i) {
    if (entry[i] != 0xFFFFFFFFu) return 1;
  }
  const int64_t duty = static_cast<int32_t>(entry[4]);
  return duty < kDutyMin || duty > kDutyMax ? 2 : 0;
}

int32_t Dcm_GetDutyFactorValue(const uint32_t* entry) {
  switch (Dcm_CheckDutyFactorParam(entry)) {
    case 0:
      return entry != nullptr ? static_cast<int32_t>(entry[4]) : kDefaultDuty;
    case 2:
      return -1;
    default:
      return kDefaultDuty;
  }
}

int32_t Dcm_CheckMDFParam(const uint32_t* entry, int32_t colour_count) {
  if (entry == nullptr) return 0;
  if (colour_count < 1 || colour_count > 32) return 1;
  for (int32_t i = 0; i < colour_count; ++i) {
    if (entry[i] > static_cast<uint32_t>(kMdfMax)) return 1;
  }
  return 0;
}

void Dcm_CopyData(uint32_t* destination, const uint32_t* source, int32_t n) {
  if (destination == nullptr || source == nullptr || n <= 0) return;
  std::memcpy(destination, source, sizeof(uint32_t) * static_cast<uint32_t>(n));
}

int32_t Dcm_SetMDFValue(uint32_t* mdf_table, int32_t area, int32_t area_count, const uint32_t* entry) {
  if (entry == nullptr || mdf_table == nullptr || !AreaInRange(area, area_count)) return 50010;
  // For every area the first entry decides: the engine interface passes
  // area 0, whose entry is the one the duty mode is read from.
  const int32_t examined = area == -1 ? 0 : area;
  if (Dcm_CheckDutyFactorParam(mdf_table + examined * 32) == 0) return 50010;
  if (area == -1) {
    for (int32_t a = 0; a < area_count; ++a) Dcm_CopyData(mdf_table + a * 32, entry, 32);
  } else {
    Dcm_CopyData(mdf_table + area * 32, entry, 32);
  }
  return 0;
}

int32_t Dcm_SetClearFlag(int32_t* clear_flags, int32_t area, int32_t area_count, const int32_t* flag,
                         int32_t output_type, const _QRT_CALLBACK_FUNC* callbacks) {
  if (flag == nullptr) return 50030;
  if (clear_flags == nullptr || !AreaInRange(area, area_count)) return 50030;
  int8_t codes[32] = {};
  const int32_t count = QRT_CPR_GetOutputColorOrderRough(output_type, codes, callbacks);
  bool has_ink10 = false;
  for (int32_t i = 0; i < count; ++i) has_ink10 = has_ink10 || codes[i] == 10;
  if (!has_ink10 && *flag != 0) return 50031;
  if (area == -1) {
    for (int32_t a = 0; a < area_count; ++a) clear_flags[a] = *flag;
  } else {
    clear_flags[area] = *flag;
  }
  return 0;
}

int32_t Dcm_SetCopyAdditionalLUT(AdditionalLut* table, int32_t area, int32_t area_count,
                                 const ValueSettings* settings, const AdditionalLut* record,
                                 uint32_t print_data_type, MemMgr* memory) {
  if (print_data_type != kPrintDataRh) return 50020;
  if (record == nullptr) return 50021;
  if (settings == nullptr || Dcm_CheckDutyFactorParam(settings->mdfTable) != 0) return 50022;
  if (record->elementSize != 1 && record->elementSize != 2) return 50023;
  if (table == nullptr || !AreaInRange(area, area_count) || record->byteSize < 0) return 50021;
  const int32_t n = record->byteSize / record->elementSize;
  const int32_t first = area == -1 ? 0 : area;
  const int32_t last = area == -1 ? area_count - 1 : area;
  for (int32_t a = first; a <= last; ++a) {
    void* copy = Mgr_AllocMem(memory, static_cast<uint32_t>(record->byteSize));
    if (copy == nullptr) return area == -1 ? 50024 : 50025;
    if (record->data != nullptr && n > 0) {
      std::memcpy(copy, record->data, static_cast<size_t>(n) * static_cast<size_t>(record->elementSize));
    }
    table[a] = AdditionalLut{record->byteSize, record->elementSize, copy};
  }
  return 0;
}

int32_t Dcm_WriteLe4Byte(WriteCursor* cursor, uint32_t value) {
  if (cursor != nullptr && cursor->at != nullptr) {
    for (int32_t i = 0; i < 4; ++i) cursor->at[i] = static_cast<uint8_t>(value >> (8 * i));
    cursor->at += 4;
  }
  return 4;
}

int32_t Dcm_WriteLe2Byte(WriteCursor* cursor, uint32_t value) {
  if (cursor != nullptr && cursor->at != nullptr) {
    Dcm_WriteLe2ByteCore(cursor->at, value);
    cursor->at += 2;
  }
  return 2;
}

int32_t Dcm_Write1Byte(WriteCursor* cursor, uint32_t value) {
  if (cursor != nullptr && cursor->at != nullptr) *cursor->at++ = static_cast<uint8_t>(value);
  return 1;
}

int32_t Dcm_Write0(WriteCursor* cursor, int32_t n) {
  if (n <= 0) return 0;
  if (cursor != nullptr && cursor->at != nullptr) {
    std::memset(cursor->at, 0, static_cast<size_t>(n));
    cursor->at += n;
  }
  return n;
}

void Dcm_WriteLe2ByteCore(uint8_t* destination, uint32_t value) {
  destination[0] = static_cast<uint8_t>(value);
  destination[1] = static_cast<uint8_t>(value >> 8);
}

int32_t Dcm_GetBurySizeAlign4(int32_t size) { return (4 - (size & 3)) & 3; }

int32_t Dcm_GetBurySizeAlign2(int32_t size) { return size & 1; }
