#pragma once

// The encoder of the compressed resource block's bit stream: LZ77 over the
// 16 KiB window with a 30-way hash of 3-byte prefixes and a one-step lazy
// match, coded with the adaptive canonical code the decoder rebuilds.

#include <cstdint>

#include "sdk/halftone/resources/codec/resource_block.h"

struct tag_SCOMP_PARAM {
  uint32_t code[kRscSymbolCount];
  int32_t length[kRscSymbolCount];
  int32_t frequency[kRscSymbolCount];
  int32_t pending;
  int32_t counter;
  uint64_t accumulator;
  // Scratch of the code construction.
  int32_t sorted[kRscSymbolCount];
  int32_t nodes[kRscSymbolCount - 1][3];
};

struct tag_SCOMP_DATA {
  const uint8_t* input_start;
  const uint8_t* input_end;
  const uint8_t* input_cursor;
  uint8_t* output_start;
  uint8_t* output_end;
  uint8_t* output_cursor;
  uint64_t produced;  // counted even once the output is full
};

// Builds the encoder's code from its frequencies (Part of the shared
// construction); the counter becomes 392.
void makecode(tag_SCOMP_PARAM* param);
// Writes one symbol and counts it, rebuilding the code every 3704 symbols.
void huf(tag_SCOMP_PARAM* param, tag_SCOMP_DATA* data, int32_t symbol);

// Encodes the input into the payload form (u32 length, then the stream):
// the bytes produced, or the input length when it gives up. A result not
// below the input length means the input does not shrink.
uint64_t Compress(const uint8_t* data, uint64_t length, uint8_t* out, int32_t capacity);
