// The engine over mutated print-mode resources: dot-size, dither, dither
// offset and LUT blocks with flipped bytes, truncated or with huge counts
// are either refused at job start or screened without reading past any
// block (the sanitizer build runs this too).

#include <gtest/gtest.h>

#include <random>

#include "sdk/halftone/engine/tests/engine_test_support.h"

namespace {

namespace gen = dtf::sdk_resgen;

std::map<int32_t, halftone_test::Bytes> Mutated(std::mt19937& random, int32_t target) {
  auto raw = gen::screening_print_mode_blocks();
  halftone_test::Bytes& block = raw[target];
  switch (random() % 4) {
    case 0:  // flipped bytes
      for (int32_t i = 0; i < 1 + int32_t(random() % 8) && !block.empty(); ++i) {
        block[random() % block.size()] = static_cast<uint8_t>(random());
      }
      break;
    case 1:  // truncated
      block.resize(block.size() * (random() % 100) / 100);
      break;
    case 2:  // a word claiming a huge count or size in the header
      if (block.size() >= 32) {
        const size_t at = (random() % 7) * 4;
        block[at] = block[at + 1] = block[at + 2] = 0xFF;
        block[at + 3] = 0x7F;
      }
      break;
    default:  // a 16-bit field set to its largest value
      if (block.size() >= 64) {
        const size_t at = 8 + random() % 56;
        block[at] = 0xFF;
        block[at + 1] = 0xFF;
      }
      break;
  }
  std::map<int32_t, halftone_test::Bytes> stored;
  for (const auto& [number, bytes] : raw) stored[number] = halftone_test::compress(bytes);
  return stored;
}

}  // namespace

TEST(HalftoneEngineRobustness, MutatedPrintModeResourcesAreRefusedOrScreenedSafely) {
  std::mt19937 random(4343);
  const int32_t targets[] = {gen::kSmlColour, gen::kDither16, gen::kDitherOffset, gen::kLut8, gen::kIndexBlock};
  int32_t started = 0;
  for (int32_t round = 0; round < 120; ++round) {
    const int32_t target = targets[round % 5];
    engine_test::JobSpec spec;
    spec.width = 72;
    spec.ht_type = round % 2 == 0 ? 3 : 6;
    engine_test::Engine engine(spec, Mutated(random, target));
    ASSERT_EQ(engine.created, 0);
    if (engine.Start() != 0) continue;
    ++started;
    ASSERT_EQ(QRT_CPR_StartPage(engine.handle), 0);
    int32_t failure = 0;
    const auto planes =
        engine.Run(0, 6, [](int32_t ink, int32_t x, int32_t y) { return uint32_t((x * 5 + y * 3 + ink * 60) % 256); },
                   &failure);
    EXPECT_TRUE(planes.size() == 4 || failure != 0);
  }
  EXPECT_GT(started, 0) << "some mutations leave a usable print mode";
}
