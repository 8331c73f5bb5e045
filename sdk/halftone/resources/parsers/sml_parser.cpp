#include "sdk/halftone/resources/parsers/sml_parser.h"

#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"

const uint8_t kSmlSignature[4] = {0xFB, 0x69, 0xF7, 0xDC};
const uint8_t kSmlChangeSignature[4] = {0xFB, 0x69, 0xF7, 0xA0};

namespace {

struct Table {
  bool present = false;
  uint32_t count = 0;
  uint32_t entry_size = 0;
  uint64_t entries = 0;
};

// A directory, table or record that reaches past the block is refused as
// not being an SML resource.
SmlResParser* outside_block() {
  QRT_CPR_SetErrorInfo(RSC_SML_ERR_SIGNATURE);
  return nullptr;
}

// The record an entry of table 1, 2 or 3 points at: the table must exist,
// the index be below its count and the entry's offset be set.
bool record_of(const RscBlock& block, const Table& table, uint32_t index, uint64_t* record) {
  if (!table.present || index >= table.count || table.entry_size < 4) return false;
  const int32_t offset = block.S32(table.entries + static_cast<uint64_t>(index) * table.entry_size);
  if (offset <= 0) return false;
  *record = static_cast<uint64_t>(offset);
  return true;
}

const SmlInkSlot* slot_of(const SmlResParser* parser, int32_t code) {
  if (parser == nullptr) return nullptr;
  for (int32_t i = 0; i < parser->inkCount; ++i) {
    if (parser->codes[i] == code) return &parser->inks[i];
  }
  return nullptr;
}

}  // namespace

SmlReadInfo* Rsc_GetSmlReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory) {
  if (compare == nullptr) return nullptr;
  uint32_t size = 0;
  const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(number), 4, &size);
  if (resource == nullptr) return nullptr;
  auto* info = static_cast<SmlReadInfo*>(Mgr_AllocMem(memory, sizeof(SmlReadInfo)));
  if (info == nullptr) return nullptr;
  info->flag = -1;
  info->areaCount = -1;
  for (int32_t& n : info->numbers) n = -1;
  const RscBlock block{resource, size};
  if (block.SignatureIs(kSmlSignature, compare)) {
    info->areaCount = 1;
    info->numbers[0] = number;
    return info;
  }
  if (block.SignatureIs(kSmlChangeSignature, compare)) {
    if (!block.Has(8, 4) || block.S32(8) != 1) return nullptr;
    return Rscs_Sml_ReadVersion1(resource, size, info) == 0 ? info : nullptr;
  }
  QRT_CPR_SetErrorInfo(RSC_SML_ERR_SIGNATURE);
  return nullptr;
}

int32_t Rscs_Sml_ReadVersion1(const uint8_t* resource, uint32_t size, SmlReadInfo* info) {
  const RscBlock block{resource, size};
  if (resource == nullptr || info == nullptr || !block.Has(12, 4)) return -1;
  const int32_t table = block.S32(12);
  if (table < 0 || !block.Has(static_cast<uint64_t>(table), 8)) return -1;
  const int32_t flag = block.S32(static_cast<uint64_t>(table));
  const int32_t count = block.S32(static_cast<uint64_t>(table) + 4);
  if ((flag != 0 && flag != 1) || count < 1 || count > 64) return -1;
  if (!block.Has(static_cast<uint64_t>(table) + 8, 4ull * count)) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = block.S32(static_cast<uint64_t>(table) + 8 + 4ull * i);
    if (at < 0 || !block.Has(static_cast<uint64_t>(at), 2)) return -1;
    info->numbers[i] = block.S16(static_cast<uint64_t>(at));
  }
  info->flag = flag;
  info->areaCount = count;
  return 0;
}

SmlResParser** Rsc_CreateMultipleAreaSmlResParser(const SmlReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                  RscCompareNFunc compare) {
  if (info == nullptr || info->areaCount < 1 || info->areaCount > 64) return nullptr;
  auto** parsers = static_cast<SmlResParser**>(Mgr_AllocMem(memory, sizeof(SmlResParser*) * info->areaCount));
  if (parsers == nullptr) return nullptr;
  for (int32_t i = 0; i < info->areaCount; ++i) {
    parsers[i] = nullptr;
    for (int32_t j = 0; j < i; ++j) {
      if (info->numbers[j] == info->numbers[i]) {
        parsers[i] = parsers[j];
        break;
      }
    }
    if (parsers[i] != nullptr) continue;
    uint32_t size = 0;
    const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(info->numbers[i]), 3, &size);
    if (resource == nullptr) return nullptr;
    parsers[i] = Rsc_CreateSmlResParser(resource, size, info, compare, memory);
    if (parsers[i] == nullptr) return nullptr;
  }
  return parsers;
}

SmlResParser* Rsc_CreateSmlResParser(const uint8_t* resource, uint32_t size, const SmlReadInfo* info,
                                     RscCompareNFunc compare, MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.SignatureIs(kSmlSignature, compare) || !block.Has(0, 18)) {
    QRT_CPR_SetErrorInfo(RSC_SML_ERR_SIGNATURE);
    return nullptr;
  }
  auto* parser = static_cast<SmlResParser*>(Mgr_AllocMem(memory, sizeof(SmlResParser)));
  if (parser == nullptr) return nullptr;
  if (block.S32(8) != 5) {
    QRT_CPR_SetErrorInfo(RSC_SML_ERR_VERSION);
    return nullptr;
  }
  const int32_t directory = block.S32(12);
  const int32_t steps = block.U16(16);
  if (directory < 0 || !block.Has(static_cast<uint64_t>(directory), 1)) return outside_block();
  const uint32_t table_count = block.U8(static_cast<uint64_t>(directory));
  if (table_count == 0) return nullptr;
  Table tables[6];
  uint64_t at = static_cast<uint64_t>(directory) + 1;
  for (uint32_t t = 0; t < table_count; ++t) {
    if (!block.Has(at, 3)) return outside_block();
    const uint32_t type = block.U8(at);
    const uint32_t count = block.U8(at + 1);
    const uint32_t entry_size = block.U8(at + 2);
    if (type > 5) return nullptr;
    if (!block.Has(at + 3, static_cast<uint64_t>(count) * entry_size)) return outside_block();
    tables[type] = Table{true, count, entry_size, at + 3};
    at += 3 + static_cast<uint64_t>(count) * entry_size;
  }
  const Table& inks = tables[0];
  if (!inks.present || inks.count < 1 || inks.count > kSmlMaxInks || inks.entry_size < 5) return nullptr;

  for (uint32_t i = 0; i < inks.count; ++i) {
    const uint64_t entry = inks.entries + static_cast<uint64_t>(i) * inks.entry_size;
    parser->codes[i] = block.U8(entry);
    const int32_t ink_offset = block.S32(entry + 1);
    if (ink_offset <= 0) return nullptr;
    if (!block.Has(static_cast<uint64_t>(ink_offset), 2)) return outside_block();
    const uint64_t ink = static_cast<uint64_t>(ink_offset);
    if (block.U8(ink + 1) != 0xFF) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_INK_RECORD);
      return nullptr;
    }
    uint64_t rate = 0;
    if (!record_of(block, tables[1], block.U8(ink), &rate) || !block.Has(rate, 6)) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_RATE_TABLE);
      return nullptr;
    }
    uint64_t dot = 0;
    if (!record_of(block, tables[2], block.U8(rate + 2), &dot) || !block.Has(dot, 4)) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_DOT_TABLE);
      return nullptr;
    }
    SmlInkSlot& slot = parser->inks[i];
    slot.stride = block.U8(dot);
    slot.maxValue = block.U16(dot + 1);
    slot.dots = block.U8(dot + 3);
    if (slot.dots != block.U8(rate + 3) || slot.dots > kSmlMaxDots) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_DOTS);
      return nullptr;
    }
    if (!block.Has(dot + 4, 6ull * slot.dots)) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_DOT_TABLE);
      return nullptr;
    }
    for (int32_t d = 0; d < kSmlMaxDots; ++d) slot.weights[d] = d < slot.dots ? block.S16(dot + 4 + 6ull * d) / 10 : 0;
    uint64_t gamma = 0;
    if (!record_of(block, tables[3], block.U8(rate + 4), &gamma) || !block.Has(gamma, 5)) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_GAMMA_TABLE);
      return nullptr;
    }
    slot.g0 = block.U16(gamma + 1);
    slot.g255 = block.U16(gamma + 3);
    slot.steps = steps;
    // The last rate read is the u16 of the last dot size's last step.
    const uint64_t rates = rate + 6;
    const uint64_t cells = static_cast<uint64_t>(steps) * static_cast<uint64_t>(slot.dots);
    if (cells > 0 && !block.Has(rates, static_cast<uint64_t>(slot.stride) * (cells - 1) + 2)) {
      QRT_CPR_SetErrorInfo(RSC_SML_ERR_RATE_TABLE);
      return nullptr;
    }
    slot.rates = resource + rates;
  }
  for (uint32_t i = inks.count; i < kSmlMaxInks; ++i) {
    parser->codes[i] = -1;
    parser->inks[i] = SmlInkSlot{};
  }
  parser->inkCount = static_cast<int32_t>(inks.count);
  parser->addDotRateFlag = info != nullptr ? info->flag : -1;
  return parser;
}

int32_t Rsc_GetSmlChgResAreaNum(const SmlReadInfo* info) { return info == nullptr ? 0 : info->areaCount; }

int32_t Rsc_DeleteSmlReadInfo(SmlReadInfo* info, MemMgr* memory) {
  return info == nullptr ? RSC_SML_ERR_DELETE_INFO : Mgr_FreeMem(memory, info);
}

int32_t Rsc_DeleteSmlResParser(SmlResParser* parser, MemMgr* memory) {
  return parser == nullptr ? RSC_SML_ERR_DELETE_PARSER : Mgr_FreeMem(memory, parser);
}

int32_t Rsc_GetAddDotrateFlag(const SmlResParser* parser) { return parser == nullptr ? -1 : parser->addDotRateFlag; }

int32_t Rsc_GetSmlGradNum(const SmlResParser* parser, int32_t code) {
  const SmlInkSlot* slot = slot_of(parser, code);
  return slot == nullptr ? 0 : slot->steps;
}

int32_t Rsc_GetSmlMaxValue(const SmlResParser* parser, int32_t code) {
  const SmlInkSlot* slot = slot_of(parser, code);
  return slot == nullptr ? 0 : slot->maxValue;
}

int32_t Rsc_GetSmlDotNum(const SmlResParser* parser, int32_t code) {
  const SmlInkSlot* slot = slot_of(parser, code);
  return slot == nullptr ? 0 : slot->dots;
}

int32_t Rsc_GetSmlDotWeight(const SmlResParser* parser, int32_t code, int32_t dot) {
  const SmlInkSlot* slot = slot_of(parser, code);
  if (slot == nullptr || dot < 0 || dot >= slot->dots) return 0;
  return slot->weights[dot];
}

int32_t Rsc_GetSmlGenerateRate(const SmlResParser* parser, int32_t code, int32_t dot, int32_t step) {
  const SmlInkSlot* slot = slot_of(parser, code);
  if (slot == nullptr || slot->rates == nullptr || dot < 0 || dot >= slot->dots || step < 0 || step >= slot->steps) {
    return -1;
  }
  const uint8_t* at = slot->rates + static_cast<int64_t>(slot->stride) * (step + static_cast<int64_t>(dot) * slot->steps);
  return at[0] | (at[1] << 8);
}

int32_t Rsc_GetSmlDoubleGamma0(const SmlResParser* parser, int32_t code) {
  const SmlInkSlot* slot = slot_of(parser, code);
  return slot == nullptr ? -1 : slot->g0;
}

int32_t Rsc_GetSmlDoubleGamma255(const SmlResParser* parser, int32_t code) {
  const SmlInkSlot* slot = slot_of(parser, code);
  return slot == nullptr ? -1 : slot->g255;
}
