#include "sdk/halftone/engine/ec_memory.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kHeapHeader = 8;

// count x size in 32 bits, or 0 when the product (plus the extra bytes)
// would not fit: the caller then gets no block rather than a short one.
uint32_t Product(uint32_t count, uint32_t size, uint32_t extra) {
  const uint64_t total = uint64_t{count} * size + extra;
  return total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
}

}  // namespace

void* ecMem_Alloc(uint32_t size, int32_t zero) {
  if (size == 0) return nullptr;
  return zero == 1 ? std::calloc(size, 1) : std::malloc(size);
}

void* ecMem_Lock(void* handle) { return handle; }

int32_t ecMem_Unlock(void* /*handle*/) { return 0; }

void* ecMem_Free(void* block) {
  std::free(block);
  return nullptr;
}

int32_t ecMem_Copy(void* destination, const void* source, uint32_t length) {
  if (destination != nullptr && source != nullptr && length != 0) std::memmove(destination, source, length);
  return 0;
}

int32_t ecMem_Clear(void* block, uint32_t length) {
  if (block != nullptr && length != 0) std::memset(block, 0, length);
  return 0;
}

void* heap_alloc(uint32_t count, uint32_t size) {
  const uint32_t total = Product(count, size, kHeapHeader);
  if (total == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(ecMem_Lock(ecMem_Alloc(total, 0)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &block, sizeof(block));
  return block + kHeapHeader;
}

void heap_free(void* reference) {
  if (reference == nullptr) return;
  void* block = static_cast<uint8_t*>(reference) - kHeapHeader;
  ecMem_Unlock(block);
  ecMem_Free(block);
}

void* mem_alloc(uint32_t count, uint32_t size) {
  const uint32_t total = Product(count, size, 0);
  return total == 0 ? nullptr : ecMem_Alloc(total, 0);
}

void* mem_free(void* block) { return ecMem_Free(block); }

void* mem_lock(void* handle) { return ecMem_Lock(handle); }

int32_t mem_unlock(void* handle) { return ecMem_Unlock(handle); }

void* mem_copy(void* destination, const void* source, uint32_t length) {
  ecMem_Copy(destination, source, length);
  return destination;
}

void* mem_set(void* block, int32_t value, uint32_t length) {
  if (block != nullptr && length != 0) std::memset(block, value, length);
  return block;
}

void* mem_clear(void* block, uint32_t length) {
  ecMem_Clear(block, length);
  return block;
}
