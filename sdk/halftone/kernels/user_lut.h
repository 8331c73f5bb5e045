#pragma once

// The job's user LUT: 256 entries of ink quantities that a pixel flagged in
// its intent value takes instead of a LUT lookup, built at job start from the
// spot colour table of the job's options.
//
// Spot colour table (outside bytes from the host): byte 0 the channel count
// c (1..32), byte 1 the value size (1 = 8-bit, 2 = 16-bit, 0 read as 1),
// bytes 2-3 the row count (1..256, little-endian), then the rows, c values
// each, 16-bit values little-endian, channels in LUT colour order.
//
// Packing: 8-bit values ceil(c/4) words per entry at bit shifts 0, 16, 8, 24
// (the LUT node layout); 16-bit values ceil(c/2) words per entry, low half
// first. Entries the table does not supply stay zero.

#include <cstddef>
#include <cstdint>

#include "sdk/halftone/resources/engine_services/engine_services.h"

constexpr int32_t kUserLutEntries = 256;

// Words per user-LUT entry (and per LUT node) for c channels of a value size.
constexpr int32_t UserLutEntryWords(int32_t channels, int32_t value_size) {
  return value_size == 2 ? (channels + 1) / 2 : (channels + 3) / 4;
}

// Packs n 8-bit values into ceil(n/4) words (value i at shift 0, 16, 8, 24 for
// i mod 4 = 0..3); returns the word count, 0 for n <= 0.
int32_t Dcl_RearrangeLut(uint32_t* words, const uint32_t* values, int32_t n);
// Packs n 16-bit values into ceil(n/2) words (even i low, odd i high).
int32_t Dcl_RearrangeLut16bit(uint32_t* words, const uint32_t* values, int32_t n);

// Where the job's inks stand, as the user LUT needs it: the LUT colour count
// and the position of ink code 10 in the LUT colour order (-1 when absent).
struct UserLutInks {
  int32_t lut_colour_count = 0;
  int32_t ink10_position = -1;
};

// The packed user LUT (256 entries), or null when the table is null, shorter
// than its header says, has a header outside the ranges above, a channel count
// other than the LUT colour count, a value size other than the job's ink
// element size (the kernels of 8-bit ink read the 8-bit packing and those of
// 16-bit ink the 16-bit one, so a mismatch would print wrong inks or read past
// the table), or when memory runs out. clear_flag 2 clears ink code 10 in
// every row; 4 and 5 clear every ink but that one; other values change nothing.
uint32_t* P2l_CreateTVR2LutUserData(const uint8_t* table, std::size_t table_size, int32_t clear_flag,
                                    const UserLutInks& inks, int32_t ink_element, MemMgr* memory);
