#pragma once

// Test support of the colour-conversion kernels: a memory manager whose
// blocks sit between guard zones, random rebuilt LUTs (3-D and 4-D), random
// bands of input with their intents, and a harness that runs one kernel on one
// band the way the 3-D and 4-D conversions call it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/lut_record.h"
#include "sdk/halftone/kernels/wprint_param.h"

namespace kt {

// An engine memory manager for the tests whose blocks (header and payload)
// each lie between two guard zones. The manager's callbacks know no owner,
// so the zones of every live block of the process are checked; each test
// runs in its own process.
class GuardedArena {
 public:
  GuardedArena();
  ~GuardedArena();
  GuardedArena(const GuardedArena&) = delete;
  GuardedArena& operator=(const GuardedArena&) = delete;

  MemMgr* Manager() { return manager_; }
  // Every guard zone of every live block, and of every block freed so far.
  bool GuardsIntact() const;
  // Blocks handed out since the arena was made.
  std::size_t BlockCount() const;
  // Fail every allocation from the n-th on (0: the next).
  void FailFrom(std::size_t n);

 private:
  MemMgr* manager_;
  std::size_t first_allocation_;
};

// Grid points per axis of a LUT of 3 or 4 dimensions.
constexpr int GridOf(int dims) { return dims == 3 ? 64 : 32; }

// A rebuilt LUT for areas 0 and 1 of a conversion, with its storage.
class LutPair {
 public:
  // Random nodes for n inks of the precision, a random non-decreasing
  // pre-table from 0 to the top node, double-gamma tables from random values,
  // and the given pattern-dither upper values for channels 0 and 2.
  LutPair(std::mt19937& rng, int ink_bits, int inks, bool two_areas, int dims = 3);
  // The same for the precision, ink count and dimension of a kernel.
  LutPair(std::mt19937& rng, const htk::KernelInfo& k, bool two_areas)
      : LutPair(rng, k.ink_bits, k.inks, two_areas, k.dims) {}
  // Nodes that hold a linear function of the grid indices (channel c:
  // a_c x i0 + b_c x i1 + c_c x i2 (+ e_c x i3) + d_c, kept within the ink
  // range) and a pre-table that spreads input levels evenly over the grid.
  static LutPair Linear(int ink_bits, int inks, uint32_t salt, int dims = 3);
  // Nodes from a function of (area, i0, i1, i2, channel) and the pre-table
  // from a function of the input level.
  using NodeFn = std::function<uint32_t(int area, int i0, int i1, int i2, int channel)>;
  using PreFn = std::function<int32_t(int level)>;
  static LutPair Custom(int ink_bits, int inks, const NodeFn& node, const PreFn& pre);
  // The same over four axes: nodes from (area, grid indices, channel).
  using NodeFn4 = std::function<uint32_t(int area, const std::array<int, 4>& g, int channel)>;
  static LutPair Custom4D(int ink_bits, int inks, const NodeFn4& node, const PreFn& pre);

  const RebuiltLut* const* Areas() const { return areas_.data(); }
  RebuiltLut& Lut(int area) { return *luts_[area]; }
  void SetUpperValues(uint32_t area0_ch0, uint32_t area0_ch2, uint32_t area1_ch0, uint32_t area1_ch2);
  void SetDoubleGamma(int area, int32_t gamma0, int32_t gamma255);
  int ink_bits() const { return ink_bits_; }
  int inks() const { return inks_; }
  int dims() const { return dims_; }

 private:
  LutPair(int ink_bits, int inks, int dims) : ink_bits_(ink_bits), inks_(inks), dims_(dims) {}
  void Link(bool two_areas);
  void FillNodes(const std::function<void(std::size_t index, const std::array<int, 4>& g, int area,
                                          std::vector<uint32_t>& values)>& node_values,
                 const PreFn& pre);
  int ink_bits_;
  int inks_;
  int dims_;
  std::vector<uint32_t> entries_[2];
  std::unique_ptr<RebuiltLut> luts_[2];
  std::array<const RebuiltLut*, kLutAreaCount> areas_{};
};

// The raw samples of one pixel on up to four axes (a 3-D band leaves the
// fourth at 0).
using Samples = std::array<uint32_t, 4>;

// One band of three- or four-channel input: per line and pixel the raw
// samples (8 or 16 bits) and the intent value, as bytes laid out the way the
// conversion hands them over (planar for a pixel offset of 1, interleaved
// otherwise, which needs a pixel offset of at least the channel count).
struct Band {
  int axes = 3;
  int sample_size = 1;
  int intent_size = 1;  // bytes per intent value
  int pixel_offset = 1;
  int intent_step = 0;  // 0: no intent plane
  int width = 0;        // pixels per line
  bool same_lines = false;
  std::vector<Samples> raw[2];
  std::vector<uint32_t> intent[2];

  // The bytes the kernel reads, built by Layout().
  std::vector<uint8_t> plane_bytes[2][4];
  std::vector<uint8_t> intent_bytes[2];
  std::array<const uint8_t*, 8> planes{};
  std::array<const uint8_t*, 2> intents{};
  uint16_t zero_intent = 0;
  void Layout();
};

struct BandShape {
  int axes = 3;
  int intent_size = 0;  // 0: the sample size
  int sample_size = 1;
  int pixel_offset = 1;
  int intent_step = 0;
  int width = 16;
  bool same_lines = false;
  bool user_bits = false;  // intents may carry the user-LUT bit
};
// Runs of flat colour, of small noise and of jumps, near the ends of the
// range too; line 1 close to line 0 or on its own; intents in runs.
Band RandomBand(std::mt19937& rng, const BandShape& shape);
// The default shape of a band for a kernel: its channel count and the intent
// size it reads (one byte at 4-D 8-bit ink).
BandShape ShapeFor(const htk::KernelInfo& k);

// A band from explicit pixels (raw samples and intents of both lines).
Band ExplicitBand(int sample_size, const std::vector<std::array<uint32_t, 3>>& line0,
                  const std::vector<std::array<uint32_t, 3>>& line1, const std::vector<uint32_t>& intents0,
                  const std::vector<uint32_t>& intents1);
// A four-channel band from explicit pixels; intents are `intent_size` bytes.
Band ExplicitBand4(int sample_size, int intent_size, const std::vector<Samples>& line0,
                   const std::vector<Samples>& line1, const std::vector<uint32_t>& intents0,
                   const std::vector<uint32_t>& intents1);

// Random white-print settings within what the settings setters accept.
ColorCvtWPrintParam RandomWhitePrint(std::mt19937& rng, int inks, std::vector<uint32_t>& curves);
// A random user LUT (every entry filled) in the packing of the precision.
std::vector<uint32_t> RandomUserLut(std::mt19937& rng, int ink_bits, int inks);

// The intermediate buffers of one call, in a guarded arena, every element
// preset to a marker so that untouched elements can be told apart.
class Buffers {
 public:
  Buffers(int inks, int width, int ink_bits, bool intents, int32_t reduction_method, int32_t normalize,
          int32_t clear_pos = -1);
  IntermediateData* data() { return data_; }
  uint32_t Ink(int ink, int slot, int column) const;
  uint32_t Intent(int slot, int column) const;
  bool HasIntents() const { return data_->intent_buffer != nullptr; }
  int LinePixels() const { return data_->line_pixels; }
  uint32_t Marker() const { return marker_; }
  bool GuardsIntact() const { return arena_.GuardsIntact(); }
  // Every element of every line outside [first, end) still holds the marker,
  // and the whole of slot 1 when the call had one line (slot 1 is then slot
  // 0 for every writer); the first offender as text.
  std::string UntouchedOutside(int64_t first, int64_t end, bool slot1_written) const;

 private:
  GuardedArena arena_;
  IntermediateData* data_ = nullptr;
  uint32_t marker_ = 0;
};

// The call of one kernel on one band, as the conversions make it.
struct Call {
  const htk::KernelInfo* kernel = nullptr;
  uint32_t seed = 0;
  int32_t scale = 1;
  int32_t start = 0;
  int32_t end = 0;
  const void* variant_data = nullptr;
};
// What a kernel receives as its variant data: the white-print settings, the
// user LUT, or nothing.
const void* VariantData(const htk::KernelInfo& k, const ColorCvtWPrintParam* white, const uint32_t* user);
// Sets the vertical-expansion flag from the band and calls the kernel with a
// private copy of the line pointers.
void Invoke(const Call& call, const LutPair& luts, Band& band, Buffers& buffers);

std::string KernelLabel(const htk::KernelInfo& k);

}  // namespace kt
