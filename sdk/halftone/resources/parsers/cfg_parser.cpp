#include "sdk/halftone/resources/parsers/cfg_parser.h"

#include <cstddef>
#include <vector>

#include "sdk/halftone/resources/engine_services/engine_services.h"

namespace {

struct NameEntry {
  uint64_t at;  // the length byte
  uint32_t length;
  uint32_t id;
};

// The entries of a name list, or false when it reaches past the resource.
bool name_entries(const RscBlock& block, uint64_t list, std::vector<NameEntry>* entries) {
  entries->clear();
  if (!block.Has(list, 1)) return false;
  const uint32_t count = block.U8(list);
  uint64_t at = list + 1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!block.Has(at, 1)) return false;
    const uint32_t length = block.U8(at);
    if (!block.Has(at + 1, static_cast<uint64_t>(length) + 1)) return false;
    entries->push_back({at, length, block.U8(at + 1 + length)});
    at += 2 + static_cast<uint64_t>(length);
  }
  return true;
}

int32_t name_id(const CfgResParser* parser, uint64_t list, const char* name, RscCompareNFunc compare) {
  if (name == nullptr) return -1;
  const RscBlock block{parser->resource, parser->size};
  std::vector<NameEntry> entries;
  if (!name_entries(block, list, &entries)) return -1;
  for (const NameEntry& e : entries) {
    if (compare(name, block.Text(e.at + 1), static_cast<int32_t>(e.length)) == 0) return static_cast<int32_t>(e.id);
  }
  return -1;
}

}  // namespace

CfgResParser* Rsc_CreateCfgResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare, MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.Has(0, 28) || compare(block.Text(0), "HL<c", 4) != 0) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_SIGNATURE);
    return nullptr;
  }
  auto* parser = static_cast<CfgResParser*>(Mgr_AllocMem(memory, sizeof(CfgResParser)));
  if (parser == nullptr) return nullptr;
  const int16_t version = block.S16(8);
  if (version != 2 && version != 3) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_VERSION);
    return nullptr;
  }
  parser->resource = resource;
  parser->size = size;
  parser->idSize = version == 3 ? 2 : 1;
  parser->microNames = block.U32(16);
  parser->inkSetNames = block.U32(20);
  parser->modeTable = block.U32(24);
  std::vector<NameEntry> entries;
  if (!name_entries(block, parser->microNames, &entries) || !name_entries(block, parser->inkSetNames, &entries) ||
      !block.Has(parser->modeTable, 1) ||
      !block.Has(parser->modeTable + 1, 8ull * block.U8(parser->modeTable))) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_SIGNATURE);
    return nullptr;
  }
  if (Rscs_CheckDuplicationString(parser, parser->microNames, compare) != 0) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_MICRO_NAMES);
    return nullptr;
  }
  if (Rscs_CheckDuplicationString(parser, parser->inkSetNames, compare) != 0) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_INK_SET_NAMES);
    return nullptr;
  }
  if (Rscs_CheckDuplicationData(parser) != 0) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_MODES);
    return nullptr;
  }
  return parser;
}

int32_t Rsc_DeleteCfgResParser(CfgResParser* parser, MemMgr* memory) {
  return parser == nullptr ? RSC_CFG_ERR_DELETE : Mgr_FreeMem(memory, parser);
}

int32_t Rscs_CheckDuplicationString(const CfgResParser* parser, uint64_t list, RscCompareNFunc compare) {
  if (parser == nullptr || compare == nullptr) return 0;
  const RscBlock block{parser->resource, parser->size};
  std::vector<NameEntry> entries;
  if (!name_entries(block, list, &entries)) return 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[i].length == entries[j].length &&
          compare(block.Text(entries[i].at + 1), block.Text(entries[j].at + 1), static_cast<int32_t>(entries[i].length)) == 0) {
        return 1;
      }
    }
  }
  return 0;
}

int32_t Rscs_CheckDuplicationData(const CfgResParser* parser) {
  if (parser == nullptr) return 0;
  const RscBlock block{parser->resource, parser->size};
  const uint32_t count = block.U8(parser->modeTable);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      if (block.U32(parser->modeTable + 1 + 8ull * i) == block.U32(parser->modeTable + 1 + 8ull * j)) return 1;
    }
  }
  return 0;
}

CorrectRecord Rsc_SearchCorrectMode(const CfgResParser* parser, int32_t first, int32_t second, const char* micro,
                                    const char* ink_set, RscCompareNFunc compare) {
  if (parser == nullptr || compare == nullptr) return {nullptr};
  const int32_t micro_id = name_id(parser, parser->microNames, micro, compare);
  const int32_t ink_set_id = name_id(parser, parser->inkSetNames, ink_set, compare);
  const RscBlock block{parser->resource, parser->size};
  const uint32_t count = block.U8(parser->modeTable);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = parser->modeTable + 1 + 8ull * i;
    const int32_t micro_byte = block.U8(entry + 2);
    const int32_t ink_byte = block.U8(entry + 3);
    if (static_cast<int32_t>(block.U8(entry)) != first || static_cast<int32_t>(block.U8(entry + 1)) != second ||
        (micro_byte != 255 && micro_byte != micro_id) || (ink_byte != 255 && ink_byte != ink_set_id)) {
      continue;
    }
    const int32_t record = block.S32(entry + 4);
    if (record < 0 || !block.Has(static_cast<uint64_t>(record), 2)) return {nullptr};
    const uint64_t positions = static_cast<uint64_t>(block.U8(static_cast<uint64_t>(record))) *
                               block.U8(static_cast<uint64_t>(record) + 1) * static_cast<uint32_t>(parser->idSize);
    if (!block.Has(static_cast<uint64_t>(record) + 2, positions)) return {nullptr};
    return {parser->resource + record};
  }
  return {nullptr};
}

void Rsc_GetCorrectOffset(CorrectOffset* out, CorrectRecord record, int32_t colour_code, int32_t dot, int32_t id_size,
                          const ClrMgr* colours) {
  if (out == nullptr) return;
  *out = CorrectOffset{};
  if (record.data == nullptr) return;
  const int32_t rows = record.data[0];
  const int32_t per_row = record.data[1];
  if (per_row < 1 || per_row > 4) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_PER_ROW);
    return;
  }
  const int32_t colour = Cgr_GetOutputColorOrder(colours, colour_code);
  const int32_t order = Cgr_GetOutputDthOffOrder(colours, colour);
  if (colour < 0 || order < 0) return;
  // Rows run over the colours in dither-offset order and, within a colour,
  // over its dot sizes.
  int32_t base = 0;
  for (int32_t o = 0; o < order; ++o) {
    const int32_t dots = Cgr_GetOutputDotNum(colours, Cgr_GetOutputColorOrderByDthOff(colours, o));
    if (dots == 0) return;
    base += dots;
  }
  const int32_t own = Cgr_GetOutputDotNum(colours, colour);
  if (own == 0 || dot < 0 || dot >= own) return;
  const int32_t row = base + dot;
  if (row >= rows) {
    QRT_CPR_SetErrorInfo(RSC_CFG_ERR_ROW);
    return;
  }
  if (id_size != 1 && id_size != 2) return;
  const uint8_t* at = record.data + 2 + static_cast<int64_t>(row) * per_row * id_size;
  for (int32_t i = 0; i < per_row; ++i) {
    const int32_t value = id_size == 1 ? at[i] : (at[2 * i] | (at[2 * i + 1] << 8));
    if (value == (id_size == 1 ? 0xFF : 0xFFFF)) continue;
    out->id[out->count++] = value;
  }
}

int32_t Rsc_GetIdPosSize(const CfgResParser* parser) {
  return parser == nullptr || parser->idSize == 0 ? -1 : parser->idSize;
}
