#pragma once

// The resource manager between the host's resource callbacks and the
// parsers of the halftone resource: it fetches a resource once, decodes it
// when it is a compressed block, keeps the decoded bytes and their size in
// engine memory for the life of the manager, and hands the same bytes out on
// every later request for that resource number.

#include <cstdint>

#include "sdk/halftone/resources/codec/resource_block.h"

struct MemMgr;

using RscGetResourceFunc = void* (*)(void* user, uint32_t* size, uint32_t number, int32_t kind);
using RscFreeResourceFunc = void (*)(void* user, void* data);
using RscCopyMemoryFunc = void* (*)(void* destination, const void* source, uint32_t size);

struct RscResNode {
  RscResNode* next;
  uint32_t number;
  const uint8_t* bytes;
  uint32_t size;  // the decoded length, which every parser is bounded by
};

struct RscResMgr {
  RscResNode* head;
  DecompCommonInfo* state;
  RscGetResourceFunc get_resource;
  RscFreeResourceFunc free_resource;
  void* user;
  RscCopyMemoryFunc copy_memory;
  MemMgr* memory;
};

// Codes.
constexpr int32_t RSC_RESMGR_ERR_NULL = 310003;

RscResMgr* Rsc_CreateResMgr(RscGetResourceFunc get_resource, RscFreeResourceFunc free_resource, void* user,
                            RscCopyMemoryFunc copy_memory, MemMgr* memory);
// The decoded bytes of a resource, valid until the manager is deleted, and
// their count in *size (when given); null when the host has none or it does
// not decode. The cache key is the number alone.
const uint8_t* Rsc_GetResource(RscResMgr* manager, uint32_t number, int32_t kind, uint32_t* size = nullptr);
int32_t Rsc_DeleteResMgr(RscResMgr* manager);
