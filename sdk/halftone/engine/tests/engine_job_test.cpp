// The engine end to end: an instance over generated resources screens
// generated ink images; the dot levels per ink follow the print mode's
// dot-size rates, and the bytes depend only on the page, not on how its
// bands are spread over instances and threads.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/tests/engine_test_support.h"

namespace {

using engine_test::Bytes;
using engine_test::Engine;
using engine_test::JobSpec;
using engine_test::kTile;
using engine_test::RateOf;

using engine_test::CountCodes;

}  // namespace

TEST(HalftoneEngine, DotLevelsPerInkFollowTheDotSizeRates) {
  Engine engine;
  ASSERT_EQ(engine.created, 0);
  ASSERT_EQ(engine.Start(), 0);
  int8_t codes[32] = {};
  ASSERT_EQ(QRT_CPR_GetOutputColorOrder(engine.handle, codes), 4);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[3], 0);
  EXPECT_EQ(engine.LineBytes(), 32);
  ASSERT_EQ(QRT_CPR_StartPage(engine.handle), 0);
  // C, M, Y, K at constant grades 0, 64, 128, 255 over two tiles.
  const std::array<int32_t, 4> grades = {0, 64, 128, 255};
  const auto planes = engine.Run(0, kTile, [&](int32_t ink, int32_t, int32_t) { return uint32_t(grades[size_t(ink)]); });
  ASSERT_EQ(planes.size(), 4u);
  for (size_t ink = 0; ink < 4; ++ink) engine_test::ExpectCodesAtTheRatesOf(planes[ink], 128, grades[ink], ink);
  EXPECT_EQ(QRT_CPR_EndPage(engine.handle), 0);
  EXPECT_EQ(QRT_CPR_EndJob(engine.handle), 0);
}

TEST(HalftoneEngine, HorizontalRampRaisesInkAmountMonotonically) {
  JobSpec spec;
  spec.width = 256;
  Engine engine(spec);
  ASSERT_EQ(engine.Start(), 0);
  const auto planes = engine.Run(0, kTile, [](int32_t, int32_t x, int32_t) { return uint32_t(x); });
  ASSERT_FALSE(planes.empty());
  // Ink amount (sum of codes) per 64-column quarter rises with the ramp.
  int64_t previous = -1;
  for (int32_t quarter = 0; quarter < 4; ++quarter) {
    int64_t amount = 0;
    for (const Bytes& line : planes[0]) {
      for (int32_t x = quarter * 64; x < quarter * 64 + 64; ++x) amount += (line[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
    }
    EXPECT_GT(amount, previous) << quarter;
    previous = amount;
  }
  int64_t first_column = 0;
  for (const Bytes& line : planes[0]) first_column += line[0] >> 6;
  EXPECT_EQ(first_column, 0) << "grade 0 prints nothing";
}

TEST(HalftoneEngine, SixteenBitInkAtWholeGradesMatchesEightBitInk) {
  JobSpec wide;
  wide.element_size = 2;
  Engine eight;
  Engine sixteen(wide);
  ASSERT_EQ(eight.Start(), 0);
  ASSERT_EQ(sixteen.Start(), 0);
  const auto level8 = [](int32_t ink, int32_t x, int32_t y) { return uint32_t((x * 3 + y + ink * 50) % 256); };
  const auto level16 = [&](int32_t ink, int32_t x, int32_t y) { return level8(ink, x, y) << 8; };
  const auto a = eight.Run(0, 16, level8);
  const auto b = sixteen.Run(0, 16, level16);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST(HalftoneEngine, OneBitOutputFiresTheSingleDropAtItsRate) {
  for (const int32_t ht_type : {3, 6}) {
    JobSpec spec;
    spec.bit_per_color = 1;
    spec.ht_type = ht_type;
    Engine engine(spec);
    ASSERT_EQ(engine.created, 0);
    ASSERT_EQ(engine.Start(), 0) << ht_type;
    EXPECT_EQ(engine.LineBytes(), 16) << "128 pixels, eight to a byte";
    ASSERT_EQ(QRT_CPR_StartPage(engine.handle), 0);
    const std::array<int32_t, 4> grades = {0, 64, 128, 255};
    const auto planes = engine.Run(0, kTile, [&](int32_t ink, int32_t, int32_t) { return uint32_t(grades[size_t(ink)]); });
    ASSERT_EQ(planes.size(), 4u);
    for (size_t ink = 0; ink < 4; ++ink) {
      int64_t drops = 0;
      for (const Bytes& line : planes[ink]) {
        for (int32_t x = 0; x < 128; ++x) drops += (line[size_t(x / 8)] >> (7 - x % 8)) & 1;
      }
      if (ht_type == 3) {
        EXPECT_EQ(drops, 2 * int64_t(RateOf(grades[ink]))) << "dither: the drop fires at its rate over a tile";
      } else {
        EXPECT_NEAR(double(drops) / (128.0 * 64), RateOf(grades[ink]) / 4080.0, 0.01) << "hybrid: the mean density";
      }
    }
  }
}

TEST(HalftoneEngine, SameBytesOnOneAndFifteenThreads) {
  constexpr int32_t kLines = 120;
  const auto level = [](int32_t ink, int32_t x, int32_t y) { return uint32_t((x * 7 + y * 5 + ink * 31) % 256); };
  Engine single;
  ASSERT_EQ(single.Start(), 0);
  const auto whole = single.Run(0, kLines, level);
  ASSERT_EQ(whole.size(), 4u);

  constexpr int32_t kThreads = 15;
  constexpr int32_t kBand = kLines / kThreads;
  std::vector<std::vector<std::vector<Bytes>>> parts(kThreads);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Engine engine;
      if (engine.Start() == 0) parts[size_t(t)] = engine.Run(t * kBand, kBand, level);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int32_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(parts[size_t(t)].size(), 4u) << t;
    for (size_t ink = 0; ink < 4; ++ink) {
      for (int32_t l = 0; l < kBand; ++l) {
        EXPECT_EQ(parts[size_t(t)][ink][size_t(l)], whole[ink][size_t(t * kBand + l)]) << "line " << t * kBand + l;
      }
    }
  }
}

TEST(HalftoneEngine, CreationChecksAndCopiesTheOptionRecords) {
  halftone_test::FakeHost host(engine_test::Blocks());
  _QRT_CALLBACK_FUNC callbacks = host.callbacks();
  const _QRT_CPR_IMAGE_INFO image = engine_test::ImageOf({});
  _QRT_CPR_HALFTONE_INFO halftone = engine_test::HalftoneOf({});
  QRT_CPR_HANDLE handle = reinterpret_cast<QRT_CPR_HANDLE>(1);
  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, nullptr, &halftone, nullptr, &callbacks, 1, 1), 20001);
  EXPECT_EQ(handle, reinterpret_cast<QRT_CPR_HANDLE>(1)) << "left alone without the required blocks";

  _QRT_CALLBACK_FUNC incomplete = callbacks;
  incomplete.string_length = nullptr;
  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, nullptr, &incomplete, 1, 1), 20002);
  EXPECT_EQ(handle, nullptr);

  _QRT_CPR_OPTION_INFO option{};
  QRT_CPR_GetDefaultValue(&option);
  const uint8_t bad_id[] = {0x41, 3, 0, 1, 2};
  option.printer_id = bad_id;
  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, &option, &callbacks, 1, 1), 20005);
  EXPECT_EQ(handle, nullptr);

  const uint8_t long_id[] = {0x30, 5, 0, 9, 1, 2, 3, 4};
  option.printer_id = long_id;
  ASSERT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, &option, &callbacks, 1, 2), 0);
  auto* e = static_cast<EngineInstance*>(handle);
  EXPECT_EQ(e->copySizes.printerId, 8u);
  EXPECT_NE(e->optionInfo.printer_id, long_id) << "the engine keeps its own copy";
  EXPECT_EQ(std::memcmp(e->optionInfo.printer_id, long_id, 8), 0);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(e->settings.mdfTable[i], 1024u);
  EXPECT_EQ(e->settings.reductionMethod, -1);
  EXPECT_EQ(e->dataController->areaCount, 0u) << "placeholder until job start";
  QRT_CPR_DeleteInstance(handle);

  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, &option, &callbacks, 1, 3), 20005)
      << "host binarization has at most two areas";
  halftone.output_type = 1010;
  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, &option, &callbacks, 1, 1), 20005)
      << "direct-ink output takes no printer identification";
  halftone.output_type = 21;
  EXPECT_EQ(QRT_CPR_CreateInstance(&handle, &image, &halftone, nullptr, &callbacks, 1, 1), 20008);
  EXPECT_EQ(host.outstanding, 0);
}

TEST(HalftoneEngine, JobSettingChecksByPrintDataType) {
  Engine tvr2;
  _QRT_CPR_JOB_SETTING job{};
  QRT_CPR_GetDefaultJobSetting(&job);
  job.DitherOutbit = 11;  // not looked at for host binarization with 8-bit ink
  job.DitherOrderType = 1;
  EXPECT_EQ(QRT_CPR_StartJob(tvr2.handle, &job), 60002) << "the host binarizer reads row-ordered matrices only";
  job.DitherOrderType = 0;
  EXPECT_EQ(QRT_CPR_StartJob(tvr2.handle, &job), 0);
  EXPECT_EQ(QRT_CPR_StartJob(tvr2.handle, &job), 60002) << "a job starts once";
  EXPECT_EQ(QRT_CPR_StartJob(nullptr, &job), 60001);
  job.InkElement = 3;
  EXPECT_EQ(QRT_CPR_StartJob(tvr2.handle, &job), 60002);

  halftone_test::FakeHost host(engine_test::Blocks());
  _QRT_CALLBACK_FUNC callbacks = host.callbacks();
  const _QRT_CPR_IMAGE_INFO image = engine_test::ImageOf({});
  const _QRT_CPR_HALFTONE_INFO halftone = engine_test::HalftoneOf({});
  QRT_CPR_HANDLE rh = nullptr;
  ASSERT_EQ(QRT_CPR_CreateInstance(&rh, &image, &halftone, nullptr, &callbacks, kPrintDataRh, 1), 0);
  QRT_CPR_GetDefaultJobSetting(&job);
  job.DitherOutbit = 11;
  EXPECT_EQ(QRT_CPR_StartJob(rh, &job), 60002);
  job.DitherOutbit = 12;
  job.SmlOutdot = 1;
  EXPECT_EQ(QRT_CPR_StartJob(rh, &job), 60008) << "the RH form is not built";
  EXPECT_EQ(job.SmlOutdot, 3) << "kept only for one-bit monochrome output";
  QRT_CPR_DeleteInstance(rh);
}

TEST(HalftoneEngine, QueriesAndPassThroughsBeforeAndAfterJobStart) {
  Engine engine;
  int8_t codes[32] = {};
  EXPECT_EQ(QRT_CPR_GetOutputColorOrder(engine.handle, codes), 0);
  const uint8_t colour[3] = {1, 2, 3};
  uint8_t inks[32] = {};
  const _QRT_CPR_IMAGE_INFO rgb{3, 1, 1, 0, 128, 0};
  EXPECT_EQ(QRT_CPR_GetColorConvertData(engine.handle, inks, colour, 0, &rgb), 93005);
  uint64_t dots = 77;
  EXPECT_EQ(QRT_CPR_GetDotCount64(engine.handle, &dots), 92003);
  EXPECT_EQ(dots, 77u);
  EXPECT_EQ(QRT_CPR_StartPage(engine.handle), 80002);
  EXPECT_EQ(QRT_CPR_StartPage(nullptr), 80001);
  ASSERT_EQ(engine.Start(), 0);
  int32_t ink_size = 0;
  EXPECT_EQ(QRT_CPR_GetInkBufferSize(engine.handle, &ink_size), 0);
  EXPECT_EQ(ink_size, 136) << "128 pixels rounded up past the line, one byte each";
  int32_t lut0 = 0, lut255 = 0, sml0[32], sml255[32], dec0[32], dec255[32];
  EXPECT_EQ(QRT_CPR_GetDoubleGamma(engine.handle, 0, -1, &lut0, &lut255, sml0, sml255, dec0, dec255), 0);
  EXPECT_EQ(lut0, -1);
  EXPECT_EQ(sml0[3], 100);
  EXPECT_EQ(QRT_CPR_GetDoubleGamma(engine.handle, 1, -1, &lut0, &lut255, sml0, sml255, dec0, dec255), 92502);
  int marker = 0;
  _QRT_CPR_BRS_FUNC brs{{&marker, nullptr}};
  EXPECT_EQ(QRT_CPR_SetBRSFunc(engine.handle, &brs), 3000002);
  _QRT_CPR_DATASHIFT_FUNC shift{{&marker, nullptr, nullptr}};
  EXPECT_EQ(QRT_CPR_SetDataShiftFunc(engine.handle, &shift), 0);
  shift.entries[1] = &marker;
  EXPECT_EQ(QRT_CPR_SetDataShiftFunc(engine.handle, &shift), 3010002);
  const uint8_t* slut = nullptr;
  int32_t slut_size = 0;
  EXPECT_EQ(QRT_CPR_GetSlut(engine.handle, &slut, nullptr), 210003);
  EXPECT_NE(QRT_CPR_GetSlut(engine.handle, &slut, &slut_size), 0);

  // A band that starts left of the page or below zero is refused before
  // anything is converted.
  uint8_t* out[4] = {};
  const uint8_t* in[4] = {};
  int32_t flag = 0;
  EXPECT_EQ(QRT_CPR_Halftone(engine.handle, out, &flag, in, nullptr, 128, -1, 1, 0), 90002);
  EXPECT_EQ(QRT_CPR_Halftone(engine.handle, out, &flag, in, nullptr, 129, 0, 1, 0), 90002)
      << "wider than the instance's lines";
  EXPECT_EQ(flag, 0);
}

TEST(HalftoneEngine, SetValueChecksAreaAndId) {
  Engine engine;
  const int32_t flag = 1;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_CLEAR_FLAG, -2, &flag), 50003);
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_CLEAR_FLAG, 0, &flag), 50031) << "output type 1 has no ink 10";
  const int32_t off = 0;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_CLEAR_FLAG, 0, &off), 0);
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, 9999, 0, &off), 50005);
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, 9999, 0, nullptr), 50002);
  EXPECT_EQ(QRT_CPR_SetValue(nullptr, 9999, 0, &off), 50001);
  std::array<uint32_t, 32> mdf{};
  mdf.fill(512);
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_MDF, 0, mdf.data()), 0);
  EXPECT_EQ(static_cast<EngineInstance*>(engine.handle)->settings.mdfTable[5], 512u);
  const int32_t method = 0;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_REDUCTION_METHOD, 0, &method), 50019)
      << "only a halving instance takes a reduction method";
  const int32_t text = 3;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_TEXT_ENHANCE, 0, &text), 50020);
}

TEST(HalftoneEngine, HalvedMultiDutyHalvesTheDotsOfEveryInk) {
  Engine full;
  Engine half;
  std::array<uint32_t, 32> mdf{};
  mdf.fill(512);
  ASSERT_EQ(QRT_CPR_SetValue(half.handle, QRT_CPR_VALUE_MDF, -1, mdf.data()), 0);
  ASSERT_EQ(full.Start(), 0);
  ASSERT_EQ(half.Start(), 0);
  const auto level = [](int32_t, int32_t, int32_t) { return uint32_t(200); };
  const auto a = full.Run(0, kTile, level);
  const auto b = half.Run(0, kTile, level);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  const auto amount = [](const std::array<int64_t, 4>& c) { return c[1] * 10 + c[2] * 20 + c[3] * 40; };
  const int64_t full_amount = amount(CountCodes(a[0], 128));
  const int64_t half_amount = amount(CountCodes(b[0], 128));
  EXPECT_NEAR(double(half_amount) / double(full_amount), 0.5, 0.02);
}

TEST(HalftoneEngine, HybridErrorDiffusionKeepsEachInksMeanDensity) {
  for (const int32_t ht_type : {5, 6}) {
    JobSpec spec;
    spec.ht_type = ht_type;
    Engine engine(spec);
    ASSERT_EQ(engine.Start(), 0) << ht_type;
    ASSERT_EQ(QRT_CPR_StartPage(engine.handle), 0);
    const std::array<int32_t, 4> grades = {0, 30, 128, 240};
    const auto planes = engine.Run(0, 128, [&](int32_t ink, int32_t, int32_t) { return uint32_t(grades[size_t(ink)]); });
    ASSERT_EQ(planes.size(), 4u);
    for (size_t ink = 0; ink < 4; ++ink) {
      const auto counts = CountCodes(planes[ink], 128);
      const double drops = double(counts[1] + counts[2] + counts[3]) / (128.0 * 128.0);
      // Every drop, whatever its size, carries one full drop of the
      // cumulative coverage 3r of the three drop sizes.
      EXPECT_NEAR(drops, 3.0 * RateOf(grades[ink]) / 4080.0, 0.01) << "ht " << ht_type << " ink " << ink;
    }
  }
}

TEST(HalftoneEngine, HybridPagesRepeatByteForByteOnFifteenThreads) {
  JobSpec spec;
  spec.ht_type = 6;
  const auto level = [](int32_t ink, int32_t x, int32_t y) { return uint32_t((x * 3 + y * 2 + ink * 40) % 256); };
  const auto page = [&] {
    Engine engine(spec);
    if (engine.Start() != 0 || QRT_CPR_StartPage(engine.handle) != 0) return std::vector<std::vector<Bytes>>{};
    return engine.Run(0, 48, level);
  };
  const auto reference = page();
  ASSERT_EQ(reference.size(), 4u);
  std::vector<std::vector<std::vector<Bytes>>> pages(15);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < pages.size(); ++t) threads.emplace_back([&, t] { pages[t] = page(); });
  for (std::thread& t : threads) t.join();
  for (const auto& p : pages) EXPECT_EQ(p, reference);
}

TEST(HalftoneEngine, WhitePrintAndPixelUnderWhiteValues) {
  Engine engine;
  const int32_t both = 2;
  const int32_t three = 3;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_OUTPUT, 0, &three), 50008);
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_OUTPUT, 0, &both), 0);
  auto* e = static_cast<EngineInstance*>(engine.handle);
  EXPECT_EQ(e->settings.wPrintParam.w_output_type, 2);
  std::array<uint32_t, 67> w{};
  w[64] = 0xFF000;
  w[65] = 0x1000;
  w[66] = 16;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 0);
  EXPECT_EQ(e->settings.wPrintParam.set_flags & 1u, 1u);
  w[66] = 17;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 50011);
  const int32_t on = 1;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_PIXEL_UNDER_WHITE, 0, &on), 50018)
      << "under-white needs CMYK input";
  EXPECT_EQ(e->settings.pixelUnderWhite, 0) << "a refused mode is not stored";
  // A 16-bit host-binarizing job refuses white print and pixel-under-white.
  QRT_CPR_GetDefaultJobSetting(&engine.job);
  engine.job.InkElement = 2;
  EXPECT_EQ(QRT_CPR_StartJob(engine.handle, &engine.job), 60002);
}
