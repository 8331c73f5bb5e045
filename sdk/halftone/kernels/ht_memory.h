#pragma once

// How the conversion's neighbours take memory from the halftone engine: the
// engine's memory manager hands out zero-filled blocks that live until the
// manager is deleted with the engine instance, so nothing here frees a block.
// The engine passes its Mgr_AllocMem and its manager; tests pass an arena.

#include <cstddef>

struct HtMemory {
  void* manager = nullptr;
  void* (*alloc)(void* manager, std::size_t size) = nullptr;

  void* Alloc(std::size_t size) const { return alloc != nullptr ? alloc(manager, size) : nullptr; }
};
