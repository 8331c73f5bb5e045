// The dither area lists and the per-area dither managers.

#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"
#include "sdk/halftone/resources/parsers/dither_parser.h"
#include "sdk/halftone/resources/parsers/dither_switch_parser.h"

namespace {

enum DitherClass { kPlain = 1, kBlock = 2, kSwitch = 4 };

DthReadInfo* new_read_info(MemMgr* memory) {
  auto* info = static_cast<DthReadInfo*>(Mgr_AllocMem(memory, sizeof(DthReadInfo)));
  if (info == nullptr) return nullptr;
  info->areaCount = -1;
  for (int32_t& n : info->numbers) n = -1;
  return info;
}

// The common area-change layout: version 1 at 8, the table offset at 12,
// the area count there (1 to 64) and one offset per area of an s16 number.
bool read_area_numbers(const uint8_t* resource, uint32_t size, DthReadInfo* info) {
  const RscBlock block{resource, size};
  if (resource == nullptr || info == nullptr || !block.Has(8, 8) || block.S32(8) != 1) return false;
  const int32_t table = block.S32(12);
  if (table < 0 || !block.Has(static_cast<uint64_t>(table), 4)) return false;
  const int32_t count = block.S32(static_cast<uint64_t>(table));
  if (count < 1 || count > 64 || !block.Has(static_cast<uint64_t>(table) + 4, 4ull * count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = block.S32(static_cast<uint64_t>(table) + 4 + 4ull * i);
    if (at < 0 || !block.Has(static_cast<uint64_t>(at), 2)) return false;
    info->numbers[i] = block.S16(static_cast<uint64_t>(at));
  }
  info->areaCount = count;
  return true;
}

int32_t slot_of(const DthResMgr* manager, int32_t colour) {
  if (manager == nullptr) return -1;
  const int32_t order = Cgr_GetOutputDthOffOrder(manager->colours, colour);
  return order >= 0 && order < 32 ? order : -1;
}

const DthResParser* parser_of(const DthResMgr* manager, int32_t colour) {
  const int32_t slot = slot_of(manager, colour);
  return slot < 0 ? nullptr : manager->slots[slot];
}

}  // namespace

DthReadInfo* Rsc_GetDthReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory) {
  if (compare == nullptr) return nullptr;
  uint32_t size = 0;
  const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(number), 10, &size);
  if (resource == nullptr) return nullptr;
  DthReadInfo* info = new_read_info(memory);
  if (info == nullptr) return nullptr;
  if (RscBlock{resource, size}.SignatureIs(kDitherChangeSignature, compare)) {
    return Rsc_CreateDthChgResParser(resource, size, info, compare, resources) == 0 ? info : nullptr;
  }
  info->areaCount = 1;
  info->numbers[0] = number;
  return info;
}

int32_t Rsc_CreateDthChgResParser(const uint8_t* resource, uint32_t size, DthReadInfo* info, RscCompareNFunc compare,
                                  RscResMgr* resources) {
  if (!read_area_numbers(resource, size, info)) return -1;
  int32_t classes = 0;
  for (int32_t i = 0; i < info->areaCount; ++i) {
    uint32_t area_size = 0;
    const uint8_t* area = Rsc_GetResource(resources, static_cast<uint32_t>(info->numbers[i]), 8, &area_size);
    if (area == nullptr) return -1;
    const RscBlock block{area, area_size};
    if (block.SignatureIs(kPlainDitherSignature, compare)) {
      classes |= kPlain;
    } else if (block.SignatureIs(kBlockDitherSignature, compare)) {
      classes |= kBlock;
    } else if (block.SignatureIs(kDitherSwitchSignature, compare)) {
      classes |= kSwitch;
    } else {
      return -1;
    }
  }
  return classes == kPlain || classes == kBlock || classes == kSwitch ? 0 : -1;
}

DthReadInfo* Rsc_GetDthoffReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory) {
  if (compare == nullptr) return nullptr;
  uint32_t size = 0;
  const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(number), 12, &size);
  if (resource == nullptr) return nullptr;
  DthReadInfo* info = new_read_info(memory);
  if (info == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (block.SignatureIs(kDitherOffsetSignature, compare)) {
    info->areaCount = 1;
    info->numbers[0] = number;
    return info;
  }
  if (block.SignatureIs(kDitherOffsetChangeSignature, compare)) {
    return Rsc_CreateDthoffChgResParser(resource, size, info) == 0 ? info : nullptr;
  }
  QRT_CPR_SetErrorInfo(RSC_DTH_ERR_SIGNATURE);
  return nullptr;
}

int32_t Rsc_CreateDthoffChgResParser(const uint8_t* resource, uint32_t size, DthReadInfo* info) {
  return read_area_numbers(resource, size, info) ? 0 : -1;
}

int32_t Rsc_DeleteDthReadInfo(DthReadInfo* info, MemMgr* memory) {
  return info == nullptr ? RSC_DTH_ERR_DELETE_INFO : Mgr_FreeMem(memory, info);
}

int32_t Rsc_DeleteDthOffReadInfo(DthReadInfo* info, MemMgr* memory) {
  return info == nullptr ? RSC_DTHOFF_ERR_DELETE_INFO : Mgr_FreeMem(memory, info);
}

int32_t Rsc_GetDthChgResAreaNum(const DthReadInfo* info) { return info == nullptr ? -1 : info->areaCount; }
int32_t Rsc_GetDthOffChgResAreaNum(const DthReadInfo* info) { return info == nullptr ? -1 : info->areaCount; }

DthResMgr** Rsc_CreateMultipleAreaDthResMgr(const DthReadInfo* dithers, const DthReadInfo* offsets,
                                            const ClrMgr* colours, RscCompareNFunc compare, RscResMgr* resources,
                                            MemMgr* memory) {
  if (dithers == nullptr || offsets == nullptr || dithers->areaCount != offsets->areaCount ||
      dithers->areaCount < 1 || dithers->areaCount > 64) {
    return nullptr;
  }
  const int32_t areas = dithers->areaCount;
  auto** managers = static_cast<DthResMgr**>(Mgr_AllocMem(memory, sizeof(DthResMgr*) * areas));
  if (managers == nullptr) return nullptr;
  for (int32_t i = 0; i < areas; ++i) {
    managers[i] = nullptr;
    for (int32_t j = 0; j < i; ++j) {
      if (dithers->numbers[j] == dithers->numbers[i] && offsets->numbers[j] == offsets->numbers[i]) {
        managers[i] = managers[j];
        break;
      }
    }
    if (managers[i] != nullptr) continue;
    managers[i] = Rsc_CreateDthResMgr(dithers->numbers[i], offsets->numbers[i], colours, compare, resources, memory);
    if (managers[i] == nullptr) return nullptr;
  }
  return managers;
}

DthResMgr* Rsc_CreateDthResMgr(int32_t dither, int32_t offset, const ClrMgr* colours, RscCompareNFunc compare,
                               RscResMgr* resources, MemMgr* memory) {
  const int32_t count = Cgr_GetOutputColorNum(colours);
  if (count < 1 || count > 32 || compare == nullptr) return nullptr;
  auto* manager = static_cast<DthResMgr*>(Mgr_AllocMem(memory, sizeof(DthResMgr)));
  if (manager == nullptr) return nullptr;
  int32_t numbers[32];
  for (int32_t& n : numbers) n = -1;
  uint32_t size = 0;
  const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(dither), 8, &size);
  if (resource == nullptr) return nullptr;
  if (DthSwcResParser* swc = Rsc_CreateDthSwcResParser(resource, size, compare, memory); swc != nullptr) {
    if (Rsc_GetDthSwcResAreaNum(swc) != 1) {
      QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_AREAS);
      Rsc_DeleteDthSwcResParser(swc, memory);
      return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
      numbers[i] = Rsc_GetDthResNo(swc, i);
      if (numbers[i] == -1) {
        Rsc_DeleteDthSwcResParser(swc, memory);
        return nullptr;
      }
    }
    Rsc_DeleteDthSwcResParser(swc, memory);
  } else {
    for (int32_t i = 0; i < count; ++i) numbers[i] = dither;
  }
  // Trying the dither as a switch resource records a detail code when it is
  // not one; that is no failure.
  QRT_CPR_SetErrorInfo(0);
  for (int32_t i = 0; i < 32; ++i) {
    manager->slots[i] = nullptr;
    if (numbers[i] < 0) continue;
    for (int32_t j = 0; j < i; ++j) {
      if (numbers[j] == numbers[i]) {
        manager->slots[i] = manager->slots[j];
        break;
      }
    }
    if (manager->slots[i] != nullptr) continue;
    uint32_t dither_size = 0;
    const uint8_t* bytes = Rsc_GetResource(resources, static_cast<uint32_t>(numbers[i]), 9, &dither_size);
    if (bytes == nullptr) return nullptr;
    manager->slots[i] = Rsc_CreateDthResParser(bytes, dither_size, compare, memory);
    if (manager->slots[i] == nullptr) return nullptr;
  }
  uint32_t offset_size = 0;
  const uint8_t* offsets = Rsc_GetResource(resources, static_cast<uint32_t>(offset), 11, &offset_size);
  if (offsets == nullptr) return nullptr;
  manager->offsets = Rsc_CreateDthOffResParser(offsets, offset_size, compare, colours, memory);
  if (manager->offsets == nullptr) return nullptr;
  manager->colours = colours;
  return manager;
}

int32_t Rsc_DeleteDthResMgr(DthResMgr* manager, MemMgr* memory) {
  if (manager == nullptr) return RSC_DTH_ERR_DELETE_MGR;
  for (int32_t i = 0; i < 32; ++i) {
    DthResParser* parser = manager->slots[i];
    if (parser == nullptr) continue;
    for (int32_t j = i; j < 32; ++j) {
      if (manager->slots[j] == parser) manager->slots[j] = nullptr;
    }
    if (const int32_t result = Rsc_DeleteDthResParser(parser, memory); result != 0) return result;
  }
  if (const int32_t result = Rsc_DeleteDthOffResParser(manager->offsets, memory); result != 0) return result;
  return Mgr_FreeMem(memory, manager);
}

int32_t Rsc_GetDthResMgrThresh(const DthResMgr* manager, int32_t colour, int32_t x, int32_t y) {
  const DthResParser* p = parser_of(manager, colour);
  if (p == nullptr) return -1;
  if (p->type == 0) return Rsc_GetDthThresh(p, x, y);
  if (x < 0 || y < 0 || y >= p->height) return -1;
  // Block order: the cell's entry names the entry of its block whose
  // threshold it takes; the matrix repeats horizontally.
  const int32_t w = p->blockWidth;
  const int32_t h = p->blockHeight;
  const int32_t per_row = p->width / w;
  const int32_t block = (y / h) * per_row + (x / w) % per_row;
  const int32_t entry = (x % w) + w * (y % h);
  const int32_t order = Rsc_GetDthUBECOrder(p, block, entry);
  if (order < 0) return -1;
  return Rsc_GetDthUBECThresh(p, block, order);
}

int32_t Rsc_GetDthResMgrSizeH(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  return p == nullptr ? -1 : p->width;
}

int32_t Rsc_GetDthResMgrSizeV(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  return p == nullptr ? -1 : p->height;
}

int32_t Rsc_GetDthResMgrShiftH(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  return p == nullptr ? -1 : p->shiftH;
}

int32_t Rsc_GetDthResMgrShiftV(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  return p == nullptr ? -1 : p->shiftV;
}

int32_t Rsc_GetDthResMgrOffsetH(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  if (p == nullptr) return -1;
  return Rsc_GetDthOffsetH(manager->offsets, slot_of(manager, colour), p->width);
}

int32_t Rsc_GetDthResMgrOffsetV(const DthResMgr* manager, int32_t colour) {
  const DthResParser* p = parser_of(manager, colour);
  if (p == nullptr) return -1;
  return Rsc_GetDthOffsetV(manager->offsets, slot_of(manager, colour), p->height);
}

int32_t Rsc_IsSameDth(const DthResMgr* manager, int32_t colour_a, int32_t colour_b) {
  const int32_t a = slot_of(manager, colour_a);
  const int32_t b = slot_of(manager, colour_b);
  if (a < 0 || b < 0) return -1;
  return manager->slots[a] == manager->slots[b] ? 1 : 0;
}
