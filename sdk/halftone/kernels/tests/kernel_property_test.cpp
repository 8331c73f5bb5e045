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
    kt::LutPair luts(rng, k.ink_bits, k.inks, rng() % 4 != 0);
    if (flags.pattern_dither) {
      // Thresholds up to the full range, and an "admit everything" one.
      auto upper = [&]() -> uint32_t { return rng() % 5 == 0 ? 0xFFFFFFFFu : rng() % 256; };
      luts.SetUpperValues(upper(), upper(), upper(), upper());
    }
    std::vector<uint32_t> curves;
    const ColorCvtWPrintParam white = kt::RandomWhitePrint(rng, k.inks, curves);
    const std::vector<uint32_t> user = kt::RandomUserLut(rng, k.ink_bits, k.inks);

    for (int trial = 0; trial < 6; ++trial) {
      kt::BandShape shape;
      shape.width = 24 + static_cast<int>(rng() % 40);
      shape.sample_size = 1 + static_cast<int>(rng() % 2);
      shape.pixel_offset = rng() % 2 == 0 ? 1 : 3 + static_cast<int>(rng() % 2);
      shape.intent_step = rng() % 4 == 0 ? 0 : 1 + static_cast<int>(rng() % 2);
      shape.same_lines = k.walk == WalkId::ExpandH2NxV2 || rng() % 4 == 0;
      shape.user_bits = true;
      kt::Band band = kt::RandomBand(rng, shape);
      const Span span = RandomSpan(rng, k.walk, shape.width);
      const int32_t method = static_cast<int32_t>(rng() % 2);
      const bool normalize = rng() % 2 == 0;
      const int32_t out_width = span.scale == 0x20001 ? shape.width / 2 + 1 : shape.width * span.scale;
      kt::Buffers buffers(k.inks, out_width, k.ink_bits, shape.intent_step != 0, method, normalize ? 1 : 0);

      kt::Call call;
      call.kernel = &k;
      call.seed = rng();
      call.scale = span.scale;
      call.start = span.start;
      call.end = span.end;
      call.variant_data = flags.white_print ? static_cast<const void*>(&white)
                          : flags.user     ? static_cast<const void*>(user.data())
                                           : nullptr;
      kt::Invoke(call, luts, band, buffers);

      kref::Inputs in{&k,   &luts, &band, call.seed, span.scale, span.start, span.end, normalize, method,
                      user.data(), &white};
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

std::string Name(const ::testing::TestParamInfo<const KernelInfo*>& info) { return kt::KernelLabel(*info.param); }

std::vector<const KernelInfo*> AllKernels() {
  std::vector<const KernelInfo*> all;
  for (const KernelInfo& k : htk::kKernels) all.push_back(&k);
  return all;
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(AllKernels()), Name);

}  // namespace
