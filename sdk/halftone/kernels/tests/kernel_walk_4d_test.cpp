// Worked cases of the 4-D kernels: LUTs whose nodes give their own input
// levels back, monotone LUTs, the walks held against each other where they
// must agree, the under-white clear and the 4-D pattern-dither sample.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"

namespace {

using htk::KernelInfo;
using htk::VariantId;
using htk::WalkId;
using kt::Samples;

// The input levels at which a rebuilt 4-D LUT's grid nodes lie by default.
constexpr int kNodeLevels[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,  78,  87,  95,  104, 112,
                                 121, 129, 138, 146, 155, 164, 173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

// The grid position of an input level between the nodes around it, as the
// LUT creation's pre-table gives it: j << s on node j, and between nodes
// j - 1 and j the node's position less the remaining share, truncated.
int32_t NodePosition(int level, int frac) {
  int j = 0;
  while (kNodeLevels[j] < level) ++j;
  if (kNodeLevels[j] == level) return j << frac;
  const int32_t span = kNodeLevels[j] - kNodeLevels[j - 1];
  return (j << frac) - (((kNodeLevels[j] - level) << frac) / span);
}

// Channels 0 to 3 of node (g0, g1, g2, g3) are the input levels of the node
// on axes 0 to 3 (times 257 at 16 bits); channel c from 4 on mixes all four
// axes, so every channel tells which node was read.
uint32_t IdentityValue(int ink_bits, const std::array<int, 4>& g, int c) {
  const uint32_t v = c < 4 ? uint32_t(kNodeLevels[g[c]]) : uint32_t(g[0] + 2 * g[1] + 3 * g[2] + g[3] + c);
  return ink_bits == 8 ? v : v * 257;
}

const kt::LutPair& IdentityLut(int ink_bits, int inks) {
  static std::map<std::pair<int, int>, std::unique_ptr<kt::LutPair>> cache;
  auto& slot = cache[{ink_bits, inks}];
  if (!slot) {
    const int frac = ink_bits == 8 ? 8 : 16;
    slot = std::make_unique<kt::LutPair>(kt::LutPair::Custom4D(
        ink_bits, inks, [&](int, const std::array<int, 4>& g, int c) { return IdentityValue(ink_bits, g, c); },
        [&](int v) { return NodePosition(v, frac); }));
  }
  return *slot;
}

std::vector<const KernelInfo*> Members4D(std::initializer_list<int> inks) {
  std::vector<const KernelInfo*> out;
  for (const KernelInfo& k : htk::kKernels) {
    if (k.dims != 4) continue;
    for (int n : inks) {
      if (k.inks == n) out.push_back(&k);
    }
  }
  return out;
}

const KernelInfo& Kernel(const std::string& name) {
  for (const KernelInfo& k : htk::kKernels) {
    if (name == k.name) return k;
  }
  throw std::runtime_error("no kernel " + name);
}

// The 4-D member of a family and ink count.
const KernelInfo& Member4D(int ink_bits, VariantId variant, WalkId walk, int inks) {
  for (const KernelInfo& k : htk::kKernels) {
    if (k.dims == 4 && k.ink_bits == ink_bits && k.variant == variant && k.walk == walk && k.inks == inks) return k;
  }
  throw std::runtime_error("no such 4-D member");
}

int32_t ScaleFor(WalkId walk) { return walk == WalkId::ReduceH ? 0x20001 : 2; }

// Runs a kernel on a band with output lines as wide as the scale needs.
struct KernelRun {
  kt::Buffers buffers;
  KernelRun(const KernelInfo& k, const kt::LutPair& luts, kt::Band& band, uint32_t seed, int32_t scale,
            int32_t clear_pos = -1, const void* variant = nullptr)
      : buffers(k.inks, band.width * (scale == 0x20001 ? 1 : scale) + 2, k.ink_bits, band.intent_step != 0, 0, 0,
                clear_pos) {
    kt::Invoke({&k, seed, scale, 0, band.width, variant}, luts, band, buffers);
  }
  uint32_t Ink(int ink, int slot, int col) const { return buffers.Ink(ink, slot, col); }
};

int OutputColumns(const KernelInfo& k, int width) {
  return k.walk == WalkId::ReduceH ? width / 2 : width * ScaleFor(k.walk);
}

// A band of one colour that sits on grid nodes: every read of every lookup
// is that node, whatever the jitter, the rounding and the smoothing, so
// every member writes the node's own values, and channels 0 to 3 give the
// input levels back.
TEST(Kernel4D, InputsOnGridNodesGiveTheNodesValuesInEveryMember) {
  std::mt19937 rng(404);
  for (const KernelInfo* k : Members4D({4, 5, 12, 16})) {
    const kt::LutPair& luts = IdentityLut(k->ink_bits, k->inks);
    for (int trial = 0; trial < 3; ++trial) {
      const std::array<int, 4> g = {int(rng() % 32), int(rng() % 32), int(rng() % 32), int(rng() % 32)};
      const Samples colour = {uint32_t(kNodeLevels[g[0]]), uint32_t(kNodeLevels[g[1]]), uint32_t(kNodeLevels[g[2]]),
                              uint32_t(kNodeLevels[g[3]])};
      const int sample_size = 1 + trial % 2;
      Samples raw = colour;
      // At 8-bit ink a 16-bit sample is read by its high byte alone; at
      // 16-bit ink its low byte places it between nodes, so it stays 0.
      for (uint32_t& v : raw) v = sample_size == 1 ? v : (v << 8) | (k->ink_bits == 8 ? rng() & 0xFF : 0);
      kt::Band band = kt::ExplicitBand4(sample_size, 1, std::vector<Samples>(8, raw),
                                        k->walk == WalkId::ExpandH2NxV2 ? std::vector<Samples>{}
                                                                        : std::vector<Samples>(8, raw),
                                        {}, {});
      KernelRun run(*k, luts, band, static_cast<uint32_t>(rng()), ScaleFor(k->walk));
      for (int col = 0; col < OutputColumns(*k, 8); ++col) {
        for (int c = 0; c < k->inks; ++c) {
          ASSERT_EQ(run.Ink(c, 0, col), IdentityValue(k->ink_bits, g, c))
              << k->name << " column " << col << " ink " << c << " sample size " << sample_size;
        }
      }
    }
  }
}

// Pixels that each sit on a node and lie far from their neighbours and from
// the other line: the normal walk looks every pixel up on its own and the
// expansion smooths only within one pixel, so each output column gives back
// its own input pixel's levels.
TEST(Kernel4D, DetailPixelsOnGridNodesReproduceTheirInputs) {
  std::mt19937 rng(405);
  for (const KernelInfo* k : Members4D({4, 9, 16})) {
    if (k->walk == WalkId::ReduceH) continue;
    const kt::LutPair& luts = IdentityLut(k->ink_bits, k->inks);
    std::vector<Samples> lines[2];
    std::vector<std::array<int, 4>> grid[2];
    for (int line = 0; line < 2; ++line) {
      for (int x = 0; x < 10; ++x) {
        // Axis 0 alternates between the low and the high half of the grid
        // (more than 25 levels apart), line 1 the other way round.
        std::array<int, 4> g = {int(rng() % 12) + ((x + line) % 2 == 0 ? 0 : 20), int(rng() % 32), int(rng() % 32),
                                int(rng() % 32)};
        grid[line].push_back(g);
        lines[line].push_back({uint32_t(kNodeLevels[g[0]]), uint32_t(kNodeLevels[g[1]]), uint32_t(kNodeLevels[g[2]]),
                               uint32_t(kNodeLevels[g[3]])});
      }
    }
    const bool one_line = k->walk == WalkId::ExpandH2NxV2;
    kt::Band band = kt::ExplicitBand4(1, 1, lines[0], one_line ? std::vector<Samples>{} : lines[1], {}, {});
    for (int32_t scale : {1, 2, 3}) {
      if (one_line && scale != 2) continue;
      KernelRun run(*k, luts, band, static_cast<uint32_t>(rng()), scale);
      for (int slot = 0; slot < (one_line ? 1 : 2); ++slot) {
        for (int col = 0; col < 10 * scale; ++col) {
          for (int c = 0; c < k->inks; ++c) {
            ASSERT_EQ(run.Ink(c, slot, col), IdentityValue(k->ink_bits, grid[slot][col / scale], c))
                << k->name << " scale " << scale << " slot " << slot << " column " << col << " ink " << c;
          }
        }
      }
    }
  }
}

// On a LUT that never decreases along any axis, a band of one colour with a
// fixed seed gives, column by column, values that never decrease as one
// input level rises: the same jitter moves every read to the same or a
// higher node, and the rounding and smoothing bits are the same.
TEST(Kernel4D, ConversionIsMonotoneForAMonotoneLut) {
  std::mt19937 rng(406);
  for (const KernelInfo* k : Members4D({4, 16})) {
    if (k->variant != VariantId::V) continue;
    const kt::LutPair& luts = IdentityLut(k->ink_bits, k->inks);
    const uint32_t seed = static_cast<uint32_t>(rng());
    for (int axis = 0; axis < 4; ++axis) {
      Samples colour = {uint32_t(rng() % 256), uint32_t(rng() % 256), uint32_t(rng() % 256), uint32_t(rng() % 256)};
      std::vector<uint32_t> previous;
      for (uint32_t level = 0; level < 256; level += 3) {
        colour[axis] = level;
        kt::Band band = kt::ExplicitBand4(1, 1, std::vector<Samples>(8, colour),
                                          k->walk == WalkId::ExpandH2NxV2 ? std::vector<Samples>{}
                                                                          : std::vector<Samples>(8, colour),
                                          {}, {});
        KernelRun run(*k, luts, band, seed, ScaleFor(k->walk));
        std::vector<uint32_t> values;
        for (int col = 0; col < OutputColumns(*k, 8); ++col) {
          for (int c = 0; c < k->inks; ++c) values.push_back(run.Ink(c, 0, col));
        }
        for (std::size_t i = 0; i < previous.size(); ++i) {
          ASSERT_LE(previous[i], values[i]) << k->name << " axis " << axis << " level " << level << " value " << i;
        }
        previous = values;
      }
    }
  }
}

// Pixels without a user colour, one line given twice at an even factor: the
// normal walk's blocks are single pixels looked up as blocks and smoothed
// like the expansion's pairs, so both walks write the same line.
TEST(Kernel4D, ExpansionAgreesWithTheNormalWalkOnOneLine) {
  std::mt19937 rng(407);
  for (const KernelInfo& e : htk::kKernels) {
    if (e.dims != 4 || e.walk != WalkId::ExpandH2NxV2) continue;
    const KernelInfo* n = &Member4D(e.ink_bits, e.variant, WalkId::Normal, e.inks);
    kt::LutPair luts(rng, e, true);
    luts.SetUpperValues(200, 200, 120, 120);
    kt::BandShape shape = kt::ShapeFor(e);
    shape.width = 40;
    shape.intent_step = 1;
    shape.same_lines = true;
    kt::Band band = kt::RandomBand(rng, shape);
    const int32_t clear_pos = static_cast<int32_t>(rng() % e.inks);
    for (int32_t scale : {2, 4}) {
      const uint32_t seed = static_cast<uint32_t>(rng());
      KernelRun expand(e, luts, band, seed, scale, clear_pos);
      KernelRun walk(*n, luts, band, seed, scale, clear_pos);
      for (int col = 0; col < 40 * scale; ++col) {
        for (int c = 0; c < e.inks; ++c) {
          ASSERT_EQ(expand.Ink(c, 0, col), walk.Ink(c, 0, col)) << e.name << " scale " << scale << " column " << col;
        }
      }
    }
  }
}

// Blocks of two equal columns, each block far from the one before it (so
// the normal walk never smooths): the reduction's column c is the normal
// walk's columns 2c and 2c + 1, on both lines.
TEST(Kernel4D, ReductionAgreesWithTheNormalWalkOnSharedPixels) {
  std::mt19937 rng(408);
  for (const KernelInfo& r : htk::kKernels) {
    if (r.dims != 4 || r.walk != WalkId::ReduceH) continue;
    const KernelInfo* n = &Member4D(r.ink_bits, r.variant, WalkId::Normal, r.inks);
    kt::LutPair luts(rng, r, true);
    luts.SetUpperValues(200, 200, 120, 120);
    const uint32_t step = r.ink_bits == 8 && rng() % 2 == 0 ? 1 : 257;
    const int sample_size = step == 1 ? 1 : 2;
    std::vector<Samples> lines[2];
    std::vector<uint32_t> intents[2];
    for (int b = 0; b < 12; ++b) {
      Samples p = {uint32_t((b % 2 == 0 ? 10 : 200) + rng() % 40), uint32_t(rng() % 256), uint32_t(rng() % 256),
                   uint32_t(rng() % 256)};
      Samples below = p;
      below[1] = std::min<uint32_t>(255, below[1] + rng() % 20);
      const uint32_t intent = rng() % 3 == 0 ? 1 : 0;
      for (int col = 0; col < 2; ++col) {
        Samples a = p, c = below;
        for (int k = 0; k < 4; ++k) {
          a[k] *= step;
          c[k] *= step;
        }
        lines[0].push_back(a);
        lines[1].push_back(c);
        intents[0].push_back(intent);
        intents[1].push_back(intent);
      }
    }
    kt::Band band = kt::ExplicitBand4(sample_size, sample_size, lines[0], lines[1], intents[0],
                                      intents[1]);
    const uint32_t seed = static_cast<uint32_t>(rng());
    KernelRun reduce(r, luts, band, seed, 0x20001);
    KernelRun walk(*n, luts, band, seed, 1);
    for (int slot = 0; slot < 2; ++slot) {
      for (int col = 0; col < 12; ++col) {
        for (int c = 0; c < r.inks; ++c) {
          ASSERT_EQ(reduce.Ink(c, slot, col), walk.Ink(c, slot, 2 * col)) << r.name << " column " << col;
          ASSERT_EQ(reduce.Ink(c, slot, col), walk.Ink(c, slot, 2 * col + 1)) << r.name << " column " << col;
        }
      }
    }
  }
}

// A LUT whose every node holds 77 in every channel: whatever is looked up
// converts to 77, so a 0 shows the clear.
const kt::LutPair& FlatLut(int inks) {
  static std::map<int, std::unique_ptr<kt::LutPair>> cache;
  auto& slot = cache[inks];
  if (!slot) {
    slot = std::make_unique<kt::LutPair>(kt::LutPair::Custom4D(
        8, inks, [](int, const std::array<int, 4>&, int) { return 77u; }, [](int v) { return NodePosition(v, 8); }));
  }
  return *slot;
}

// On the per-pixel path each pixel is judged on its own levels and intent:
// colourless pixels lose the clear ink unless a keep bit (0x04, 0x10) is
// set; any level above 0 keeps it.
TEST(Kernel4D, UnderWhiteClearsColourlessPixelsOneByOne) {
  const KernelInfo& k = Kernel("Cnv_ColorConvert8B4D5CUnderWhiteNormal");
  const kt::LutPair& luts = FlatLut(5);
  struct Case {
    Samples colour;
    uint32_t intent;
    uint32_t want;
  };
  const Case cases[] = {{{0, 0, 0, 0}, 0, 0},     {{0, 0, 0, 0}, 1, 0},     {{0, 0, 0, 0}, 2, 0},
                        {{0, 0, 0, 0}, 3, 0},     {{0, 0, 0, 0}, 0x04, 77}, {{0, 0, 0, 0}, 0x10, 77},
                        {{0, 0, 0, 0}, 0x15, 77}, {{0, 0, 0, 1}, 0, 77},    {{1, 0, 0, 0}, 0, 77}};
  for (const Case& c : cases) {
    // The pixel beside one far away (200 on plane 0): the block is not alike.
    kt::Band band = kt::ExplicitBand4(1, 1, {c.colour, {200, 0, 0, 0}}, {{200, 0, 0, 0}, c.colour}, {c.intent, 0},
                                      {0, c.intent});
    for (int32_t clear : {4, 2}) {
      KernelRun run(k, luts, band, 0x2468ACE0, 1, clear);
      EXPECT_EQ(run.Ink(clear, 0, 0), c.want) << "intent " << c.intent << " clear " << clear;
      EXPECT_EQ(run.Ink(clear, 1, 1), c.want) << "intent " << c.intent << " clear " << clear;
      EXPECT_EQ(run.Ink(clear, 0, 1), 77u);
      EXPECT_EQ(run.Ink(clear, 1, 0), 77u);
      for (int ink = 0; ink < 5; ++ink) {
        if (ink != clear) {
          EXPECT_EQ(run.Ink(ink, 0, 0), 77u) << ink;
        }
      }
    }
    KernelRun none(k, luts, band, 0x2468ACE0, 1, -1);
    EXPECT_EQ(none.Ink(4, 0, 0), 77u);
  }
}

// An alike block is judged on the rounded mean it looked up and its first
// pixel's intent: levels 1, 0, 0, 0 on plane 0 average to 0 unless the mean
// rounding term is 3.
TEST(Kernel4D, UnderWhiteJudgesAnAlikeBlockByItsRoundedMean) {
  const KernelInfo& k = Kernel("Cnv_ColorConvert8B4D4CUnderWhiteNormal");
  const kt::LutPair& luts = FlatLut(4);
  kt::Band band = kt::ExplicitBand4(1, 1, {{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0}, {0, 0});
  for (uint32_t t = 0; t < 4; ++t) {
    const uint32_t seed = t << 23;  // the first pair's mean rounding term
    KernelRun run(k, luts, band, seed, 1, 3);
    const uint32_t want = t == 3 ? 77 : 0;
    for (int slot = 0; slot < 2; ++slot) {
      for (int col = 0; col < 2; ++col) EXPECT_EQ(run.Ink(3, slot, col), want) << "t " << t;
    }
  }
  // Only the first pixel's intent counts: a keep bit on it keeps all four,
  // one on the last pixel does not.
  kt::Band zero = kt::ExplicitBand4(1, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {0x04, 0},
                                    {0, 0});
  KernelRun kept(Kernel("Cnv_ColorConvert8B4D4CUnderWhiteNormal"), luts, zero, 0, 1, 3);
  EXPECT_EQ(kept.Ink(3, 1, 1), 77u);
  kt::Band last = kt::ExplicitBand4(1, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0},
                                    {0, 0x10});
  KernelRun cleared(k, luts, last, 0, 1, 3);
  EXPECT_EQ(cleared.Ink(3, 0, 0), 0u);
  EXPECT_EQ(cleared.Ink(3, 1, 1), 0u);
}

// The clear changes only what is written: the smoothing memory keeps the
// converted value, so a block smoothed with a cleared one is not pulled
// towards 0; and an expanded colourless pixel is cleared in all its columns.
TEST(Kernel4D, UnderWhiteLeavesTheSmoothingMemoryAndClearsExpandedPixelsWhole) {
  const kt::LutPair& luts = FlatLut(6);
  const KernelInfo& normal = Kernel("Cnv_ColorConvert8B4D6CUnderWhiteNormal");
  kt::Band band = kt::ExplicitBand4(1, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 0}, {5, 0, 0, 0}},
                                    {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 0, 0}, {5, 0, 0, 0}}, {}, {});
  KernelRun run(normal, luts, band, 0x00100000, 1, 5);
  EXPECT_EQ(run.Ink(5, 0, 0), 0u);
  EXPECT_EQ(run.Ink(5, 0, 2), 77u);  // (77 + 77 + 1) >> 1, not (77 + 0 + 1) >> 1
  EXPECT_EQ(run.Ink(5, 1, 3), 77u);

  const KernelInfo& expand = Kernel("Cnv_ColorConvert8B4D6CUnderWhiteExpandH2NxV2");
  kt::Band line = kt::ExplicitBand4(1, 1, {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}, {}, {0, 0, 0x10}, {});
  KernelRun wide(expand, luts, line, 0x13579BDF, 4, 5);
  for (int col = 0; col < 12; ++col) {
    EXPECT_EQ(wide.Ink(5, 0, col), col < 4 ? 0u : 77u) << col;
    EXPECT_EQ(wide.Ink(0, 0, col), 77u) << col;
  }
}

// Under white with no clear position writes what the kernel without it
// writes, for the same band and seed.
TEST(Kernel4D, UnderWhiteWithoutAClearInkIsItsCounterpart) {
  std::mt19937 rng(409);
  const std::pair<VariantId, VariantId> pairs[] = {{VariantId::VUnderWhite, VariantId::V},
                                                   {VariantId::VUserUnderWhite, VariantId::VUser},
                                                   {VariantId::VUnderWhitePd, VariantId::VPd},
                                                   {VariantId::VUserUnderWhitePd, VariantId::VUserPd}};
  for (const KernelInfo& k : htk::kKernels) {
    if (k.dims != 4 || !htk::FlagsOf(k.variant).under_white || k.inks % 4 != 0) continue;
    VariantId plain = VariantId::V;
    for (const auto& [uw, counterpart] : pairs) plain = k.variant == uw ? counterpart : plain;
    const KernelInfo* t = &Member4D(8, plain, k.walk, k.inks);
    kt::LutPair luts(rng, k, true);
    luts.SetUpperValues(100, 100, 100, 100);
    const std::vector<uint32_t> user = kt::RandomUserLut(rng, 8, k.inks);
    kt::BandShape shape = kt::ShapeFor(k);
    shape.width = 30;
    shape.intent_step = 1;
    shape.user_bits = true;
    shape.same_lines = k.walk == WalkId::ExpandH2NxV2;
    kt::Band band = kt::RandomBand(rng, shape);
    const uint32_t seed = static_cast<uint32_t>(rng());
    KernelRun with(k, luts, band, seed, 2, -1, user.data());
    KernelRun without(*t, luts, band, seed, 2, -1, user.data());
    for (int slot = 0; slot < 2; ++slot) {
      for (int col = 0; col < 60; ++col) {
        for (int c = 0; c < k.inks; ++c) ASSERT_EQ(with.Ink(c, slot, col), without.Ink(c, slot, col)) << k.name;
      }
    }
  }
}

// The 4-D pattern-dither sample: four reads a quarter of a cell apart, the
// first from offset 16. Channel 0 of node (g0, ...) is 10 + g0; level 100 on
// plane 0 lies at node 5 with fraction 180, so the reads at 196, 260, 324
// and 388 take nodes 5, 6, 6, 6: (15 + 16 + 16 + 16) >> 2 = 15. (Two reads
// from 96, as in 3-D, would give 16.) A flat band keeps that sample.
TEST(Kernel4D, PatternDitherSamplesFourReadsFromSixteen) {
  kt::LutPair luts = kt::LutPair::Custom4D(
      8, 4, [](int, const std::array<int, 4>& g, int c) { return c == 0 ? 10u + uint32_t(g[0]) : 0u; },
      [](int v) { return v == 100 ? 5 * 256 + 180 : 0; });
  luts.SetUpperValues(255, 255, 255, 255);
  for (const char* name : {"Cnv_ColorConvert8B4D4CPdNormal", "Cnv_ColorConvert8B4D4CPdExpandH2NxV2",
                           "Cnv_ColorConvert8B4D4CPdReduceH", "Cnv_ColorConvert8B4D4CUnderWhitePdNormal"}) {
    const KernelInfo& k = Kernel(name);
    const std::vector<Samples> flat(8, {100, 0, 0, 0});
    kt::Band band = kt::ExplicitBand4(1, 1, flat, k.walk == WalkId::ExpandH2NxV2 ? std::vector<Samples>{} : flat,
                                      {}, {});
    for (uint32_t seed : {0u, 0x9E3779B9u, 0xFFFFFFFFu}) {
      KernelRun run(k, luts, band, seed, ScaleFor(k.walk));
      for (int col = 0; col < OutputColumns(k, 8); ++col) EXPECT_EQ(run.Ink(0, 0, col), 15u) << name << " " << col;
    }
  }
}

}  // namespace
