// The engine side of the resource decoder: every buffer comes from the engine
// memory manager and is released with the engine instance.

#include <cstring>

#include "sdk/halftone/resources/codec/resource_block.h"
#include "sdk/halftone/resources/engine_services/engine_services.h"

int32_t Rsc_DeCompNew(DecompCommonInfo** state, MemMgr* manager) {
  if (state == nullptr || manager == nullptr) return RSC_DECOMP_ERR_ARGUMENT;
  *state = static_cast<DecompCommonInfo*>(Mgr_AllocMem(manager, sizeof(DecompCommonInfo)));
  return *state == nullptr ? RSC_DECOMP_ERR_MEMORY : 0;
}

int32_t Rsc_DeCompDelete(DecompCommonInfo* state, MemMgr* manager) {
  if (state == nullptr || manager == nullptr) return RSC_DECOMP_ERR_ARGUMENT;
  return Mgr_FreeMem(manager, state);
}

int32_t Rsc_DeComp(DecompCommonInfo* state, const uint8_t* data, uint32_t size, const uint8_t** out,
                   uint32_t* out_size, MemMgr* manager) {
  if (state == nullptr || data == nullptr || out == nullptr || manager == nullptr) return RSC_DECOMP_ERR_DATA;
  const RscBlockKind kind = RscClassify(data, size);
  if (kind == RscBlockKind::uncompressed) {
    *out = data;
    if (out_size != nullptr) *out_size = size;
    return 0;
  }
  RscBlockHeader header{};
  if (!RscReadBlockHeader(data, size, &header)) return RSC_DECOMP_ERR_DATA;
  // Sized in 64 bits and bounded before the allocation: a claimed length
  // near 4 GiB can no longer wrap into a small buffer.
  auto* buffer = static_cast<uint8_t*>(Mgr_AllocMem(manager, header.decoded_length + 24u));
  if (buffer == nullptr) return RSC_DECOMP_ERR_MEMORY;
  const uint32_t decoded = Rsc_Decompress(data + kRscBlockHeaderSize, header.payload_length, buffer,
                                          header.decoded_length, state);
  // An empty block decodes to its payload length, anything else to exactly N.
  if (decoded == 0 || (header.decoded_length != 0 && decoded != header.decoded_length)) return RSC_DECOMP_ERR_DATA;
  const uint32_t length = header.decoded_length;
  if (kind == RscBlockKind::rearranged) {
    RscColorTable table{};
    if (length == 0 || !RscLocateColorTable(buffer, length, &table)) return RSC_DECOMP_ERR_LAYOUT;
    auto* scratch = static_cast<uint8_t*>(Mgr_AllocMem(manager, static_cast<uint32_t>(table.size)));
    if (scratch == nullptr) return RSC_DECOMP_ERR_MEMORY;
    RscInterleaveColorTable(buffer, table, scratch);
    const int32_t freed = Mgr_FreeMem(manager, scratch);
    if (freed != 0) return freed;
  }
  *out = buffer;
  if (out_size != nullptr) *out_size = length;
  return 0;
}
