#pragma once

// The plain memory layer that the library's colour-management module uses
// through its own hooks: system-allocator blocks that know nothing of the
// engine's memory manager. Sizes are 32-bit.

#include <cstdint>

void* ecMem_Alloc(uint32_t size, int32_t zero);
void* ecMem_Lock(void* handle);
int32_t ecMem_Unlock(void* handle);
void* ecMem_Free(void* block);
int32_t ecMem_Copy(void* destination, const void* source, uint32_t length);
int32_t ecMem_Clear(void* block, uint32_t length);

// count x size + 8 bytes, the block's own address in the first 8 and the
// caller's reference 8 bytes further on; none on failure or when the size
// does not fit 32 bits.
void* heap_alloc(uint32_t count, uint32_t size);
void heap_free(void* reference);

void* mem_alloc(uint32_t count, uint32_t size);
void* mem_free(void* block);
void* mem_lock(void* handle);
int32_t mem_unlock(void* handle);
void* mem_copy(void* destination, const void* source, uint32_t length);
void* mem_set(void* block, int32_t value, uint32_t length);
void* mem_clear(void* block, uint32_t length);
