#pragma once

// The synthetic halftone resource the generator writes: the blocks of a few
// print modes (index, LUTs and the LUT area-change table, dot-size, rate,
// dither, dither-offset and configuration resources, with area-change forms
// of each kind) stored by resource number in the TDFF group the halftone
// library reads, and an added-media resource that replaces some of them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sdk/resgen/halftone_blocks.h"
#include "sdk/resgen/resource_set.h"

namespace dtf::sdk_resgen {

constexpr int32_t kHalftoneBlockGroup = 0x40000015;
constexpr int32_t kReductionTableGroup = 0x40000021;
constexpr int32_t kAddedMediaId = 100000001;

// Resource numbers of the synthetic set.
enum HalftoneBlock : int32_t {
  kIndexBlock = 0,
  kLut8 = 100,
  kLut16 = 101,
  kLutChange = 110,
  kLutMnvl = 120,
  kSmlColour = 200,
  kSmlMono = 201,
  kSmlChange = 210,
  kRate = 300,
  kRateChange = 310,
  kDither16 = 400,
  kDither12 = 401,
  kDitherBlock = 402,
  kDitherSwitch = 410,
  kDitherChange = 420,
  kDitherOffset = 500,
  kDitherOffsetChange = 510,
  kConfiguration = 991,
};

// Print-mode keys of the synthetic index rows: colour flag, media, document
// type, sub type, halftone, H and V resolution, output bits.
struct SyntheticPrintMode {
  std::string name;
  std::array<int32_t, 8> keys;
};
std::vector<SyntheticPrintMode> synthetic_print_modes();

// Turns a block into what is stored; the generator passes the SDK's resource
// compressor, which leaves blocks that do not shrink (or cannot be
// compressed) as they are.
using BlockCompressor = std::function<Bytes(const Bytes&)>;

// The blocks by resource number, uncompressed.
std::map<int32_t, Bytes> synthetic_halftone_blocks();
// The synthetic 8-bit LUT resource and its pieces, for tests that vary it.
Bytes synthetic_lut8(uint8_t grid = 5);
std::vector<int32_t> synthetic_rebuild_grid(int32_t points, bool sixteen_bit);

// A print mode for screening tests and benchmarks of the engine: the
// synthetic blocks with a 256-grade dot-size resource (resource 200) whose
// three drops of each of the inks 1, 2, 3, 0 fire at screening_rate(g) per
// 4080 each at grade g, weights 10, 20, 40, no second dot-size resource, and
// the separation LUT (resource 100) with a LUT gamma of 100, and a 64 x 64
// dither matrix (resource 400) that holds every threshold 0..4095 once, so that over one tile each drop level fires at exactly its
// rate. Its index rows: the keys of synthetic print mode 0 for 2-bit
// output, and for 1-bit output with a one-drop dot-size resource
// (kScreeningSmlOneDrop) whose drop fires at screening_rate(g) as well.
constexpr int32_t kScreeningTile = 64;
constexpr int32_t kScreeningSmlOneDrop = 202;
uint32_t screening_rate(int32_t grade);
std::vector<uint16_t> screening_thresholds();
std::map<int32_t, Bytes> screening_print_mode_blocks();

// A halftone resource file: the blocks under their numbers in the block
// group (and any other groups given).
Bytes encode_halftone_resource(const std::map<int32_t, std::map<int32_t, Bytes>>& groups);

std::string halftone_resource_name();
std::string added_media_resource_name();

// The halftone resource files, their blocks passed through the compressor.
std::vector<GeneratedFile> synthetic_halftone_resource_set(const BlockCompressor& compress);

}  // namespace dtf::sdk_resgen
