#pragma once

// Text enhancement: where the output is half as wide as the RGB input and a
// pair of input pixels is pure black next to pure white, the pair's output
// pixel loses every drop and the black ink alone gets a medium drop.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct HtController;

int32_t Txe_IsTextEdge07Condition(const _QRT_CPR_HALFTONE_INFO* halftone, const ClrMgr* colours);
int32_t Txe_SetTextEnhance(int32_t* destination, const int32_t* requested, const _QRT_CPR_HALFTONE_INFO* halftone,
                           const ClrMgr* colours);
int32_t Txe_TextEnhance(const HtController* controller, const uint8_t* const* input_buffer, uint8_t** output_buffer,
                        int32_t h_size, int32_t h_offset, int32_t v_size);
// input: three component pointers per line; pixel_offset bytes from one
// pixel to the next.
int32_t Txe_TextEnhanceColor(int32_t value, int32_t pixel_offset, const uint8_t* const* input, uint8_t** output,
                             int32_t width, int32_t start, int32_t lines, int32_t colour_count, int32_t target);
