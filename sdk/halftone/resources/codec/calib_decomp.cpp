// The calibration side of the resource decoder: memory blocks named by
// handles and one output buffer per state that only grows, reused across the
// blocks of one decompression call.

#include <cstdlib>
#include <cstring>

#include "sdk/halftone/resources/codec/resource_block.h"

void* MemAlloc(uint32_t size, int32_t zero) {
  if (size == 0) return nullptr;
  return zero != 0 ? std::calloc(1, size) : std::malloc(size);
}

void* MemLock(void* handle) { return handle; }

int32_t MemUnlock(void* /*handle*/) { return 0; }

int32_t MemFree(void* handle) {
  std::free(handle);
  return 0;
}

int32_t DeCompNew(DecompCommonInfo** state) {
  if (state == nullptr) return DECOMP_ERR_ALLOC;
  void* handle = MemAlloc(sizeof(DecompCommonInfo), 1);
  if (handle == nullptr) return DECOMP_ERR_ALLOC;
  auto* info = static_cast<DecompCommonInfo*>(MemLock(handle));
  if (info == nullptr) {
    MemFree(handle);
    return DECOMP_ERR_LOCK;
  }
  info->self_handle = handle;
  info->cache_handle = nullptr;
  info->cache = nullptr;
  info->cache_capacity = 0;
  info->decoded_size = 0;
  info->decoded = 0;
  *state = info;
  return 0;
}

namespace {

int32_t release_cache(DecompCommonInfo* state) {
  if (state->cache_handle == nullptr) return 0;
  int32_t result = 0;
  if (MemUnlock(state->cache_handle) != 0) result = DECOMP_ERR_UNLOCK;
  if (MemFree(state->cache_handle) != 0) result = DECOMP_ERR_FREE;
  state->cache_handle = nullptr;
  state->cache = nullptr;
  state->cache_capacity = 0;
  return result;
}

// The cached buffer with room for n bytes, grown when it is smaller.
int32_t reserve_cache(DecompCommonInfo* state, uint32_t n) {
  if (n <= state->cache_capacity && state->cache != nullptr) return 0;
  if (const int32_t released = release_cache(state); released != 0) return released;
  void* handle = MemAlloc(n, 0);
  if (handle == nullptr) return DECOMP_ERR_ALLOC;
  auto* buffer = static_cast<uint8_t*>(MemLock(handle));
  if (buffer == nullptr) {
    MemFree(handle);
    return DECOMP_ERR_LOCK;
  }
  state->cache_handle = handle;
  state->cache = buffer;
  state->cache_capacity = n;
  return 0;
}

int32_t restore_color_table(uint8_t* data, uint32_t length) {
  RscColorTable table{};
  if (length == 0 || !RscLocateColorTable(data, length, &table)) return RSC_DECOMP_ERR_LAYOUT;
  void* scratch_handle = MemAlloc(static_cast<uint32_t>(table.size), 0);
  void* planes_handle = MemAlloc(table.channels * sizeof(uint8_t*), 0);
  if (scratch_handle == nullptr || planes_handle == nullptr) {
    MemFree(scratch_handle);
    MemFree(planes_handle);
    return DECOMP_ERR_ALLOC;
  }
  auto* scratch = static_cast<uint8_t*>(MemLock(scratch_handle));
  if (scratch == nullptr || MemLock(planes_handle) == nullptr) {
    MemFree(scratch_handle);
    MemFree(planes_handle);
    return DECOMP_ERR_LOCK;
  }
  RscInterleaveColorTable(data, table, scratch);
  int32_t result = 0;
  if (MemUnlock(scratch_handle) != 0 || MemUnlock(planes_handle) != 0) result = DECOMP_ERR_UNLOCK;
  if (MemFree(scratch_handle) != 0 || MemFree(planes_handle) != 0) result = DECOMP_ERR_FREE;
  return result;
}

}  // namespace

int32_t DeComp(DecompCommonInfo* state, const uint8_t* data, uint32_t size, const uint8_t** out) {
  if (state == nullptr || data == nullptr || out == nullptr) return RSC_DECOMP_ERR_DATA;
  const RscBlockKind kind = RscClassify(data, size);
  if (kind == RscBlockKind::uncompressed) {
    *out = data;
    state->decoded = 0;
    return 0;
  }
  RscBlockHeader header{};
  if (!RscReadBlockHeader(data, size, &header)) return RSC_DECOMP_ERR_DATA;
  if (const int32_t reserved = reserve_cache(state, header.decoded_length); reserved != 0) return reserved;
  state->decoded_size = header.decoded_length;
  const uint32_t decoded =
      Decompress(data + kRscBlockHeaderSize, header.payload_length, state->cache, header.decoded_length, state);
  if (decoded == 0 || (header.decoded_length != 0 && decoded != header.decoded_length)) return RSC_DECOMP_ERR_DATA;
  if (kind == RscBlockKind::rearranged) {
    if (const int32_t restored = restore_color_table(state->cache, header.decoded_length); restored != 0) {
      return restored;
    }
  }
  *out = state->cache;
  state->decoded = 1;
  return 0;
}

int32_t DeCompDelete(DecompCommonInfo* state) {
  if (state == nullptr) return DECOMP_ERR_FREE;
  const int32_t cache_result = release_cache(state);
  void* self = state->self_handle;
  int32_t result = cache_result;
  if (MemUnlock(self) != 0) result = DECOMP_ERR_UNLOCK;
  if (MemFree(self) != 0) return DECOMP_ERR_FREE;
  return result;
}
