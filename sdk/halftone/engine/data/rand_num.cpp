#include "sdk/halftone/engine/data/rand_num.h"

RandNum* Rdm_CreateRandNum(MemMgr* memory) { return static_cast<RandNum*>(Mgr_AllocMem(memory, sizeof(RandNum))); }

uint32_t Rdm_GetRandNum(RandNum* state, uint32_t seed) {
  if (state == nullptr) return 0;
  const uint32_t a = seed;
  const uint32_t u = a + a / 3 + 1;
  const uint32_t v = a / 3 + a / 9 + 1;
  const uint32_t w0 = u * 0xC02BB292u;
  const uint32_t w1 = u * 0x18372D95u;
  const uint32_t w2 = (a + 1) * 0x3A439ADFu;
  const uint32_t x = (w1 << 1) | (w2 >> 31);
  const uint32_t y = ((v * 0xEC20BAB2u) << 1) | (w0 >> 31);
  state->w[0] = w0;
  state->w[1] = w1;
  state->w[2] = w2;
  state->w[3] = x ^ y;
  return state->w[3];
}
