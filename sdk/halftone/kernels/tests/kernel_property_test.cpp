// Every kernel of the list against the reference walk, on random LUTs,
// images, intents, seeds, spans and variant data: the same ink values and
// intent values in every column of the writing area, and nothing outside it.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"
#include "sdk/halftone/kernels/tests/kernel_reference.h"

namespace {

using htk::KernelInfo;
using htk::WalkId;

class EveryKernel : public ::testing::TestWithParam<const KernelInfo*> {};

// The spans and scaling modes a walk is called with: any whole factor for the
// normal walk, even factors for the expansion, one half with even bounds for
// the reduction; odd spans and starts included.
struct Span {
  int32_t scale;
  int32_t start;
  int32_t end;
};

Span RandomSpan(std::mt19937& rng, WalkId walk, int width) {
  if (walk == WalkId::ReduceH) {
    const int32_t start = 2 * static_cast<int32_t>(rng() % (width / 4));
    const int32_t end = std::min(width, start + 2 * static_cast<int32_t>(rng() % (width / 2 + 1)));
    return {0x20001, start, end};
  }
  static constexpr int32_t kWhole[] = {1, 1, 2, 3, 4, 5, 8};
  static constexpr int32_t kEven[] = {2, 4, 6, 8};
  const int32_t scale = walk == WalkId::Normal ? kWhole[rng() % 7] : kEven[rng() % 4];
  const int32_t start = static_cast<int32_t>(rng() % (width / 3));
  const int32_t end = start + static_cast<int32_t>(rng() % (width - start + 1));
  return {scale, start, end};
}

std::string Describe(const kt::Band& band, const kt::Call& call, int32_t method, bool normalize) {
  std::ostringstream s;
  s << "seed " << call.seed << " scale " << call.scale << " span [" << call.start << ", " << call.end << ") sample "
    << band.sample_size << " pixel offset " << band.pixel_offset << " intent step " << band.intent_step
    << (band.same_lines ? " one line" : " two lines") << " method " << method << (normalize ? " normalised" : "");
  return s.str();
}

TEST_P(EveryKernel, MatchesTheReferenceWalk) {
  const KernelInfo& k = *GetParam();
  const htk::VariantFlags flags = htk::FlagsOf(k.variant);
  std::mt19937 rng(0x5EED0000u + static_cast<uint32_t>(&k - htk::kKernels));
  for (int round = 0; round < 12; ++round) {
    kt::LutPair luts(rng, k, rng() % 4 != 0);
    if (flags.pattern_dither) {
      // Thresholds up to the full range, and an "admit everything" one.
      auto upper = [&]() -> uint32_t { return rng() % 5 == 0 ? 0xFFFFFFFFu : rng() % 256; };
      luts.SetUpperValues(upper(), upper(), upper(), upper());
    }
    std::vector<uint32_t> curves;
    const ColorCvtWPrintParam white = kt::RandomWhitePrint(rng, k.inks, curves);
    const std::vector<uint32_t> user = kt::RandomUserLut(rng, k.ink_bits, k.inks);

    for (int trial = 0; trial < 6; ++trial) {
      kt::BandShape shape = kt::ShapeFor(k);
      shape.width = 24 + static_cast<int>(rng() % 40);
      shape.sample_size = 1 + static_cast<int>(rng() % 2);
      shape.pixel_offset = rng() % 2 == 0 ? 1 : k.dims + static_cast<int>(rng() % 2);
      shape.intent_step = rng() % 4 == 0 ? 0 : 1 + static_cast<int>(rng() % 2);
      shape.same_lines = k.walk == WalkId::ExpandH2NxV2 || rng() % 4 == 0;
      shape.user_bits = true;
      kt::Band band = kt::RandomBand(rng, shape);
      const Span span = RandomSpan(rng, k.walk, shape.width);
      const int32_t method = static_cast<int32_t>(rng() % 2);
      const bool normalize = rng() % 2 == 0;
      const int32_t out_width = span.scale == 0x20001 ? shape.width / 2 + 1 : shape.width * span.scale;
      // Under white: a clear position on any channel, none, or one past the
      // member's channels (which clears nothing).
      const int32_t clear_pos = flags.under_white ? static_cast<int32_t>(rng() % (k.inks + 2)) - 1 : -1;
      kt::Buffers buffers(k.inks, out_width, k.ink_bits, shape.intent_step != 0, method, normalize ? 1 : 0,
                          clear_pos);

      kt::Call call;
      call.kernel = &k;
      call.seed = rng();
      call.scale = span.scale;
      call.start = span.start;
      call.end = span.end;
      call.variant_data = kt::VariantData(k, &white, user.data());
      kt::Invoke(call, luts, band, buffers);

      kref::Inputs in{&k,   &luts, &band, call.seed, span.scale, span.start, span.end, normalize, method,
                      user.data(), &white, clear_pos};
      const kref::Expected want = kref::Reference(in);
      const std::string where = Describe(band, call, method, normalize);

      int32_t area_start = -1, area_length = -1;
      Int_GetWrittenArea(buffers.data(), &area_start, &area_length);
      ASSERT_EQ(area_start, want.first) << where;
      ASSERT_EQ(area_start + area_length, want.end) << where;
      for (int line = 0; line < (want.lines ? 2 : 1); ++line) {
        const int slot = band.same_lines ? 0 : line;
        for (int64_t col = want.first; col < want.end; ++col) {
          for (int c = 0; c < k.inks; ++c) {
            ASSERT_EQ(buffers.Ink(c, slot, static_cast<int>(col)), want.ink[line][col][c])
                << "line " << line << " column " << col << " ink " << c << "; " << where;
          }
          if (buffers.HasIntents()) {
            ASSERT_EQ(buffers.Intent(slot, static_cast<int>(col)), want.intent[line][col])
                << "intent line " << line << " column " << col << "; " << where;
          }
        }
      }
      ASSERT_EQ(buffers.UntouchedOutside(want.first, want.end, !band.same_lines), "") << where;
      ASSERT_TRUE(buffers.GuardsIntact()) << where;
    }
  }
}

// Where the walks do not interpolate, their random offsets and rounding bits
// must still average out: on a LUT that is linear in the grid indices, a flat
// band's values over many seeds approach the linear value at the colour's
// grid position. Variant data are neutral here (no user colours, no pattern
// dither thresholds, white print with no stage and every channel written).
TEST_P(EveryKernel, RandomLookupsAverageToTheLinearValue) {
  const KernelInfo& k = *GetParam();
  std::mt19937 rng(0xAB5u + static_cast<uint32_t>(&k - htk::kKernels));
  const uint32_t salt = rng() % 7;
  const kt::LutPair luts = kt::LutPair::Linear(k.ink_bits, k.inks, salt, k.dims);
  ColorCvtWPrintParam white{};
  white.w_output_type = 2;
  const int frac = k.ink_bits == 8 ? 8 : 16;
  const double unit = k.ink_bits == 8 ? 1.0 : 257.0;
  for (int colour = 0; colour < 3; ++colour) {
    kt::BandShape shape = kt::ShapeFor(k);
    shape.width = 16;
    shape.sample_size = k.ink_bits == 8 ? 1 : 2;
    shape.same_lines = true;
    kt::Band band = kt::RandomBand(rng, shape);
    const kt::Samples flat = band.raw[0][static_cast<std::size_t>(rng() % 16)];
    for (int line = 0; line < 2; ++line) band.raw[line].assign(16, flat);
    band.Layout();

    // The grid position of each axis, in cells.
    std::array<double, 4> grid{};
    for (int a = 0; a < k.dims; ++a) {
      const int32_t* pre = luts.Areas()[0]->pre_table;
      const uint32_t level = k.ink_bits == 8 ? flat[a] : flat[a];
      const int32_t i = static_cast<int32_t>(level >> 8);
      const int32_t pos = k.ink_bits == 8 ? pre[level] : i >= 255 ? pre[255] : pre[i] + (((level & 0xFF) * (pre[i + 1] - pre[i])) >> 8);
      grid[a] = pos / double(1 << frac);
    }
    const Span span = k.walk == WalkId::ReduceH ? Span{0x20001, 0, 16} : Span{k.walk == WalkId::Normal ? 1 : 2, 0, 16};
    std::vector<double> sum(k.inks, 0.0);
    int samples = 0;
    for (int s = 0; s < 96; ++s) {
      kt::Buffers buffers(k.inks, 40, k.ink_bits, false, 0, 0);
      kt::Call call{&k, static_cast<uint32_t>(rng()), span.scale, span.start, span.end,
                    kt::VariantData(k, &white, nullptr)};
      kt::Invoke(call, luts, band, buffers);
      const int columns = span.scale == 0x20001 ? 8 : 16 * span.scale;
      for (int col = 0; col < columns; ++col) {
        for (int c = 0; c < k.inks; ++c) sum[c] += buffers.Ink(c, 0, col);
        ++samples;
      }
    }
    for (int c = 0; c < k.inks; ++c) {
      const double a = (salt + c) % 2, b = (salt + c / 2) % 2, d = ((salt + c) / 3) % 2, e = ((salt + c) / 2) % 2;
      const double linear = (a * grid[0] + b * grid[1] + d * grid[2] + e * grid[3] + c) * unit;
      EXPECT_NEAR(sum[c] / samples, linear, 0.5 * unit) << "ink " << c << " colour " << flat[0] << " " << flat[1]
                                                         << " " << flat[2] << " " << flat[3];
    }
  }
}

std::string Name(const ::testing::TestParamInfo<const KernelInfo*>& info) { return kt::KernelLabel(*info.param); }

std::vector<const KernelInfo*> AllKernels() {
  std::vector<const KernelInfo*> all;
  for (const KernelInfo& k : htk::kKernels) all.push_back(&k);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(AllKernels()), Name);

}  // namespace
