#include "sdk/halftone/resources/reader/read_controller.h"

#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"

namespace {

// With one area its entry serves every area number 0 to 63; with more, each
// area number below the count has its own.
template <typename T>
T* area_entry(T* const* entries, int32_t count, int32_t area) {
  if (entries == nullptr || count <= 0 || area < 0) return nullptr;
  if (count == 1) return area < 64 ? entries[0] : nullptr;
  return area < count ? entries[area] : nullptr;
}

// Deletes each distinct object of an area array once.
template <typename T, typename Delete>
int32_t delete_distinct(T** entries, int32_t count, MemMgr* memory, Delete remove) {
  if (entries == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    T* object = entries[i];
    if (object == nullptr) continue;
    for (int32_t j = i; j < count; ++j) {
      if (entries[j] == object) entries[j] = nullptr;
    }
    if (const int32_t result = remove(object, memory); result != 0) return result;
  }
  return Mgr_FreeMem(memory, entries);
}

}  // namespace

ResReadController* Rsc_CreateResReadController(const _QRT_CALLBACK_FUNC* callbacks, MemMgr* memory) {
  if (callbacks == nullptr) return nullptr;
  RscResMgr* resources = Rsc_CreateResMgr(callbacks->get_resource, callbacks->free_resource, callbacks->user,
                                          callbacks->copy_memory, memory);
  if (resources == nullptr) {
    QRT_CPR_SetErrorInfo(RSC_READ_DETAIL_RESMGR);
    return nullptr;
  }
  auto* controller = static_cast<ResReadController*>(Mgr_AllocMem(memory, sizeof(ResReadController)));
  if (controller == nullptr) return nullptr;
  *controller = ResReadController{};
  controller->resources = resources;
  controller->compareN = callbacks->compare_strings_n;
  controller->compare = callbacks->compare_strings;
  controller->atoi = callbacks->string_to_integer;
  controller->copy = callbacks->copy_string;
  controller->compareMemory = callbacks->compare_memory;
  controller->length = callbacks->string_length;
  controller->memory = memory;
  return controller;
}

int32_t Rsc_FindPrintMode(ResReadController* controller, const PrintModeKeys* keys) {
  if (controller == nullptr) return RSC_READ_ERR_NO_CONTROLLER;
  uint32_t size = 0;
  const uint8_t* text = Rsc_GetResource(controller->resources, 0, 0, &size);
  if (text == nullptr) return RSC_READ_ERR_NO_INDEX;
  controller->index = Rsc_CreateIndexResParser(reinterpret_cast<const char*>(text), size, controller->memory,
                                               controller->compare, controller->copy, controller->atoi,
                                               controller->length);
  if (controller->index == nullptr) return RSC_READ_ERR_INDEX_PARSER;
  controller->info =
      Rsc_CreateIndexInfo(controller->index, keys, 1, controller->memory, controller->copy, controller->atoi);
  return controller->info == nullptr ? RSC_READ_ERR_PRINT_MODE : 0;
}

IndexInfo* Rsc_CreateIndexInfo(const IndexResParser* index, const PrintModeKeys* keys, int32_t occurrence,
                               MemMgr* memory, RscCopyStringFunc copy, RscAtoiFunc atoi) {
  if (index == nullptr || keys == nullptr) return nullptr;
  const int32_t* k = keys->keys;
  const int32_t matches = Rsc_SearchPrintMode(index, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], 1, nullptr);
  if (matches == 0) {
    QRT_CPR_SetErrorInfo(RSC_READ_DETAIL_NO_MATCH);
    return nullptr;
  }
  if (matches >= 2) {
    QRT_CPR_SetErrorInfo(RSC_READ_DETAIL_SEVERAL);
    return nullptr;
  }
  IndexSearchResult found{};
  if (Rsc_SearchPrintMode(index, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], occurrence, &found) != occurrence) {
    return nullptr;
  }
  auto* info = static_cast<IndexInfo*>(Mgr_AllocMem(memory, sizeof(IndexInfo)));
  if (info == nullptr) return nullptr;
  info->lut = Rsc_GetIndexData(&found, atoi, 1);
  info->rate = Rsc_GetIndexData(&found, atoi, 2);
  info->rateChange = Rsc_GetIndexData(&found, atoi, 3);
  info->smlColour = Rsc_GetIndexData(&found, atoi, 4);
  info->smlMono = Rsc_GetIndexData(&found, atoi, 5);
  info->dither = Rsc_GetIndexData(&found, atoi, 6);
  info->ditherOffset = Rsc_GetIndexData(&found, atoi, 7);
  info->blackInk = Rsc_GetIndexData(&found, atoi, 10);
  info->dblGamma0 = Rsc_GetIndexData(&found, atoi, 11);
  info->dblGamma255 = Rsc_GetIndexData(&found, atoi, 12);
  Rsc_GetIndexString(&found, 8, info->inkSet, copy);
  Rsc_GetIndexString(&found, 9, info->micro, copy);
  return info;
}

int32_t Rsc_DeleteIndexInfo(IndexInfo* info, MemMgr* memory) {
  return info == nullptr ? RSC_INDEX_INFO_ERR_DELETE : Mgr_FreeMem(memory, info);
}

namespace {

int32_t read_luts(ResReadController* c, const PrintModeKeys* keys) {
  LutReadInfo* list = Rsc_GetLutReadInfo(c->info->lut, c->compareN, c->resources, c->memory);
  if (list == nullptr) return 410013;
  int32_t mnvl = 0;
  c->luts = Rsc_CreateMultipleAreaLutResParser(list, c->resources, c->memory, c->compareN, c->atoi, c->compareMemory,
                                               &mnvl);
  if (c->luts == nullptr) return 410014;
  c->lutAreas = Rsc_GetLutChgResAreaNum(list);
  if (mnvl != CPR_IsIntentMNVL(keys->keys[2])) return RSC_READ_ERR_MNVL;
  for (int32_t i = 1; i < c->lutAreas; ++i) {
    if (Rsc_GetLutRscInkElement(c->luts[i]) != Rsc_GetLutRscInkElement(c->luts[0])) return 410016;
  }
  return Rsc_DeleteLutReadInfo(list, c->memory) == 0 ? 0 : 410017;
}

int32_t read_sml(ResReadController* c, int32_t number, SmlResParser*** parsers, int32_t* areas, int32_t first_code) {
  SmlReadInfo* list = Rsc_GetSmlReadInfo(number, c->compareN, c->resources, c->memory);
  if (list == nullptr) return first_code;
  *parsers = Rsc_CreateMultipleAreaSmlResParser(list, c->resources, c->memory, c->compareN);
  if (*parsers == nullptr) return first_code + 1;
  *areas = Rsc_GetSmlChgResAreaNum(list);
  return Rsc_DeleteSmlReadInfo(list, c->memory) == 0 ? 0 : first_code + 2;
}

int32_t read_rates(ResReadController* c) {
  const IndexInfo& info = *c->info;
  if (info.rate == -1 && info.rateChange == -1) return 0;
  RateReadInfo* list = Rsc_GetRateReadInfo(info.rateChange, info.rate, c->compareN, c->resources, c->memory);
  if (list == nullptr) return 410024;
  c->rateAreas = Rsc_GetRateChgResAreaNum(list);
  if (info.rateChange != -1 && info.rate == -1) {
    c->adjustments = Rsc_CreateAdjustmentInfoParser(list, c->memory);
    if (c->adjustments == nullptr) return 410025;
  }
  c->rates = Rsc_CreateMultipleAreaRateResParser(list, c->resources, c->memory, c->compareN);
  if (c->rates == nullptr) return 410026;
  return Rsc_DeleteRateReadInfo(list, c->memory) == 0 ? 0 : 410027;
}

int32_t read_dithers(ResReadController* c, const ClrMgr* colours) {
  DthReadInfo* dithers = Rsc_GetDthReadInfo(c->info->dither, c->compareN, c->resources, c->memory);
  if (dithers == nullptr) return 410028;
  DthReadInfo* offsets = Rsc_GetDthoffReadInfo(c->info->ditherOffset, c->compareN, c->resources, c->memory);
  if (offsets == nullptr) return 410029;
  c->dithers = Rsc_CreateMultipleAreaDthResMgr(dithers, offsets, colours, c->compareN, c->resources, c->memory);
  if (c->dithers == nullptr) return 410030;
  c->ditherAreas = Rsc_GetDthChgResAreaNum(dithers);
  c->ditherOffsetAreas = Rsc_GetDthOffChgResAreaNum(offsets);
  if (Rsc_DeleteDthReadInfo(dithers, c->memory) != 0) return 410031;
  return Rsc_DeleteDthOffReadInfo(offsets, c->memory) == 0 ? 0 : 410032;
}

}  // namespace

int32_t Rsc_ReadAllResource(ResReadController* c, const PrintModeKeys* keys, const ClrMgr* colours) {
  if (c == nullptr || keys == nullptr || colours == nullptr) return RSC_READ_ERR_ARGUMENTS;
  if (c->info == nullptr) return RSC_READ_ERR_NOT_FOUND_YET;
  if (const int32_t result = read_luts(c, keys); result != 0) return result;
  if (const int32_t result = read_sml(c, c->info->smlColour, &c->smlColour, &c->smlColourAreas, 410018); result != 0) {
    return result;
  }
  if (c->info->smlMono != -1) {
    if (const int32_t result = read_sml(c, c->info->smlMono, &c->smlMono, &c->smlMonoAreas, 410021); result != 0) {
      return result;
    }
  }
  if (const int32_t result = read_rates(c); result != 0) return result;
  if (const int32_t result = read_dithers(c, colours); result != 0) return result;
  uint32_t size = 0;
  const uint8_t* configuration = Rsc_GetResource(c->resources, kConfigurationResource, 7, &size);
  if (configuration != nullptr) {
    c->configuration = Rsc_CreateCfgResParser(configuration, size, c->compareN, c->memory);
    if (c->configuration == nullptr) return RSC_READ_ERR_CONFIGURATION;
  }
  return 0;
}

int32_t Rsc_DeleteResReadController(ResReadController* c) {
  if (c == nullptr) return RSC_READ_ERR_DELETE;
  MemMgr* memory = c->memory;
  if (const int32_t result = Rsc_DeleteResMgr(c->resources); result != 0) return result;
  if (const int32_t result = Rsc_DeleteIndexResParser(c->index, memory); result != 0) return result;
  if (c->info != nullptr) {
    if (const int32_t result = Rsc_DeleteIndexInfo(c->info, memory); result != 0) return result;
  }
  if (const int32_t result = delete_distinct(c->luts, c->lutAreas, memory, Rsc_DeleteLutResParser); result != 0) {
    return result;
  }
  if (const int32_t result = delete_distinct(c->smlColour, c->smlColourAreas, memory, Rsc_DeleteSmlResParser);
      result != 0) {
    return result;
  }
  if (const int32_t result = delete_distinct(c->smlMono, c->smlMonoAreas, memory, Rsc_DeleteSmlResParser);
      result != 0) {
    return result;
  }
  if (const int32_t result = delete_distinct(c->rates, c->rateAreas, memory, Rsc_DeleteRateResParser); result != 0) {
    return result;
  }
  if (const int32_t result = delete_distinct(c->adjustments, c->rateAreas, memory, Rsc_DeleteAdjustmentParser);
      result != 0) {
    return result;
  }
  if (const int32_t result = delete_distinct(c->dithers, c->ditherAreas, memory, Rsc_DeleteDthResMgr); result != 0) {
    return result;
  }
  if (c->configuration != nullptr) {
    if (const int32_t result = Rsc_DeleteCfgResParser(c->configuration, memory); result != 0) return result;
  }
  return Mgr_FreeMem(memory, c);
}

LutResParser* Rsc_GetLutParser(const ResReadController* c, int32_t area) {
  return c == nullptr ? nullptr : area_entry(c->luts, c->lutAreas, area);
}

SmlResParser* Rsc_GetSmlParser(const ResReadController* c, int32_t which, int32_t area) {
  if (c == nullptr) return nullptr;
  if (which == 0) return area_entry(c->smlColour, c->smlColourAreas, area);
  if (which == 1) return area_entry(c->smlMono, c->smlMonoAreas, area);
  return nullptr;
}

RateResParser* Rsc_GetRateParser(const ResReadController* c, int32_t area) {
  return c == nullptr ? nullptr : area_entry(c->rates, c->rateAreas, area);
}

AdjustmentInfo* Rsc_GetAdjustmentParser(const ResReadController* c, int32_t area) {
  return c == nullptr ? nullptr : area_entry(c->adjustments, c->rateAreas, area);
}

DthResMgr* Rsc_GetDthResMgr(const ResReadController* c, int32_t area) {
  return c == nullptr ? nullptr : area_entry(c->dithers, c->ditherAreas, area);
}

CfgResParser* Rsc_GetCfgRateParser(const ResReadController* c) { return c == nullptr ? nullptr : c->configuration; }

int32_t Rsc_GetBlackInkCode(const ResReadController* c) {
  return c == nullptr || c->info == nullptr ? -1 : c->info->blackInk;
}

const char* Rsc_GetInkSetStr(const ResReadController* c) {
  return c == nullptr || c->info == nullptr ? nullptr : c->info->inkSet;
}

const char* Rsc_GetMicroStr(const ResReadController* c) {
  return c == nullptr || c->info == nullptr ? nullptr : c->info->micro;
}

int32_t Rsc_GetDblGamma0(const ResReadController* c) { return c == nullptr || c->info == nullptr ? 0 : c->info->dblGamma0; }

int32_t Rsc_GetDblGamma255(const ResReadController* c) {
  return c == nullptr || c->info == nullptr ? 0 : c->info->dblGamma255;
}
