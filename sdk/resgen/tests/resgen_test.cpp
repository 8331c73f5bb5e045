// What the generator writes: the files in build/bin are the resource set, and
// every TDFF document round-trips through the SDK's reader and writer byte for
// byte, in both byte orders.

#include <string>

#include <gtest/gtest.h>

#include "sdk/common/tdff/tdff_data.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/resgen/print_mode_index.h"
#include "sdk/resgen/resource_set.h"

namespace {

using namespace dtf::sdk_resgen;

TEST(ResourceGenerator, BuildFolderHoldsTheResourceSet) {
  for (const GeneratedFile& file : synthetic_resource_set()) {
    EXPECT_EQ(sdk_test::read_bytes(sdk_test::bin_dir() / file.name), file.bytes) << file.name;
  }
}

TEST(ResourceGenerator, WritesIntoAFreshFolder) {
  sdk_test::TempDir dir;
  write_resource_set(dir.str());
  EXPECT_TRUE(std::filesystem::exists(dir / "tvmc51/tvmc_pmi.tdf"));
  EXPECT_EQ(sdk_test::read_text(dir / "modules.ini"),
            "// Synthetic SDK configuration written by sdk_resgen; paths are relative to this file.\n"
            "CR=./TVHD_CM54.bin\nPM=./TVHD_PM54.tdf\nHT_ThreadNum=4\nDefSpoolType=0\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp");
  }
}

class TdffRoundTrip : public ::testing::TestWithParam<uint16_t> {};

// The generator's independent encoder and the SDK's writer agree to the
// byte: a document loaded for editing saves back exactly as generated.
TEST_P(TdffRoundTrip, GeneratedDocumentsSaveBackUnchanged) {
  const uint16_t mark = GetParam();
  for (Series series : {Series::ru54, Series::za51}) {
    for (const PrintModeIndexSpec& spec : {synthetic_print_mode_index(series), synthetic_added_media_index(series)}) {
      const std::vector<uint8_t> generated = encode_tdff_document(build_print_mode_index(spec), mark);
      CTdffData doc;
      ASSERT_EQ(doc.Load(generated.data(), static_cast<uint32_t>(generated.size()), TDFF_MODE_EDIT), 0u);
      EXPECT_STREQ(doc.GetSignature(), "TDFF");
      uint32_t needed = 0;
      ASSERT_EQ(doc.Save(nullptr, 0, &needed, mark), 0x3100u);
      std::vector<uint8_t> saved(needed, 0);
      ASSERT_EQ(doc.Save(saved.data(), needed, &needed, mark), 0u);
      EXPECT_EQ(saved, generated) << spec.signature;

      // Read back with the other byte order's writer and compare meaning.
      std::vector<uint8_t> swapped(needed, 0);
      const uint16_t other = mark == 0 ? 0x1111 : 0;
      ASSERT_EQ(doc.Save(swapped.data(), needed, &needed, other), 0u);
      EXPECT_EQ(swapped, encode_tdff_document(build_print_mode_index(spec), other));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TdffRoundTrip, ::testing::Values(uint16_t{0}, uint16_t{0x1111}),
                         [](const auto& info) { return info.param == 0 ? "LittleEndian" : "BigEndian"; });

}  // namespace
