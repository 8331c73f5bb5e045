#include "sdk/halftone/resources/engine_services/engine_services.h"

#include <cstdlib>
#include <cstring>

#include "sdk/common/os_memory.h"

// Header in front of every payload; 32 bytes, as the engine lays it out.
struct MemBlock {
  MemBlock* next;
  void* payload;
  uint32_t size;
  uint8_t reserved[12];
};
static_assert(sizeof(MemBlock) == 32, "the block header is 32 bytes");

namespace {
constexpr int32_t kNoManager = 300001;
constexpr int32_t kNotOwned = 300002;
int32_t g_err_code = 0;  // shared by every instance, unsynchronised like the engine's
}  // namespace

MemMgr* Mgr_CreateMemMgr(MgrAllocFunc allocate, MgrFreeFunc free, MgrFillFunc fill) {
  if (allocate == nullptr || free == nullptr || fill == nullptr) return nullptr;
  auto* manager = static_cast<MemMgr*>(allocate(1, static_cast<int32_t>(sizeof(MemMgr))));
  if (manager == nullptr) return nullptr;
  manager->first = nullptr;
  manager->allocate = allocate;
  manager->free = free;
  manager->fill = fill;
  return manager;
}

void* Mgr_AllocMem(MemMgr* manager, uint32_t size) {
  if (manager == nullptr) return nullptr;
  // The allocator takes a signed 32-bit size: a request that would not fit
  // is refused rather than wrapped into a small block.
  const uint64_t total = static_cast<uint64_t>(size) + sizeof(MemBlock);
  if (total > INT32_MAX) return nullptr;
  auto* block = static_cast<MemBlock*>(manager->allocate(static_cast<int32_t>(total), 1));
  if (block == nullptr) return nullptr;
  block->next = nullptr;
  block->size = size;
  block->payload = reinterpret_cast<uint8_t*>(block) + sizeof(MemBlock);
  MemBlock** link = &manager->first;
  while (*link != nullptr) link = &(*link)->next;
  *link = block;
  return block->payload;
}

int32_t Mgr_FreeMem(MemMgr* manager, void* payload) {
  if (payload == nullptr) return 0;
  if (manager == nullptr) return kNoManager;
  for (MemBlock** link = &manager->first; *link != nullptr; link = &(*link)->next) {
    MemBlock* block = *link;
    if (block->payload == payload) {
      *link = block->next;
      manager->free(block);
      return 0;
    }
  }
  return kNotOwned;
}

int32_t Mgr_DeleteMemMgr(MemMgr* manager) {
  if (manager == nullptr) return kNoManager;
  MemBlock* block = manager->first;
  while (block != nullptr) {
    MemBlock* next = block->next;
    manager->free(block);
    block = next;
  }
  manager->free(manager);
  return 0;
}

uint32_t Mgr_GetMemSize(MemMgr* manager, const void* payload) {
  if (manager == nullptr || payload == nullptr) return 0;
  for (const MemBlock* block = manager->first; block != nullptr; block = block->next) {
    if (block->payload == payload) return block->size;
  }
  return 0;
}

void* Mgr_MemSet(MemMgr* manager, void* payload, int32_t value, uint32_t length) {
  if (manager == nullptr || payload == nullptr) return nullptr;
  manager->fill(payload, value, length);
  return payload;
}

MemMgr* Mgr_CreateSystemMemMgr() { return Mgr_CreateMemMgr(QRT_Calloc, QRT_Free, QRT_Memset); }

void QRT_CPR_SetErrorInfo(int32_t code) {
  if (code == 0) {
    g_err_code = 0;
  } else if (g_err_code == 0) {
    g_err_code = code;
  }
}

int32_t QRT_GetErrorInfo(const char** text) {
  if (text != nullptr) *text = "";
  return g_err_code;
}

void* QRT_Calloc(int32_t count, int32_t size) {
  if (count <= 0 || size <= 0) return nullptr;
  return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

void QRT_Free(void* block) { std::free(block); }

void* QRT_Memcpy(void* destination, const void* source, uint32_t length) {
  return Mem_Copy(destination, source, length);
}

void* QRT_Memset(void* destination, int32_t value, uint64_t length) { return Mem_Set(destination, value, length); }

int32_t QRT_Memcmp(const void* a, const void* b, uint32_t length) {
  if (length > INT32_MAX) return Mem_Comp(a, b, INT32_MAX);
  return Mem_Comp(a, b, static_cast<int32_t>(length));
}

char* QRT_Strcpy(char* destination, const char* source) {
  if (destination == nullptr || source == nullptr) return nullptr;
  return Str_Strcpy(destination, std::strlen(source) + 1, source);
}

int32_t QRT_Strcmp(const char* a, const char* b) { return Str_Comp(a, b); }

int32_t QRT_Strncmp(const char* a, const char* b, int32_t n) {
  if (a == nullptr || b == nullptr || n <= 0) return 0;
  return std::strncmp(a, b, static_cast<size_t>(n));
}

int32_t QRT_Strlen(const char* text) { return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)); }

int32_t QRT_Atoi(const char* text) { return Str_Atoi(text); }

uint16_t CPR_LeToUint16(const void* at) {
  const auto* b = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int16_t CPR_LeToInt16(const void* at) { return static_cast<int16_t>(CPR_LeToUint16(at)); }

uint32_t CPR_LeToUint32(const void* at) {
  const auto* b = static_cast<const uint8_t*>(at);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

int32_t CPR_LeToInt32(const void* at) { return static_cast<int32_t>(CPR_LeToUint32(at)); }

int32_t CPR_IsIntentMNVL(int32_t intent) { return intent == 7 || intent == 24 ? 1 : 0; }
