#include "rip/annotations/data_matrix.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dmtx.h>
#include <gtest/gtest.h>

namespace {

using dtf::DataMatrixSymbol;
using dtf::encode_data_matrix_ecc200;

// Renders the symbol with a quiet zone and reads it back with libdmtx's own
// decoder: the only real proof that the matrix is a valid, correctly
// oriented symbol.
std::string decode_with_libdmtx(const DataMatrixSymbol& symbol) {
  constexpr int kScale = 4;
  constexpr int kQuiet = 3;
  const int n = symbol.size_modules;
  const int side = (n + 2 * kQuiet) * kScale;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 255);
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      if (symbol.modules[static_cast<std::size_t>(row) * n + col] == 0) continue;
      for (int dy = 0; dy < kScale; ++dy) {
        // Buffer rows top first, as the symbol is printed.
        const int y = (row + kQuiet) * kScale + dy;
        for (int dx = 0; dx < kScale; ++dx) pixels[static_cast<std::size_t>(y) * side + (col + kQuiet) * kScale + dx] = 0;
      }
    }
  }

  DmtxImage* image = dmtxImageCreate(pixels.data(), side, side, DmtxPack8bppK);
  if (image == nullptr) return "<no image>";
  DmtxDecode* decoder = dmtxDecodeCreate(image, 1);
  std::string text = "<not found>";
  if (decoder != nullptr) {
    DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), 5000);
    if (DmtxRegion* region = dmtxRegionFindNext(decoder, &timeout)) {
      if (DmtxMessage* message = dmtxDecodeMatrixRegion(decoder, region, DmtxUndefined)) {
        text.assign(reinterpret_cast<const char*>(message->output), static_cast<std::size_t>(message->outputIdx));
        dmtxMessageDestroy(&message);
      } else {
        text = "<undecodable>";
      }
      dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decoder);
  }
  dmtxImageDestroy(&image);
  return text;
}

unsigned module_at(const DataMatrixSymbol& s, int row, int col) {
  return s.modules[static_cast<std::size_t>(row) * s.size_modules + col];
}

TEST(DataMatrix, EncodedLabelsDecodeBackToTheirText) {
  const std::vector<std::string> labels = {
      "A",
      "shirt_front_final.png x3",
      "Sheet 12 \xe2\x80\x94 \xd0\xbf\xd0\xb5\xd1\x87\xd0\xb0\xd1\x82\xd1\x8c",  // em dash and Cyrillic
      std::string(300, '7'),
      std::string("nul\0byte", 8),
  };
  for (const auto& label : labels) {
    const DataMatrixSymbol symbol = encode_data_matrix_ecc200(label);
    ASSERT_EQ(symbol.modules.size(), static_cast<std::size_t>(symbol.size_modules) * symbol.size_modules);
    EXPECT_EQ(decode_with_libdmtx(symbol), label) << "label of " << label.size() << " bytes";
  }
}

TEST(DataMatrix, FinderPatternIsOnTheLeftAndBottomWithClocksOpposite) {
  for (const std::string& label : std::vector<std::string>{"A", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", std::string(500, 'q')}) {
    const DataMatrixSymbol s = encode_data_matrix_ecc200(label);
    const int n = s.size_modules;
    EXPECT_EQ(module_at(s, 0, 0), 1u);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(module_at(s, n - 1, i), 1u) << "bottom row, column " << i;
      EXPECT_EQ(module_at(s, i, 0), 1u) << "left column, row " << i;
    }
    // The timing pattern: the top row alternates dark/light from the left,
    // the right column alternates from the bottom. Only symbols with a
    // single data region have them on the outer edge alone, which is enough
    // to pin the orientation.
    if (n <= 26) {
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(module_at(s, 0, i), i % 2 == 0 ? 1u : 0u) << "top row, column " << i;
        EXPECT_EQ(module_at(s, n - 1 - i, n - 1), i % 2 == 0 ? 1u : 0u) << "right column, row " << i;
      }
    }
    for (auto m : s.modules) ASSERT_LE(m, 1u);
  }
}

TEST(DataMatrix, SizeGrowsWithTheDataToTheLargestSquare) {
  // ASCII encodation: one codeword per upper-case letter. Square capacities
  // are 3 (10×10), 5 (12×12) … 1558 (144×144) data codewords.
  struct Case { std::size_t letters; int size; };
  for (const Case c : {Case{1, 10}, Case{3, 10}, Case{4, 12}, Case{5, 12}, Case{6, 14}, Case{1558, 144}}) {
    const DataMatrixSymbol s = encode_data_matrix_ecc200(std::string(c.letters, 'A'));
    EXPECT_EQ(s.size_modules, c.size) << c.letters << " letters";
    EXPECT_EQ(s.modules.size(), static_cast<std::size_t>(c.size) * c.size);
  }
}

TEST(DataMatrix, TextBeyondTheLargestSymbolFailsWithItsByteCount) {
  try {
    encode_data_matrix_ecc200(std::string(1559, 'A'));
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Data Matrix ECC200 could not encode the label (1559 UTF-8 bytes)");
  }
}

TEST(DataMatrix, EmptyAndOversizedInputsAreRefusedBeforeEncoding) {
  try {
    encode_data_matrix_ecc200("");
    FAIL() << "expected an exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Data Matrix ECC200 cannot encode an empty label");
  }
  // The length is checked before a byte is read, so a view that only claims
  // 2^31 bytes is enough to reach the limit.
  const char byte = 'x';
  const std::string_view huge(&byte, std::size_t{1} << 31);
  try {
    encode_data_matrix_ecc200(huge);
    FAIL() << "expected an exception";
  } catch (const std::length_error& e) {
    EXPECT_STREQ(e.what(), "Data Matrix ECC200 label exceeds the encoder input limit");
  }
}

TEST(DataMatrix, SameTextGivesTheSameMatrixOnEveryThread) {
  const std::string label = "Nest 7 / sheet 2 / 23.0 x 41.5 in";
  const DataMatrixSymbol reference = encode_data_matrix_ecc200(label);
  std::vector<DataMatrixSymbol> results(8);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &label] { r = encode_data_matrix_ecc200(label); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) {
    EXPECT_EQ(r.size_modules, reference.size_modules);
    EXPECT_EQ(r.modules, reference.modules);
  }
}

}  // namespace
