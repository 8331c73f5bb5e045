// Double-gamma tables and the ink-amount customizer: the integer tables, the
// floating-point curve, the total ink limit and the special-ink creators.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/halftone/resources/gamma/double_gamma.h"
#include "sdk/halftone/resources/gamma/ink_amount_customizer.h"

namespace {

struct LimitTables {
  std::vector<uint8_t> limit = std::vector<uint8_t>(kLimitTableSize, 0);
  std::vector<int32_t> scale;
  std::unique_ptr<TOTALINK2GRAD_TABLE_ST> grad = std::make_unique<TOTALINK2GRAD_TABLE_ST>();
  explicit LimitTables(int32_t counted) : scale(static_cast<size_t>(262144 * counted), 0) { grad->count = 0; }
};

// n straight inks (duty 100 %, gammas 100/100) with codes 1..n, all counted.
std::unique_ptr<CInkAmountCustomizer> straight_customizer(int32_t n, std::vector<int32_t> counted = {}) {
  std::vector<int32_t> duty(static_cast<size_t>(n), 1024);
  std::vector<int32_t> gamma(static_cast<size_t>(n), 100);
  std::vector<int32_t> codes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) codes[static_cast<size_t>(i)] = i + 1;
  if (counted.empty()) counted = codes;
  auto c = std::make_unique<CInkAmountCustomizer>();
  EXPECT_EQ(c->Initialize(duty.data(), gamma.data(), gamma.data(), n, codes.data(), codes.data(),
                          static_cast<int32_t>(counted.size()), counted.data()),
            0);
  return c;
}

}  // namespace

TEST(DoubleGammaTables, StraightLineDecodesAndEncodesExactly) {
  uint32_t decode[256];
  uint32_t encode[257];
  ASSERT_EQ(GetDbgDecTable(decode, 100, 100), 0);
  ASSERT_EQ(GetDbgEncTable(encode, 100, 100), 0);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(decode[i], 256 * i);
  for (uint32_t j = 0; j < 256; ++j) {
    EXPECT_EQ(encode[j], 32 * j);
    EXPECT_EQ(EncodeDoubleGamma(encode, 256 * j), static_cast<int32_t>(j));
  }
  EXPECT_EQ(encode[256], encode[255]);
  EXPECT_EQ(EncodeDoubleGamma(encode, 65535), 255);
  EXPECT_EQ(GetDbgDecTable(nullptr, 100, 100), 1);
  const uint8_t pair[2] = {10, 20};
  EXPECT_EQ(GetMeanInkValueDecodeEncode(pair, decode, nullptr, encode), -1);
  EXPECT_EQ(GetMeanInkValueDecodeEncode(pair, decode, decode, encode), 15);
}

TEST(DoubleGammaTables, HigherGammaAtZeroLiesBelowTheStraightLine) {
  uint32_t decode[256];
  uint32_t encode[257];
  ASSERT_EQ(GetDbgDecTable(decode, 200, 100), 0);
  ASSERT_EQ(GetDbgEncTable(encode, 200, 100), 0);
  for (uint32_t i = 1; i < 250; ++i) EXPECT_LT(decode[i], 256 * i) << i;
  for (uint32_t i = 250; i < 256; ++i) EXPECT_LE(decode[i], 256 * i) << i;
  EXPECT_GT(EncodeDoubleGamma(encode, 128 * 256), 128);
}

// g255 below 100 made the top decode entries exceed 65535, and the pair mean
// then read past the 257-entry encode table; g255 = 0 divided by zero.
TEST(DoubleGammaTables, DecodeEntriesStayWithinSixteenBitsForEveryGammaPair) {
  struct Case {
    int32_t g0;
    int32_t g255;
  };
  for (const Case c : {Case{100, 99}, Case{150, 50}, Case{100, 1}, Case{100, 0}, Case{0, 0}, Case{50, 200}}) {
    uint32_t decode[256];
    uint32_t encode[257];
    ASSERT_EQ(GetDbgDecTable(decode, c.g0, c.g255), 0) << c.g0 << "/" << c.g255;
    GetDbgEncTable(encode, c.g0, c.g255);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_LE(decode[i], 65535u) << c.g0 << "/" << c.g255 << " at " << i;
    for (uint32_t i = 1; i < 256; ++i) ASSERT_GE(decode[i], decode[i - 1]) << c.g0 << "/" << c.g255 << " at " << i;
    const uint8_t top[2] = {255, 255};
    const int32_t mean = GetMeanInkValueDecodeEncode(top, decode, decode, encode);
    EXPECT_GE(mean, 0);
    EXPECT_LE(mean, 255);
  }
  uint32_t decode[256];
  GetDbgDecTable(decode, 100, 99);
  EXPECT_EQ(decode[255], 65535u) << "65943 clamped";
}

TEST(DoubleGammaCurve, InverseTableAndLookups) {
  CEncodeDecode straight;
  straight.Initialize(100, 100, 4.0, -5.0, 2.0);
  EXPECT_DOUBLE_EQ(straight.InvDblGammaY(100.4), 100);
  EXPECT_DOUBLE_EQ(straight.InvDblGammaY(-3), 0);
  EXPECT_DOUBLE_EQ(straight.InvDblGammaY(300), 255);

  CDoubleGammaTable table;
  EXPECT_FALSE(table.IsEnabled());
  table.Initialize(180, 90, 4080);
  EXPECT_TRUE(table.IsEnabled());
  EXPECT_EQ(table.Amount2Grad2(70000), table.Amount2Grad2(65535));
  for (int g = 0; g < 256; ++g) {
    EXPECT_EQ(table.Grad2AmountInt32(static_cast<uint8_t>(g)),
              static_cast<int32_t>(std::trunc(table.Grad2Amount2(static_cast<uint8_t>(g)) + 0.5)));
    EXPECT_LE(table.Grad2Amount2(static_cast<uint8_t>(g)), 65535.0);
  }
  // Decoding an amount and encoding it back lands on the same gradation
  // (below 255 x 100 / g255 percent, where amounts saturate at 65535).
  for (int g = 0; g < 230; g += 17) {
    EXPECT_NEAR(table.Amount2Grad2(static_cast<uint32_t>(table.Grad2AmountInt32(static_cast<uint8_t>(g)))), g, 1);
  }
}

TEST(TotalInkLimit, PixelsWithinTheLimitPassAndAboveItAreScaledTogether) {
  auto c = straight_customizer(3, {1, 2});  // ink 3 does not count
  LimitTables tables(2);
  ASSERT_EQ(c->CreateTotalInkLimitObj(100, tables.limit.data(), tables.scale.data(),
                                      static_cast<int32_t>(tables.scale.size())),
            0);
  CTotalInkLimit2* limit = c->TotalInkLimit();
  ASSERT_NE(limit, nullptr);
  const int32_t under[3] = {100, 100, 255};
  int32_t out[3] = {};
  ASSERT_EQ(limit->GetInkAmount(3, under, out), 0);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), std::vector<int32_t>(under, under + 3));
  EXPECT_EQ(limit->GetTotalInk(), 200 * 256);

  const int32_t over[3] = {255, 255, 77};
  int32_t limited[3] = {-1, -1, -1};
  ASSERT_EQ(limit->GetInkAmount(3, over, limited), 0);
  EXPECT_EQ(limit->GetTotalInk(), 65536);
  EXPECT_NEAR(limited[0], 128, 1);
  EXPECT_NEAR(limited[1], 128, 1);
  EXPECT_EQ(limited[2], -1) << "an ink that does not count is not written";
  EXPECT_EQ(c->GetTotalInkMax(), 1000);
}

TEST(TotalInkLimit, ScaleTableFollowsTheLimitAmount) {
  auto c = straight_customizer(2);
  LimitTables tables(2);
  ASSERT_EQ(c->CreateTotalInkLimitObj(250, tables.limit.data(), tables.scale.data(),
                                      static_cast<int32_t>(tables.scale.size())),
            0);
  EXPECT_EQ(tables.scale[163840], 1000);
  EXPECT_EQ(tables.scale[327680], 500);
  auto none = straight_customizer(2);
  EXPECT_EQ(none->GetTotalInkMax(), 0);
}

// With a per-ink stride of 1000 x 256 bytes, scale 1000 of ink c was scale 0
// of ink c + 1 (for the last ink, the start of the amounts): a pixel just
// above the limit came out with the next ink's zero-scale gradations.
TEST(TotalInkLimit, ScaleOneThousandOfEveryInkIsItsOwnRow) {
  auto c = straight_customizer(20);
  LimitTables tables(20);
  // A limit of 107 % is 70123; gradations summing to 274 total 70144, just
  // above it, and scale round(999.7) = 1000.
  ASSERT_EQ(c->CreateTotalInkLimitObj(107, tables.limit.data(), tables.scale.data(),
                                      static_cast<int32_t>(tables.scale.size())),
            0);
  std::vector<int32_t> pixel(20, 13);
  for (int i = 0; i < 14; ++i) pixel[static_cast<size_t>(i)] = 14;
  ASSERT_EQ(tables.scale[70144], 1000);
  std::vector<int32_t> out(20, -1);
  ASSERT_EQ(c->TotalInkLimit()->GetInkAmount(20, pixel.data(), out.data()), 0);
  EXPECT_EQ(out, pixel) << "scale 1000 keeps every gradation";

  // Scale 1000 itself: every ink's row is the identity, the last one too.
  for (int32_t ink = 0; ink < 20; ++ink) {
    const uint8_t* row = tables.limit.data() + kLimitTableHead + static_cast<size_t>(ink) * kLimitInkStride + 1000u * 256;
    for (int g = 0; g < 256; ++g) ASSERT_EQ(row[g], g) << "ink " << ink;
    int32_t amount = 0;
    std::memcpy(&amount, tables.limit.data() + kLimitAmountsAt + 4u * (ink * kLimitInkStride + 1000u * 256 + 255), 4);
    ASSERT_EQ(amount, 65280) << "ink " << ink;
  }
}

TEST(SpecialInkCreators, FromTotalFromSpecificAndTheirTables) {
  auto c = straight_customizer(3);
  LimitTables tables(3);
  ASSERT_EQ(c->CreateInkCreatorDtfObj(2, -200, 7, 2, tables.grad.get(), 1), 0);
  const auto& creator = *c->Creators().back();
  EXPECT_EQ(creator.GetGrad(0), 7);
  EXPECT_EQ(creator.GetGrad(1), 200);
  EXPECT_EQ(creator.GetGrad(3 * 65536 - 1), 200);
  EXPECT_EQ(tables.grad->count, 1);
  EXPECT_EQ(tables.grad->codes[0], 240);

  ASSERT_EQ(c->CreateInkCreatorDtfObj(2, 50, 0, 2, tables.grad.get(), 1), 0) << "same type again";
  EXPECT_EQ(c->Creators().size(), 1u);

  std::vector<int32_t> codes = {1, 2, 231};
  std::vector<int32_t> duty(3, 1024);
  std::vector<int32_t> gamma(3, 100);
  CInkAmountCustomizer specific;
  ASSERT_EQ(specific.Initialize(duty.data(), gamma.data(), gamma.data(), 3, codes.data(), codes.data(), 2, codes.data()),
            0);
  ASSERT_EQ(specific.CreateInkCreatorDtfObj(10003, 100, 0, 0, tables.grad.get(), 0), 0);
  const auto& follower = *specific.Creators().back();
  for (int g = 1; g < 256; ++g) {
    const uint8_t pixel[3] = {0, 0, static_cast<uint8_t>(g)};
    const uint8_t v = const_cast<CSpecialInkCreator&>(follower).GetInkAmount(0, pixel, nullptr, nullptr);
    EXPECT_GE(v, 1);
    EXPECT_NEAR(v, g, 1);
  }
  std::vector<int32_t> custom;
  specific.GetCustomInk(custom);
  EXPECT_EQ(custom, std::vector<int32_t>{231});
  EXPECT_EQ(specific.CreateInkCreatorDtfObj(7, 100, 0, 0, tables.grad.get(), 0), HT_CUSTOMIZER_ERR_PARAM);
  EXPECT_EQ(specific.CreateInkCreatorDtfObj(3, 100, 0, 0, nullptr, 0), HT_CUSTOMIZER_ERR_PARAM);
}

TEST(SpecialInkCreators, TwentyFirstTableIsNotStored) {
  auto c = straight_customizer(2);
  LimitTables tables(2);
  tables.grad->count = 20;
  ASSERT_EQ(c->CreateInkCreatorUvObj(6, 50, 0, 1, tables.grad.get(), 1), 0);
  EXPECT_EQ(tables.grad->count, 20);
}

TEST(InkAmountCustomizer, RefusesMoreInksThanItsTablesHold) {
  std::vector<int32_t> values(21, 100);
  std::vector<int32_t> codes(21);
  for (int i = 0; i < 21; ++i) codes[static_cast<size_t>(i)] = i;
  CInkAmountCustomizer c;
  EXPECT_EQ(c.Initialize(values.data(), values.data(), values.data(), 21, codes.data(), codes.data(), 2, codes.data()),
            HT_CUSTOMIZER_ERR_PARAM);
  EXPECT_EQ(c.Initialize(values.data(), values.data(), values.data(), 0, codes.data(), codes.data(), 2, codes.data()),
            HT_CUSTOMIZER_ERR_PARAM);
}

TEST(InkAmountCustomizer, DirectInputCodesKeepTheCustomizerOrder) {
  std::vector<int32_t> codes = {5, 231, 7, -1};
  std::vector<int32_t> duty(4, 1024);
  std::vector<int32_t> gamma(4, 100);
  CInkAmountCustomizer c;
  ASSERT_EQ(c.Initialize(duty.data(), gamma.data(), gamma.data(), 4, codes.data(), codes.data(), 2, codes.data()), 0);
  LimitTables tables(2);
  ASSERT_EQ(c.CreateInkCreatorDtfObj(3, 100, 0, 1, tables.grad.get(), 0), 0);
  const int32_t given[2] = {7, 5};
  int32_t* result = nullptr;
  ASSERT_EQ(c.GetInkDirectInputCode(&result, given, 2), 3);
  EXPECT_EQ(std::vector<int32_t>(result, result + 3), (std::vector<int32_t>{5, 231, 7}));
  result = nullptr;
  EXPECT_EQ(c.GetInkDirectInputCode(&result, nullptr, 0), 3) << "the previous list is reported";
}
