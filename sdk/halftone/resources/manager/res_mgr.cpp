#include "sdk/halftone/resources/manager/res_mgr.h"

#include "sdk/halftone/resources/engine_services/engine_services.h"

RscResMgr* Rsc_CreateResMgr(RscGetResourceFunc get_resource, RscFreeResourceFunc free_resource, void* user,
                            RscCopyMemoryFunc copy_memory, MemMgr* memory) {
  if (get_resource == nullptr || free_resource == nullptr || copy_memory == nullptr || memory == nullptr) {
    return nullptr;
  }
  auto* manager = static_cast<RscResMgr*>(Mgr_AllocMem(memory, sizeof(RscResMgr)));
  if (manager == nullptr) return nullptr;
  manager->head = nullptr;
  if (Rsc_DeCompNew(&manager->state, memory) != 0) return nullptr;
  manager->get_resource = get_resource;
  manager->free_resource = free_resource;
  manager->user = user;
  manager->copy_memory = copy_memory;
  manager->memory = memory;
  return manager;
}

const uint8_t* Rsc_GetResource(RscResMgr* manager, uint32_t number, int32_t kind, uint32_t* size) {
  if (manager == nullptr) return nullptr;
  for (const RscResNode* node = manager->head; node != nullptr; node = node->next) {
    if (node->number != number) continue;
    if (node->bytes == nullptr) break;
    if (size != nullptr) *size = node->size;
    return node->bytes;
  }
  uint32_t stored = 0;
  auto* fetched = static_cast<uint8_t*>(manager->get_resource(manager->user, &stored, number, kind));
  if (fetched == nullptr) return nullptr;
  const uint8_t* decoded = nullptr;
  uint32_t decoded_size = 0;
  if (Rsc_DeComp(manager->state, fetched, stored, &decoded, &decoded_size, manager->memory) != 0) {
    manager->free_resource(manager->user, fetched);
    return nullptr;
  }
  if (decoded == fetched) {
    // The host's bytes go back to it at once; a copy lives in engine memory,
    // with zero bytes after it as after a decoded block.
    if (static_cast<uint64_t>(stored) + 24 > kRscMaxDecodedSize) {
      manager->free_resource(manager->user, fetched);
      return nullptr;
    }
    auto* copy = static_cast<uint8_t*>(Mgr_AllocMem(manager->memory, stored + 24));
    if (copy == nullptr) {
      manager->free_resource(manager->user, fetched);
      return nullptr;
    }
    if (stored > 0) manager->copy_memory(copy, fetched, stored);
    decoded = copy;
    decoded_size = stored;
  }
  manager->free_resource(manager->user, fetched);
  auto* node = static_cast<RscResNode*>(Mgr_AllocMem(manager->memory, sizeof(RscResNode)));
  if (node == nullptr) return nullptr;
  node->next = manager->head;
  node->number = number;
  node->bytes = decoded;
  node->size = decoded_size;
  manager->head = node;
  if (size != nullptr) *size = decoded_size;
  return decoded;
}

int32_t Rsc_DeleteResMgr(RscResMgr* manager) {
  if (manager == nullptr) return RSC_RESMGR_ERR_NULL;
  if (const int32_t result = Rsc_DeCompDelete(manager->state, manager->memory); result != 0) return result;
  RscResNode* node = manager->head;
  while (node != nullptr) {
    RscResNode* next = node->next;
    if (const int32_t result = Mgr_FreeMem(manager->memory, const_cast<uint8_t*>(node->bytes)); result != 0) {
      return result;
    }
    if (const int32_t result = Mgr_FreeMem(manager->memory, node); result != 0) return result;
    node = next;
  }
  return Mgr_FreeMem(manager->memory, manager);
}
