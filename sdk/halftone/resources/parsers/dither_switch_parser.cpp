#include "sdk/halftone/resources/parsers/dither_switch_parser.h"

#include "sdk/halftone/resources/engine_services/engine_services.h"

const uint8_t kDitherSwitchSignature[4] = {0xFC, 0xF9, 0x2E, 0xB8};

DthSwcResParser* Rsc_CreateDthSwcResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                           MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.Has(0, 16) ||
      compare(block.Text(4), reinterpret_cast<const char*>(kDitherSwitchSignature), 4) != 0) {
    QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_SIGNATURE);
    return nullptr;
  }
  const int32_t count = block.U8(9);
  if (count >= 33) {
    QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_COUNT);
    return nullptr;
  }
  int32_t areas = 0;
  uint64_t at = 0;
  switch (block.U8(8)) {
    case 1:
      areas = 1;
      at = 16;
      break;
    case 2:
      areas = block.U8(10);
      if (!block.Has(16, 4)) {
        QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_LAYOUT);
        return nullptr;
      }
      at = block.U32(16);
      break;
    default:
      QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_LAYOUT);
      return nullptr;
  }
  if (!block.Has(at, 2ull * static_cast<uint32_t>(count))) {
    QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_LAYOUT);
    return nullptr;
  }
  auto* parser = static_cast<DthSwcResParser*>(Mgr_AllocMem(memory, sizeof(DthSwcResParser)));
  if (parser == nullptr) return nullptr;
  parser->entryCount = count;
  parser->areaCount = areas;
  parser->entries = resource + at;
  return parser;
}

int32_t Rsc_GetDthResNo(const DthSwcResParser* parser, int32_t index) {
  if (parser == nullptr) return -1;
  if (index < 0 || index >= parser->entryCount) {
    QRT_CPR_SetErrorInfo(RSC_DTHSWC_ERR_INDEX);
    return -1;
  }
  const uint8_t* entry = parser->entries + 2 * index;
  return entry[0] | (entry[1] << 8);
}

int32_t Rsc_GetDthSwcResAreaNum(const DthSwcResParser* parser) { return parser == nullptr ? -1 : parser->areaCount; }

int32_t Rsc_DeleteDthSwcResParser(DthSwcResParser* parser, MemMgr* memory) {
  if (parser == nullptr) return RSC_DTHSWC_ERR_DELETE;
  return Mgr_FreeMem(memory, parser);
}
