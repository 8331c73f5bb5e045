#pragma once

// The compressed resource block of the halftone resources and its decoder.
//
// A block is an 8-byte signature, the payload length P (u32, the bytes from
// offset 12 to the end), the decoded length N (u32) and a bit stream: LZ77
// matches over a 16 KiB window, coded with an adaptive canonical Huffman code
// of 392 symbols that both sides rebuild from the same symbol counts. The
// rearranged variant carries a LUT resource whose 8-bit colour table was
// stored channel-planar (it compresses better); the decoder restores the
// node-major order. Everything is little-endian.
//
// Two front ends share the stream logic: the engine side allocates from the
// engine memory manager and serves the resource manager; the calibration
// side keeps one reusable output buffer and serves CTKRPDecompress.

#include <cstdint>

struct MemMgr;

constexpr uint32_t kRscSignatureSize = 8;
constexpr uint32_t kRscBlockHeaderSize = 12;  // signature and P; the payload follows
extern const uint8_t kRscPlainSignature[8];
extern const uint8_t kRscRearrangedSignature[8];

constexpr int32_t kRscSymbolCount = 392;
constexpr int32_t kRscEndSymbol = 256;
constexpr int32_t kRscFirstMatchSymbol = 257;
constexpr uint32_t kRscWindowSize = 16384;
constexpr int32_t kRscLookupBits = 12;
constexpr int32_t kRscRebuildAt = 4096;
constexpr int32_t kRscFirstCounter = 3000;

// Decoded data larger than this is refused before anything is allocated; no
// halftone resource comes near it, and a block can claim up to 4 GiB.
constexpr uint64_t kRscMaxDecodedSize = 256ull << 20;

// Result codes.
constexpr int32_t RSC_DECOMP_ERR_DATA = -200;    // null argument, or the payload did not decode
constexpr int32_t RSC_DECOMP_ERR_LAYOUT = -300;  // rearranged block without a restorable 8-bit colour table
constexpr int32_t RSC_DECOMP_ERR_MEMORY = 310001;
constexpr int32_t RSC_DECOMP_ERR_ARGUMENT = 310002;
constexpr int32_t DECOMP_ERR_ALLOC = 257;
constexpr int32_t DECOMP_ERR_LOCK = 258;
constexpr int32_t DECOMP_ERR_UNLOCK = 259;
constexpr int32_t DECOMP_ERR_FREE = 260;

struct DecompCommonInfo {
  int32_t lookup[1 << kRscLookupBits];
  int32_t code_length[kRscSymbolCount];
  int32_t frequency[kRscSymbolCount];
  int32_t counter;
  uint8_t window[kRscWindowSize];
  uint8_t* output_end;
  uint8_t* output_cursor;
  int32_t sorted[kRscSymbolCount];
  int32_t nodes[kRscSymbolCount - 1][3];
  // Calibration side only.
  void* self_handle;
  void* cache_handle;
  uint8_t* cache;
  uint32_t cache_capacity;
  uint32_t decoded_size;
  uint8_t decoded;
};

// ---- the code both sides build -----------------------------------------------

// Builds the canonical code from the frequencies (which it sorts in place,
// together with `sorted`, and then sets back to 1): length and code of every
// symbol. Lengths are at most 12 bits.
void RscBuildCode(int32_t frequency[kRscSymbolCount], int32_t sorted[kRscSymbolCount],
                  int32_t nodes[kRscSymbolCount - 1][3], int32_t length[kRscSymbolCount],
                  uint32_t code[kRscSymbolCount]);
// The decoder's form: fills the lookup table and the code lengths of the
// state; the rebuild counter becomes 392. 1, or 0 for a null state.
int32_t Rscs_makecode_r(DecompCommonInfo* state);
int32_t makecode_r(DecompCommonInfo* state);

// ---- stream decoding -------------------------------------------------------------

// Decodes a payload (the 4-byte decoded length and the bit stream, P bytes in
// all) into the output: the bytes written, 0 on failure.
uint32_t Rsc_Decompress(const uint8_t* payload, uint32_t length, uint8_t* output, uint32_t capacity,
                        DecompCommonInfo* state);
uint32_t Decompress(const uint8_t* payload, uint32_t length, uint8_t* output, uint32_t capacity,
                    DecompCommonInfo* state);

// ---- block recognition -------------------------------------------------------------

enum class RscBlockKind { uncompressed, plain, rearranged };

// What a stored block is. A block is compressed only when the first seven
// signature bytes match and the eighth is B9 or BA.
RscBlockKind RscClassify(const uint8_t* data, uint64_t size);

struct RscBlockHeader {
  uint32_t payload_length;  // P
  uint32_t decoded_length;  // N
};
// Reads P and N of a compressed block and checks them against the stored
// size: the payload must end inside the stored bytes, and N must be one the
// payload can produce (a 12-bit symbol alphabet emits at most 257 bytes per
// bit) and stay below kRscMaxDecodedSize. False for a block that fails.
bool RscReadBlockHeader(const uint8_t* data, uint64_t size, RscBlockHeader* header);

// ---- the 8-bit colour table of a LUT resource -------------------------------

struct RscColorTable {
  uint64_t offset;    // first table byte
  uint32_t channels;  // c, at least 1
  uint64_t size;      // S = c * grid nodes
};
// Finds the 8-bit colour table of a LUT resource ("TV" data in the fixed
// layout or the tagged layout with a "clut" tag) with every offset, count and
// table checked to end inside the data. False when there is none.
bool RscLocateColorTable(const uint8_t* data, uint64_t size, RscColorTable* table);
// Channel-planar to node-major (restore) and back (arrange), through the
// scratch of table.size bytes.
void RscInterleaveColorTable(uint8_t* data, const RscColorTable& table, uint8_t* scratch);
void RscPlanarizeColorTable(uint8_t* data, const RscColorTable& table, uint8_t* scratch);

// ---- engine-side front end ------------------------------------------------------

int32_t Rsc_DeCompNew(DecompCommonInfo** state, MemMgr* manager);
// Recognises and decodes one stored block of `size` bytes. On success *out
// is the decoded bytes (a block of the memory manager) or `data` itself when
// it is not compressed, and *out_size their count.
int32_t Rsc_DeComp(DecompCommonInfo* state, const uint8_t* data, uint32_t size, const uint8_t** out,
                   uint32_t* out_size, MemMgr* manager);
int32_t Rsc_DeCompDelete(DecompCommonInfo* state, MemMgr* manager);

// ---- calibration-side front end -----------------------------------------------

void* MemAlloc(uint32_t size, int32_t zero);
void* MemLock(void* handle);
int32_t MemUnlock(void* handle);
int32_t MemFree(void* handle);

int32_t DeCompNew(DecompCommonInfo** state);
// As Rsc_DeComp, decoding into the state's cached buffer; the decoded size
// and flag are kept in the state.
int32_t DeComp(DecompCommonInfo* state, const uint8_t* data, uint32_t size, const uint8_t** out);
int32_t DeCompDelete(DecompCommonInfo* state);
