// The threshold matrices and the dither-offset table.

#include "sdk/halftone/resources/parsers/dither_parser.h"

#include "sdk/halftone/resources/engine_services/engine_services.h"

const uint8_t kPlainDitherSignature[4] = {0xCF, 0xF9, 0x2E, 0x47};
const uint8_t kBlockDitherSignature[4] = {0xE7, 0xCB, 0x0D, 0x1E};
const uint8_t kDitherChangeSignature[4] = {0xFC, 0xF9, 0x2E, 0xA2};
const uint8_t kDitherOffsetSignature[4] = {0xE7, 0xCB, 0x0D, 0xFF};
const uint8_t kDitherOffsetChangeSignature[4] = {0xE7, 0xCB, 0x0D, 0xA1};

namespace {

constexpr int32_t kMaxThreshold = 4080;

DthResParser* refuse(int32_t code) {
  QRT_CPR_SetErrorInfo(code);
  return nullptr;
}

DthResParser* plain(const RscBlock& block, DthResParser* p) {
  if (!block.Has(0, 28)) return refuse(RSC_DTH_ERR_SIGNATURE);
  if (block.U8(8) != 3 || block.U8(9) != 3) return refuse(RSC_DTH_ERR_VERSION);
  const uint64_t data = block.U16(10);
  p->maxThreshold = block.S32(16);
  if (p->maxThreshold != kMaxThreshold) return refuse(RSC_DTH_ERR_MAX);
  p->width = block.U16(12);
  p->height = block.U16(14);
  if (p->width == 0 || p->height == 0) return refuse(RSC_DTH_ERR_SIZE);
  const int32_t shift = block.U16(24);
  const uint32_t direction = block.U8(26);
  if (direction > 1) return refuse(RSC_DTH_ERR_DIRECTION);
  p->shiftH = direction == 1 ? shift : 0;
  p->shiftV = direction == 1 ? 0 : shift;
  const uint32_t whole = block.U8(22);
  const uint32_t extra = block.U8(23);
  if (whole == 2 && extra == 0) {
    p->bits = 16;
  } else if (whole == 1 && extra == 4) {
    p->bits = 12;
  } else {
    return refuse(RSC_DTH_ERR_FORMAT);
  }
  p->reservedByte = block.U8(27);
  if (p->reservedByte != 0) return refuse(RSC_DTH_ERR_RESERVED);
  // The last threshold read is the u16 of the last cell.
  const uint64_t cells = static_cast<uint64_t>(p->width) * static_cast<uint64_t>(p->height);
  const uint64_t bytes = p->bits == 16 ? 2 * cells : 3 * (cells - 1) / 2 + 2;
  if (!block.Has(data, bytes)) return refuse(RSC_DTH_ERR_SIGNATURE);
  p->data = block.data + data;
  p->type = 0;
  return p;
}

DthResParser* ordered(const RscBlock& block, DthResParser* p) {
  if (!block.Has(0, 72)) return refuse(RSC_DTH_ERR_SIGNATURE);
  if (block.U32(8) != 2) return refuse(RSC_DTH_ERR_VERSION);
  const int64_t data = block.S32(12);
  if (data != static_cast<int64_t>(block.S32(68)) + 72) return refuse(RSC_DTH_ERR_DATA_OFFSET);
  p->maxThreshold = block.S32(40);
  if (p->maxThreshold != kMaxThreshold) return refuse(RSC_DTH_ERR_BLOCK_MAX);
  p->width = block.S32(32);
  p->height = block.S32(36);
  if (p->width <= 0 || p->height <= 0) return refuse(RSC_DTH_ERR_BLOCK_SIZE);
  p->cells = block.S32(16);
  p->blockWidth = block.S32(20);
  p->blockHeight = block.S32(24);
  p->blocks = block.S32(28);
  const int32_t bw = p->blockWidth;
  const int32_t bh = p->blockHeight;
  if (bw > 4 || bh > 4) return refuse(RSC_DTH_ERR_SHAPE);
  if (p->cells == 16) {
    if (bw != 4 || bh != 4) return refuse(RSC_DTH_ERR_SHAPE);
  } else if (p->cells == 8) {
    if (!((bw == 4 && bh == 2) || (bw == 2 && bh == 4))) return refuse(RSC_DTH_ERR_SHAPE);
  } else {
    return refuse(RSC_DTH_ERR_CELLS);
  }
  if (p->width % bw != 0) return refuse(RSC_DTH_ERR_WIDTH);
  if (p->height % bh != 0) return refuse(RSC_DTH_ERR_HEIGHT);
  const int64_t expected = (static_cast<int64_t>(p->width) * p->height) / (bw * bh);
  if (p->blocks != expected) return refuse(RSC_DTH_ERR_BLOCK_COUNT);
  p->shiftH = block.S32(52);
  p->shiftV = block.S32(56);
  if (p->shiftH > 0 && p->shiftV > 0) return refuse(RSC_DTH_ERR_SHIFTS);
  if (p->shiftH % bw != 0) return refuse(RSC_DTH_ERR_SHIFT_H);
  if (p->shiftV % bh != 0) return refuse(RSC_DTH_ERR_SHIFT_V);
  p->reservedInt = block.S32(60);
  if (p->reservedInt != 0) return refuse(RSC_DTH_ERR_BLOCK_RESERVED);
  if (data < 0 || !block.Has(static_cast<uint64_t>(data), 2ull * static_cast<uint64_t>(p->blocks) * p->cells)) {
    return refuse(RSC_DTH_ERR_SIGNATURE);
  }
  p->data = block.data + data;
  p->type = 1;
  return p;
}

bool block_entry_valid(const DthResParser* p, int32_t block, int32_t entry) {
  return p != nullptr && p->type == 1 && block >= 0 && block < p->blocks && entry >= 0 && entry < p->cells;
}

uint16_t block_entry(const DthResParser* p, int32_t block, int32_t entry) {
  const uint8_t* at = p->data + 2 * (static_cast<int64_t>(block) * p->cells + entry);
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

int32_t offset_of(const DthOffResParser* p, int32_t entry, int32_t size, int first) {
  if (p == nullptr) return -1;
  if (entry < 0 || entry >= p->count) {
    QRT_CPR_SetErrorInfo(RSC_DTHOFF_ERR_INDEX);
    return -1;
  }
  const uint8_t* e = p->entries + 6 * static_cast<int64_t>(entry) + first;
  if (e[1] == 0) {
    QRT_CPR_SetErrorInfo(RSC_DTHOFF_ERR_DIVISOR);
    return -1;
  }
  return size * e[0] / e[1] + e[2];
}

}  // namespace

DthResParser* Rsc_CreateDthResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare, MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  auto* p = static_cast<DthResParser*>(Mgr_AllocMem(memory, sizeof(DthResParser)));
  if (p == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (block.SignatureIs(kPlainDitherSignature, compare)) return plain(block, p);
  if (block.SignatureIs(kBlockDitherSignature, compare)) return ordered(block, p);
  return refuse(RSC_DTH_ERR_SIGNATURE);
}

int32_t Rsc_DeleteDthResParser(DthResParser* parser, MemMgr* memory) {
  return parser == nullptr ? RSC_DTH_ERR_DELETE : Mgr_FreeMem(memory, parser);
}

int32_t Rsc_GetDthThresh(const DthResParser* p, int32_t x, int32_t y) {
  if (p == nullptr || p->type != 0 || x < 0 || y < 0 || x >= p->width || y >= p->height) return -1;
  const int64_t cell = x + static_cast<int64_t>(y) * p->width;
  if (p->bits == 16) return p->data[2 * cell] | (p->data[2 * cell + 1] << 8);
  // Two 12-bit cells share three bytes.
  const uint8_t* at = p->data + 3 * cell / 2;
  const uint32_t word = at[0] | (at[1] << 8);
  return static_cast<int32_t>(cell % 2 == 0 ? word & 0xFFF : word >> 4);
}

int32_t Rsc_GetDthSizeH(const DthResParser* p) { return p == nullptr ? -1 : p->width; }
int32_t Rsc_GetDthSizeV(const DthResParser* p) { return p == nullptr ? -1 : p->height; }
int32_t Rsc_GetDthShiftH(const DthResParser* p) { return p == nullptr ? -1 : p->shiftH; }
int32_t Rsc_GetDthShiftV(const DthResParser* p) { return p == nullptr ? -1 : p->shiftV; }
int32_t Rsc_GetDthResType(const DthResParser* p) { return p == nullptr ? -1 : p->type; }

int32_t Rsc_GetDthUBECThresh(const DthResParser* p, int32_t block, int32_t entry) {
  return block_entry_valid(p, block, entry) ? block_entry(p, block, entry) & 0xFFF : -1;
}

int32_t Rsc_GetDthUBECOrder(const DthResParser* p, int32_t block, int32_t entry) {
  return block_entry_valid(p, block, entry) ? block_entry(p, block, entry) >> 12 : -1;
}

int32_t Rsc_GetDthUBECBlockNumH(const DthResParser* p) {
  return p == nullptr || p->type != 1 ? -1 : p->width / p->blockWidth;
}
int32_t Rsc_GetDthUBECBlockSizeH(const DthResParser* p) { return p == nullptr || p->type != 1 ? -1 : p->blockWidth; }
int32_t Rsc_GetDthUBECBlockSizeV(const DthResParser* p) { return p == nullptr || p->type != 1 ? -1 : p->blockHeight; }

DthOffResParser* Rsc_CreateDthOffResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                           const ClrMgr* colours, MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.SignatureIs(kDitherOffsetSignature, compare) || !block.Has(0, 20)) {
    QRT_CPR_SetErrorInfo(RSC_DTHOFF_ERR_SIGNATURE);
    return nullptr;
  }
  auto* p = static_cast<DthOffResParser*>(Mgr_AllocMem(memory, sizeof(DthOffResParser)));
  if (p == nullptr) return nullptr;
  const int32_t format = block.S32(8);
  if (format != 1 && format != 2) {
    QRT_CPR_SetErrorInfo(RSC_DTHOFF_ERR_FORMAT);
    return nullptr;
  }
  if (format != Cgr_GetColorIOFormat(colours)) return nullptr;
  const uint64_t table = block.U32(12);
  const uint64_t count = block.U32(16);
  if (count > INT32_MAX || !block.Has(table, 6 * count)) {
    QRT_CPR_SetErrorInfo(RSC_DTHOFF_ERR_SIGNATURE);
    return nullptr;
  }
  p->count = static_cast<int32_t>(count);
  p->entries = resource + table;
  return p;
}

int32_t Rsc_DeleteDthOffResParser(DthOffResParser* parser, MemMgr* memory) {
  return parser == nullptr ? RSC_DTHOFF_ERR_DELETE : Mgr_FreeMem(memory, parser);
}

int32_t Rsc_GetDthOffsetH(const DthOffResParser* p, int32_t entry, int32_t size) { return offset_of(p, entry, size, 0); }
int32_t Rsc_GetDthOffsetV(const DthOffResParser* p, int32_t entry, int32_t size) { return offset_of(p, entry, size, 3); }
