#include "sdk/halftone/kernels/tests/kernel_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "sdk/halftone/kernels/lut_double_gamma.h"

namespace kt {

namespace {

constexpr std::size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xC5;

struct GuardRegistry {
  std::map<uint8_t*, std::size_t> live;  // block start (after the front zone) -> size
  std::size_t allocations = 0;
  std::size_t fail_from = SIZE_MAX;
  bool broken = false;
};

GuardRegistry& Registry() {
  static GuardRegistry registry;
  return registry;
}

bool ZonesIntact(const uint8_t* block, std::size_t size) {
  for (std::size_t i = 0; i < kGuard; ++i) {
    if (block[i - kGuard] != kGuardByte || block[size + i] != kGuardByte) return false;
  }
  return true;
}

void* GuardedAllocate(int32_t count, int32_t size) {
  GuardRegistry& r = Registry();
  if (r.allocations++ >= r.fail_from || count < 0 || size < 0) return nullptr;
  const std::size_t bytes = std::size_t(count) * std::size_t(size);
  auto* raw = new uint8_t[bytes + 2 * kGuard];
  std::memset(raw, kGuardByte, kGuard);
  std::memset(raw + kGuard, 0, bytes);
  std::memset(raw + kGuard + bytes, kGuardByte, kGuard);
  r.live[raw + kGuard] = bytes;
  return raw + kGuard;
}

void GuardedFree(void* block) {
  GuardRegistry& r = Registry();
  auto* start = static_cast<uint8_t*>(block);
  const auto it = r.live.find(start);
  if (it == r.live.end()) return;
  if (!ZonesIntact(start, it->second)) r.broken = true;
  r.live.erase(it);
  delete[] (start - kGuard);
}

void* GuardedFill(void* destination, int32_t value, uint64_t length) {
  return std::memset(destination, value, length);
}

}  // namespace

GuardedArena::GuardedArena()
    : manager_(Mgr_CreateMemMgr(&GuardedAllocate, &GuardedFree, &GuardedFill)),
      first_allocation_(Registry().allocations) {
  if (manager_ == nullptr) throw std::runtime_error("no test memory manager");
}

GuardedArena::~GuardedArena() {
  Mgr_DeleteMemMgr(manager_);
  Registry().fail_from = SIZE_MAX;
}

bool GuardedArena::GuardsIntact() const {
  const GuardRegistry& r = Registry();
  if (r.broken) return false;
  for (const auto& [start, size] : r.live) {
    if (!ZonesIntact(start, size)) return false;
  }
  return true;
}

std::size_t GuardedArena::BlockCount() const { return Registry().allocations - first_allocation_; }

void GuardedArena::FailFrom(std::size_t n) { Registry().fail_from = Registry().allocations + n; }

namespace {

int Frac(int ink_bits) { return ink_bits == 8 ? 8 : 16; }
int Words(int ink_bits, int inks) { return ink_bits == 8 ? (inks + 3) / 4 : (inks + 1) / 2; }

void PackNode(uint32_t* node, int ink_bits, const std::vector<uint32_t>& values) {
  static constexpr int kShift8[4] = {0, 16, 8, 24};
  const int inks = static_cast<int>(values.size());
  for (int w = 0; w < Words(ink_bits, inks); ++w) node[w] = 0;
  for (int c = 0; c < inks; ++c) {
    if (ink_bits == 8) {
      node[c / 4] |= values[c] << kShift8[c % 4];
    } else {
      node[c / 2] |= values[c] << (16 * (c % 2));
    }
  }
}

std::size_t NodeCount(int dims) {
  std::size_t count = 1;
  for (int k = 0; k < dims; ++k) count *= GridOf(dims);
  return count;
}

// Random nodes cost more than the rest of a test together, so every random
// LUT reads one pool of random words per area and dimension, wide enough for
// the widest node (8 words): a node of any width lies inside it. The words of
// a node that hold no channel are random too, and must not reach the output.
std::array<std::vector<uint32_t>, 2> MakePools(int dims) {
  std::array<std::vector<uint32_t>, 2> p;
  uint64_t state = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(dims);
  for (auto& pool : p) {
    pool.resize(NodeCount(dims) * 8);
    for (uint32_t& w : pool) {
      state += 0x9E3779B97F4A7C15ull;  // splitmix64
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      w = static_cast<uint32_t>(z ^ (z >> 31));
    }
  }
  return p;
}

const std::vector<uint32_t>& RandomPool(int area, int dims) {
  if (dims == 3) {
    static const std::array<std::vector<uint32_t>, 2> pools3 = MakePools(3);
    return pools3[area];
  }
  static const std::array<std::vector<uint32_t>, 2> pools4 = MakePools(4);
  return pools4[area];
}

}  // namespace

LutPair::LutPair(std::mt19937& rng, int ink_bits, int inks, bool two_areas, int dims)
    : LutPair(ink_bits, inks, dims) {
  for (int area = 0; area < 2; ++area) {
    luts_[area] = std::make_unique<RebuiltLut>();
    RebuiltLut& lut = *luts_[area];
    std::memset(&lut, 0, sizeof lut);
    lut.grid_count = GridOf(dims);
    // A random non-decreasing walk from 0 to the top node, with flat steps.
    const int32_t top_pos = (GridOf(dims) - 1) << Frac(ink_bits);
    std::vector<int32_t> steps(254);
    for (int32_t& s : steps) s = static_cast<int32_t>(rng() % 1000);
    std::sort(steps.begin(), steps.end());
    lut.pre_table[0] = 0;
    for (int i = 1; i < 255; ++i) lut.pre_table[i] = static_cast<int32_t>(int64_t{steps[i - 1]} * top_pos / 999);
    lut.pre_table[255] = top_pos;
    const int32_t g0 = 60 + static_cast<int32_t>(rng() % 140);
    const int32_t g255 = 100 + static_cast<int32_t>(rng() % 60);
    Dcl_CreateDoubleGammaTables(lut.decode, lut.encode, g0, g255);
  }
  Link(two_areas);
}

void LutPair::FillNodes(const std::function<void(std::size_t index, const std::array<int, 4>& g, int area,
                                                 std::vector<uint32_t>& values)>& node_values,
                        const PreFn& pre) {
  const int words = Words(ink_bits_, inks_);
  const int grid = GridOf(dims_);
  const std::size_t nodes = NodeCount(dims_);
  for (int area = 0; area < 2; ++area) {
    entries_[area].resize(nodes * words);
    std::vector<uint32_t> values(inks_);
    for (std::size_t index = 0; index < nodes; ++index) {
      // Axis 0 is the slowest: the last axis is the index's lowest digit.
      std::array<int, 4> g{};
      std::size_t rest = index;
      for (int k = dims_ - 1; k >= 0; --k) {
        g[k] = static_cast<int>(rest % grid);
        rest /= grid;
      }
      node_values(index, g, area, values);
      PackNode(&entries_[area][index * words], ink_bits_, values);
    }
    luts_[area] = std::make_unique<RebuiltLut>();
    RebuiltLut& lut = *luts_[area];
    std::memset(&lut, 0, sizeof lut);
    lut.grid_count = grid;
    for (int v = 0; v < 256; ++v) lut.pre_table[v] = pre(v);
    Dcl_CreateDoubleGammaTables(lut.decode, lut.encode, 100, 100);
  }
  Link(true);
}

LutPair LutPair::Custom(int ink_bits, int inks, const NodeFn& node, const PreFn& pre) {
  LutPair pair(ink_bits, inks, 3);
  pair.FillNodes(
      [&](std::size_t, const std::array<int, 4>& g, int area, std::vector<uint32_t>& values) {
        for (int c = 0; c < inks; ++c) values[c] = node(area, g[0], g[1], g[2], c);
      },
      pre);
  return pair;
}

LutPair LutPair::Custom4D(int ink_bits, int inks, const NodeFn4& node, const PreFn& pre) {
  LutPair pair(ink_bits, inks, 4);
  pair.FillNodes(
      [&](std::size_t, const std::array<int, 4>& g, int area, std::vector<uint32_t>& values) {
        for (int c = 0; c < inks; ++c) values[c] = node(area, g, c);
      },
      pre);
  return pair;
}

LutPair LutPair::Linear(int ink_bits, int inks, uint32_t salt, int dims) {
  const uint32_t top = ink_bits == 8 ? 0xFF : 0xFFFF;
  const int frac = Frac(ink_bits);
  const int32_t top_pos = (GridOf(dims) - 1) << frac;
  LutPair pair(ink_bits, inks, dims);
  pair.FillNodes(
      [&](std::size_t, const std::array<int, 4>& g, int, std::vector<uint32_t>& values) {
        for (int c = 0; c < inks; ++c) {
          // Weights of 0 or 1 per axis keep the values in range: at most
          // 3 x 63 + 15 = 204 (3-D) or 4 x 31 + 15 = 139 (4-D) at 8 bits.
          const uint32_t w[4] = {(salt + c) % 2, (salt + c / 2) % 2, ((salt + c) / 3) % 2, ((salt + c) / 2) % 2};
          uint32_t v = static_cast<uint32_t>(c);
          for (int k = 0; k < dims; ++k) v += w[k] * static_cast<uint32_t>(g[k]);
          if (ink_bits == 16) v *= 257;
          values[c] = std::min(v, top);
        }
      },
      [&](int v) { return static_cast<int32_t>(int64_t{v} * top_pos / 255); });
  pair.Link(false);
  return pair;
}

void LutPair::Link(bool two_areas) {
  for (int area = 0; area < 2; ++area) {
    luts_[area]->entries = entries_[area].empty() ? RandomPool(area, dims_).data() : entries_[area].data();
  }
  areas_.fill(luts_[0].get());
  if (two_areas) areas_[1] = luts_[1].get();
}

void LutPair::SetUpperValues(uint32_t area0_ch0, uint32_t area0_ch2, uint32_t area1_ch0, uint32_t area1_ch2) {
  luts_[0]->pattern_dither_upper_value[0] = area0_ch0;
  luts_[0]->pattern_dither_upper_value[2] = area0_ch2;
  luts_[1]->pattern_dither_upper_value[0] = area1_ch0;
  luts_[1]->pattern_dither_upper_value[2] = area1_ch2;
}

void LutPair::SetDoubleGamma(int area, int32_t gamma0, int32_t gamma255) {
  Dcl_CreateDoubleGammaTables(luts_[area]->decode, luts_[area]->encode, gamma0, gamma255);
}

void Band::Layout() {
  // Every buffer holds exactly the samples of the band, so that a read past
  // the band's last pixel leaves its allocation.
  const int interleaved = pixel_offset > 1;
  if (interleaved && pixel_offset < axes) throw std::invalid_argument("interleaved planes would overlap");
  for (int line = 0; line < 2; ++line) {
    const std::size_t samples =
        width == 0 ? 0 : interleaved ? std::size_t(width - 1) * pixel_offset + axes : std::size_t(width);
    for (int k = 0; k < axes; ++k) {
      std::vector<uint8_t>& bytes = plane_bytes[line][interleaved ? 0 : k];
      bytes.resize(samples * sample_size);
    }
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < axes; ++k) {
        std::vector<uint8_t>& bytes = plane_bytes[line][interleaved ? 0 : k];
        const std::size_t at = (std::size_t(x) * pixel_offset + (interleaved ? k : 0)) * sample_size;
        const uint32_t v = raw[line][x][k];
        bytes[at] = static_cast<uint8_t>(v);
        if (sample_size == 2) bytes[at + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    for (int k = 0; k < axes; ++k) {
      planes[line * axes + k] = plane_bytes[line][interleaved ? 0 : k].data() + (interleaved ? k * sample_size : 0);
    }
    if (intent_step != 0) {
      std::vector<uint8_t>& bytes = intent_bytes[line];
      bytes.assign(width == 0 ? 0 : (std::size_t(width - 1) * intent_step + 1) * intent_size, 0xEE);
      for (int x = 0; x < width; ++x) {
        const std::size_t at = std::size_t(x) * intent_step * intent_size;
        bytes[at] = static_cast<uint8_t>(intent[line][x]);
        if (intent_size == 2) bytes[at + 1] = static_cast<uint8_t>(intent[line][x] >> 8);
      }
      intents[line] = bytes.data();
    } else {
      intents[line] = reinterpret_cast<const uint8_t*>(&zero_intent);
    }
  }
  if (same_lines) {
    for (int k = 0; k < axes; ++k) planes[axes + k] = planes[k];
    intents[1] = intents[0];
  }
}

BandShape ShapeFor(const htk::KernelInfo& k) {
  BandShape shape;
  shape.axes = k.dims;
  shape.intent_size = 0;
  return shape;
}

Band RandomBand(std::mt19937& rng, const BandShape& shape) {
  Band band;
  band.axes = shape.axes;
  band.sample_size = shape.sample_size;
  band.intent_size = shape.intent_size == 0 ? shape.sample_size : shape.intent_size;
  band.pixel_offset = shape.pixel_offset;
  band.intent_step = shape.intent_step;
  band.width = shape.width;
  band.same_lines = shape.same_lines;
  const uint32_t top = shape.sample_size == 1 ? 0xFF : 0xFFFF;
  const uint32_t step = shape.sample_size == 1 ? 1 : 256;
  auto clamp = [&](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, top)); };
  auto any = [&]() -> uint32_t {
    switch (rng() % 6) {
      case 0: return 0;
      case 1: return top - rng() % (3 * step);
      default: return rng() & top;
    }
  };
  const int axes = shape.axes;
  // A colour on the band's axes; the fourth sample of a 3-D band stays 0. A
  // 4-D band also gets colourless runs (all four samples 0, the white that
  // under white clears) and colours a step away from them.
  auto colour_of = [&]() {
    Samples c{};
    for (int k = 0; k < axes; ++k) c[k] = any();
    if (axes == 4 && rng() % 4 == 0) {
      c = {};
      if (rng() % 2 == 0) c[rng() % 4] = rng() % (2 * step);
    }
    return c;
  };
  auto noisy = [&](Samples px, int64_t spread) {
    for (int k = 0; k < axes; ++k) {
      px[k] = clamp(int64_t{px[k]} + (int64_t(rng() % (2 * spread + 1)) - spread) * step + int64_t(rng() % step));
    }
    return px;
  };
  for (int line = 0; line < 2; ++line) band.raw[line].resize(shape.width);
  Samples colour = colour_of();
  int x = 0;
  while (x < shape.width) {
    const int run = 1 + static_cast<int>(rng() % 7);
    const int kind = static_cast<int>(rng() % 4);
    if (kind != 0) colour = colour_of();
    for (int i = 0; i < run && x < shape.width; ++i, ++x) {
      Samples px = colour;
      if (kind == 1) {  // small noise, around the likeness and smoothing limits
        px = noisy(px, 30);
      } else if (kind == 2) {
        px = colour_of();
      }
      band.raw[0][x] = px;
      Samples below = px;
      const uint32_t relation = rng() % 4;
      if (relation == 1) {
        for (int k = 0; k < axes; ++k) below[k] = clamp(int64_t{below[k]} + (int64_t(rng() % 53) - 26) * step);
      } else if (relation == 2) {
        below = colour_of();
      }
      band.raw[1][x] = below;
    }
  }
  static constexpr uint32_t kIntents[] = {0, 1, 2, 3, 5, 9, 0x41, 0x10, 0x15};
  static constexpr uint32_t kUserIntents[] = {4, 5, 0x84, 0x0104};
  for (int line = 0; line < 2; ++line) {
    band.intent[line].resize(shape.width);
    uint32_t value = 0;
    for (int i = 0; i < shape.width; ++i) {
      if (rng() % 3 == 0) {
        value = shape.user_bits && rng() % 3 == 0 ? kUserIntents[rng() % 4] : kIntents[rng() % 9];
        if (band.intent_size == 1) value &= 0xFF;
      }
      band.intent[line][i] = shape.intent_step == 0 ? 0 : value;
    }
  }
  if (shape.same_lines) {
    band.raw[1] = band.raw[0];
    band.intent[1] = band.intent[0];
  }
  band.Layout();
  return band;
}

Band ExplicitBand(int sample_size, const std::vector<std::array<uint32_t, 3>>& line0,
                  const std::vector<std::array<uint32_t, 3>>& line1, const std::vector<uint32_t>& intents0,
                  const std::vector<uint32_t>& intents1) {
  auto widen = [](const std::vector<std::array<uint32_t, 3>>& line) {
    std::vector<Samples> out;
    for (const auto& p : line) out.push_back({p[0], p[1], p[2], 0});
    return out;
  };
  Band band = ExplicitBand4(sample_size, sample_size, widen(line0), widen(line1), intents0, intents1);
  band.axes = 3;
  band.Layout();
  return band;
}

Band ExplicitBand4(int sample_size, int intent_size, const std::vector<Samples>& line0,
                   const std::vector<Samples>& line1, const std::vector<uint32_t>& intents0,
                   const std::vector<uint32_t>& intents1) {
  Band band;
  band.axes = 4;
  band.sample_size = sample_size;
  band.intent_size = intent_size;
  band.pixel_offset = 1;
  band.intent_step = intents0.empty() ? 0 : 1;
  band.width = static_cast<int>(line0.size());
  band.same_lines = line1.empty();
  band.raw[0] = line0;
  band.raw[1] = line1.empty() ? line0 : line1;
  band.intent[0] = intents0.empty() ? std::vector<uint32_t>(line0.size(), 0) : intents0;
  band.intent[1] = intents1.empty() ? band.intent[0] : intents1;
  band.Layout();
  return band;
}

ColorCvtWPrintParam RandomWhitePrint(std::mt19937& rng, int inks, std::vector<uint32_t>& curves) {
  ColorCvtWPrintParam p;
  std::memset(&p, 0, sizeof p);
  p.w_output_type = static_cast<int32_t>(rng() % 3);
  p.set_flags = rng() % 4;
  p.white_idx = static_cast<int32_t>(rng() % inks);
  for (int c = 0; c < 32; ++c) {
    p.reduction_rate[c] = rng() % 0x8001;
    p.reduction_w_min[c] = (rng() % 0xFF001) * 256;
  }
  p.reduction_rate[p.white_idx] = 0;
  p.reduction_w_min[p.white_idx] = 0;
  const uint32_t a = rng() % 0xFF001;
  const uint32_t b = rng() % 0xFF001;
  p.w_max = std::max(a, b) * 256;
  p.w_min = std::min(a, b) * 256;
  p.rate = rng() % 17;
  p.w_max_rated = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p.w_max} * p.rate, 0xFF00000));
  p.w_min_rated = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p.w_min} * p.rate, 0xFF00000));
  for (int i = 0; i < 3; ++i) p.range_color[i] = rng() % 256;
  p.range_color_max = std::max({p.range_color[0], p.range_color[1], p.range_color[2]});
  curves.resize(512);
  for (uint32_t& f : curves) f = rng() % 6000;  // factors above 1.0 too
  p.reduction_color_curve = curves.data();
  p.reduction_white_curve = curves.data() + 256;
  return p;
}

std::vector<uint32_t> RandomUserLut(std::mt19937& rng, int ink_bits, int inks) {
  std::vector<uint32_t> lut(std::size_t{256} * Words(ink_bits, inks));
  std::vector<uint32_t> values(inks);
  for (int e = 0; e < 256; ++e) {
    for (int c = 0; c < inks; ++c) values[c] = rng() & (ink_bits == 8 ? 0xFF : 0xFFFF);
    PackNode(&lut[std::size_t(e) * Words(ink_bits, inks)], ink_bits, values);
  }
  return lut;
}

Buffers::Buffers(int inks, int width, int ink_bits, bool intents, int32_t reduction_method, int32_t normalize,
                 int32_t clear_pos) {
  const int element = ink_bits == 8 ? 1 : 2;
  data_ = Int_CreateIntermediateData(inks, width, element, intents ? 1 : 0, nullptr, clear_pos, normalize,
                                     arena_.Manager());
  if (data_ == nullptr) throw std::runtime_error("intermediate data not created");
  Int_SetReductionMethod(data_, reduction_method);
  marker_ = element == 1 ? 0xA7 : 0xA7B3;
  const std::size_t slots = 2 * (std::size_t(inks) + (intents ? 1 : 0));
  const std::size_t elements = slots * data_->line_pixels;
  for (std::size_t i = 0; i < elements; ++i) {
    if (element == 1) {
      data_->ink_buffer[i] = static_cast<uint8_t>(marker_);
    } else {
      const uint16_t m = static_cast<uint16_t>(marker_);
      std::memcpy(data_->ink_buffer + 2 * i, &m, 2);
    }
  }
}

uint32_t Buffers::Ink(int ink, int slot, int column) const {
  const std::size_t at = (2 * std::size_t(ink) + slot) * data_->line_pixels + column;
  if (data_->element_size == 1) return data_->ink_buffer[at];
  uint16_t v;
  std::memcpy(&v, data_->ink_buffer + 2 * at, 2);
  return v;
}

uint32_t Buffers::Intent(int slot, int column) const {
  const std::size_t at = std::size_t(slot) * data_->line_pixels + column;
  if (data_->element_size == 1) return data_->intent_buffer[at];
  uint16_t v;
  std::memcpy(&v, data_->intent_buffer + 2 * at, 2);
  return v;
}

std::string Buffers::UntouchedOutside(int64_t first, int64_t end, bool slot1_written) const {
  auto check = [&](const char* what, int index, int slot, auto value_at) -> std::string {
    const bool written = slot == 0 || slot1_written;
    for (int col = 0; col < data_->line_pixels; ++col) {
      if (written && col >= first && col < end) continue;
      if (value_at(col) != marker_) {
        std::ostringstream s;
        s << what << " " << index << " slot " << slot << " column " << col << " written outside [" << first << ", "
          << end << ")";
        return s.str();
      }
    }
    return {};
  };
  for (int slot = 0; slot < 2; ++slot) {
    for (int ink = 0; ink < data_->ink_num; ++ink) {
      const std::string s = check("ink", ink, slot, [&](int col) { return Ink(ink, slot, col); });
      if (!s.empty()) return s;
    }
    if (HasIntents()) {
      const std::string s = check("intent", 0, slot, [&](int col) { return Intent(slot, col); });
      if (!s.empty()) return s;
    }
  }
  return {};
}

const void* VariantData(const htk::KernelInfo& k, const ColorCvtWPrintParam* white, const uint32_t* user) {
  const htk::VariantFlags flags = htk::FlagsOf(k.variant);
  if (flags.white_print) return white;
  if (flags.user) return user;
  return nullptr;
}

void Invoke(const Call& call, const LutPair& luts, Band& band, Buffers& buffers) {
  Int_SetVExpansion(buffers.data(), band.same_lines ? 1 : 0);
  std::array<const uint8_t*, 8> planes = band.planes;
  const uint8_t** holder = planes.data();
  std::array<const uint8_t*, 2> intents = band.intents;
  call.kernel->fn(luts.Areas(), call.variant_data, buffers.data(), call.seed, band.pixel_offset, band.sample_size,
                  call.scale, &holder, intents.data(), band.intent_step, call.start, call.end);
}

std::string KernelLabel(const htk::KernelInfo& k) { return std::string(k.name).substr(16); }

}  // namespace kt
