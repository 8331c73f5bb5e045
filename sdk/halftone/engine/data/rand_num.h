#pragma once

// The dither randomiser: a four-word state re-seeded from a line position,
// yielding one 32-bit value per seeding. The value depends on the seed alone,
// so a band gives the same dots whatever was seeded before it.

#include <cstdint>

#include "sdk/halftone/resources/engine_services/engine_services.h"

struct RandNum {
  uint32_t w[4];
};

// A zeroed state from the memory manager, or none.
RandNum* Rdm_CreateRandNum(MemMgr* memory);
// Re-seeds the state with the seed and returns its last word; 0 without a
// state.
uint32_t Rdm_GetRandNum(RandNum* state, uint32_t seed);
