// Tagged resources and LUT resources: reading what the generator writes,
// writing back, the tag-set rules, the depth conversions, and replacing a
// resource file whole.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/halftone/resources/tagged/lut_resource.h"
#include "sdk/halftone/resources/tagged/qrt_resource.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using dtf::sdk_resgen::Bytes;
namespace gen = dtf::sdk_resgen;

const signed char* sc(const Bytes& b) { return reinterpret_cast<const signed char*>(b.data()); }

// A 3-input colour table with g points per axis and the given outputs; the
// value of output k at node n is (n * 7 + k * 31) mod 256 (x 257 when 16-bit).
gen::TagBytes colour(bool wide, uint8_t g, uint8_t outputs) {
  gen::ColorTableTag t;
  t.signature = wide ? "wlut" : "clut";
  t.attribute = 9;
  t.grid_counts = {g, g, g};
  for (uint8_t k = 0; k < outputs; ++k) t.ink_positions.push_back(static_cast<uint8_t>(k + 1));
  for (int axis = 0; axis < 3; ++axis) {
    for (uint8_t i = 0; i < g; ++i) {
      const uint16_t p = static_cast<uint16_t>(g > 1 ? 255 * i / (g - 1) : 0);
      t.grid_points.push_back(wide ? static_cast<uint16_t>(p << 8) : p);
    }
  }
  const int nodes = g * g * g;
  for (int n = 0; n < nodes; ++n) {
    for (uint8_t k = 0; k < outputs; ++k) {
      const uint16_t v = static_cast<uint16_t>((n * 7 + k * 31) % 256);
      t.values.push_back(wide ? static_cast<uint16_t>(v * 257) : v);
    }
  }
  return gen::color_table_tag(t);
}

gen::TagBytes mono(bool wide) {
  gen::MonochromeTag t;
  t.signature = wide ? "wmlt" : "mlut";
  t.grid = 3;
  t.grid_points = {0, 128, 255};
  t.values = wide ? std::vector<uint16_t>{0, 128 * 257, 65535} : std::vector<uint16_t>{0, 128, 255};
  return gen::monochrome_tag(t);
}

Bytes lut_resource(bool wide, uint8_t g = 3, uint8_t outputs = 4) {
  return gen::encode_tagged_resource({gen::raw_tag("rstp", {1}), colour(wide, g, outputs), mono(wide),
                                      gen::gamma_conversion_tag(wide, {0, 1, 2, 255})});
}

Bytes write_lut(CTKRPLUTResource& lut, int type) {
  int size = 0;
  EXPECT_EQ(lut.GetResourceSize(size), 1);
  Bytes out(static_cast<size_t>(size) + 200000, 0xCC);  // room for a widened resource
  EXPECT_EQ(lut.Write(reinterpret_cast<signed char*>(out.data()), static_cast<int>(out.size()), type), 1);
  int written = 0;
  lut.GetResourceSize(written);
  out.resize(static_cast<size_t>(written));
  return out;
}

}  // namespace

TEST(TaggedResource, EmptyResourceAndRefusedHeaders) {
  Bytes empty = gen::encode_tagged_resource({});
  ASSERT_EQ(empty.size(), 24u);
  CTKRPQrtResource resource;
  EXPECT_TRUE(resource.read(static_cast<int>(empty.size()), sc(empty), 0));
  EXPECT_EQ(resource.count(), 0);
  EXPECT_FALSE(resource.read(static_cast<int>(empty.size()), sc(empty), 1));
  empty[15] = '4';
  EXPECT_FALSE(resource.read(static_cast<int>(empty.size()), sc(empty), 0));
}

TEST(TaggedResource, WritePlacesTagsOnFourByteStepsAfterTheTable) {
  CTKRPQrtResource resource;
  CTKRPRsrcTagBase* first = resource.create(TagSignature("abcd"), TagSignature("abcd"));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->ResizeTagBuffer(65), 1);
  CTKRPRsrcTagBase* second = resource.create(TagSignature("efgh"), TagSignature("efgh"));
  ASSERT_EQ(second->ResizeTagBuffer(8), 1);
  int size = 0;
  ASSERT_TRUE(resource._get_write_b_size(size));
  EXPECT_EQ(size, 116);
  Bytes out(static_cast<size_t>(size));
  ASSERT_TRUE(resource._write_b_mem(size, reinterpret_cast<signed char*>(out.data())));
  uint32_t offset = 0;
  std::memcpy(&offset, out.data() + 28, 4);
  EXPECT_EQ(offset, 40u);
  std::memcpy(&offset, out.data() + 36, 4);
  EXPECT_EQ(offset, 108u);
  // A buffer too small for the last tag is refused, not overrun.
  Bytes small(110);
  EXPECT_FALSE(resource._write_b_mem(110, reinterpret_cast<signed char*>(small.data())));
}

TEST(TaggedResource, CreateReplacesAndRemoveShiftsTheSlots) {
  CTKRPQrtResource resource;
  resource.create(TagSignature("aaaa"), TagSignature("aaaa"));
  CTKRPRsrcTagBase* b = resource.create(TagSignature("bbbb"), TagSignature("bbbb"));
  CTKRPRsrcTagBase* c = resource.create(TagSignature("cccc"), TagSignature("cccc"));
  CTKRPRsrcTagBase* b2 = resource.create(TagSignature("bbbb"), TagSignature("bbbb"));
  EXPECT_NE(b2, nullptr);
  EXPECT_EQ(resource.count(), 3);
  EXPECT_EQ(resource.tag(TagSignature("bbbb")), b2);
  (void)b;
  EXPECT_EQ(resource.remove(TagSignature("aaaa")), 2);
  EXPECT_EQ(resource.list(0), TagSignature("bbbb"));
  EXPECT_EQ(resource.tag(TagSignature("cccc")), c);
  EXPECT_LT(resource.remove(TagSignature("zzzz")), 0);
}

TEST(TaggedResource, ReadsTheGeneratedResourceAndWritesItBackByteForByte) {
  const Bytes bytes = lut_resource(false);
  CTKRPQrtResource resource;
  ASSERT_TRUE(resource.read(static_cast<int>(bytes.size()), sc(bytes), 0));
  EXPECT_EQ(resource.count(), 4);
  int size = 0;
  ASSERT_TRUE(resource._get_write_b_size(size));
  Bytes out(static_cast<size_t>(size));
  ASSERT_TRUE(resource._write_b_mem(size, reinterpret_cast<signed char*>(out.data())));
  EXPECT_EQ(out, bytes);
}

TEST(TaggedResource, TablesNamingMoreThanSixtyFourTagsOrTagsPastTheEndAreRefused) {
  std::vector<gen::TagBytes> tags(65, gen::raw_tag("abcd", {}));
  Bytes many = gen::encode_tagged_resource(tags);
  CTKRPQrtResource resource;
  EXPECT_FALSE(resource.read(static_cast<int>(many.size()), sc(many), 0));
  Bytes bytes = lut_resource(false);
  const uint32_t past = static_cast<uint32_t>(bytes.size()) - 2;
  std::memcpy(bytes.data() + 28, &past, 4);
  EXPECT_FALSE(resource.read(static_cast<int>(bytes.size()), sc(bytes), 0));
}

TEST(LutResource, TagSetRules) {
  struct Case {
    const char* name;
    std::vector<gen::TagBytes> tags;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"clut alone", {gen::raw_tag("rstp", {1}), colour(false, 2, 1)}, true},
      {"wlut alone", {gen::raw_tag("rstp", {1}), colour(true, 2, 1)}, true},
      {"both colour tables", {gen::raw_tag("rstp", {1}), colour(false, 2, 1), colour(true, 2, 1)}, false},
      {"no colour table", {gen::raw_tag("rstp", {1}), mono(false)}, false},
      {"clut with wmlt", {gen::raw_tag("rstp", {1}), colour(false, 2, 1), mono(true)}, false},
      {"wlut with mlut", {gen::raw_tag("rstp", {1}), colour(true, 2, 1), mono(false)}, false},
      {"no resource type", {colour(false, 2, 1)}, false},
  };
  for (const Case& c : cases) {
    const Bytes bytes = gen::encode_tagged_resource(c.tags);
    CTKRPLUTResource lut;
    EXPECT_EQ(lut.Read(static_cast<int>(bytes.size()), sc(bytes)), c.accepted ? 1 : 0) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(lut.Resource().count(), 0) << c.name;
    }
  }
}

TEST(LutResource, ExposesTheColorTableAndTakesNewValues) {
  const Bytes bytes = lut_resource(false, 3, 4);
  CTKRPLUTResource lut;
  ASSERT_EQ(lut.Read(static_cast<int>(bytes.size()), sc(bytes)), 1);
  EXPECT_EQ(lut.Depth(), 1);
  EXPECT_EQ(lut.GetColorLUT_InputChan(), 3);
  EXPECT_EQ(lut.GetColorLUT_OutputChan(), 4);
  EXPECT_EQ(lut.GetColorLUT_GridCount(2), 3);
  EXPECT_EQ(lut.GetColorLUT_GridCount(3), -1);
  EXPECT_EQ(lut.GetColorLUT_GridPoint(1, 1), 127);
  EXPECT_EQ(lut.GetColorLUT_GridPoint(1, 3), -1);
  EXPECT_EQ(lut.GetColorLUT_InkColorPosition()[3], 4);
  int* all = lut.GetColorLUT_clut();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(lut.GetColorLUT_clut(5), all + 20);
  EXPECT_EQ(lut.GetColorLUT_clut(5)[1], (5 * 7 + 31) % 256);
  EXPECT_EQ(lut.GetColorLUT_clut(27), nullptr);

  std::vector<int> values(27 * 4, 300);
  ASSERT_EQ(lut.SetColorLUT_clut(values.data()), 1);
  EXPECT_EQ(lut.GetColorLUT_clut()[0], 44) << "300 mod 256";
  EXPECT_EQ(lut.SetColorLUT_clut(nullptr), 0);
}

TEST(LutResource, DepthConversionsWidenAndNarrowEveryTable) {
  const Bytes narrow_bytes = lut_resource(false);
  CTKRPLUTResource lut;
  ASSERT_EQ(lut.Read(static_cast<int>(narrow_bytes.size()), sc(narrow_bytes)), 1);
  EXPECT_EQ(write_lut(lut, 1), narrow_bytes) << "type 1 on an 8-bit resource writes it unchanged";
  const Bytes wide = write_lut(lut, 2);
  EXPECT_EQ(lut.Depth(), 2);
  CTKRPLUTResource reread;
  ASSERT_EQ(reread.Read(static_cast<int>(wide.size()), sc(wide)), 1);
  EXPECT_EQ(reread.Depth(), 2);
  EXPECT_NE(reread.Resource().tag(TagSignature("wmlt")), nullptr);
  EXPECT_NE(reread.Resource().tag(TagSignature("wgcn")), nullptr);
  EXPECT_EQ(reread.GetColorLUT_clut()[1], 31 * 257);
  EXPECT_EQ(reread.GetColorLUT_GridPoint(0, 2), 255) << "grid points are widened unchanged";
  EXPECT_EQ(write_lut(reread, 2), wide);
  // Back to 8 bits: every value returns.
  const Bytes back = write_lut(reread, 1);
  CTKRPLUTResource again;
  ASSERT_EQ(again.Read(static_cast<int>(back.size()), sc(back)), 1);
  EXPECT_EQ(again.GetColorLUT_clut()[1], 31);
  EXPECT_EQ(*again.Resource().tag(TagSignature("clut"))->GetDataBuffer(6u), 9) << "attribute carried";
}

TEST(LutResource, NarrowingRoundsToTheNearestEightBitValue) {
  gen::ColorTableTag t;
  t.signature = "wlut";
  t.grid_counts = {1, 1, 1};
  t.ink_positions = {1, 2, 3, 4, 5};
  t.grid_points = {0, 0, 0};
  t.values = {0, 128, 129, 32896, 65535};
  const Bytes bytes = gen::encode_tagged_resource({gen::raw_tag("rstp", {1}), gen::color_table_tag(t)});
  CTKRPLUTResource lut;
  ASSERT_EQ(lut.Read(static_cast<int>(bytes.size()), sc(bytes)), 1);
  const Bytes narrow = write_lut(lut, 1);
  CTKRPLUTResource reread;
  ASSERT_EQ(reread.Read(static_cast<int>(narrow.size()), sc(narrow)), 1);
  const int* v = reread.GetColorLUT_clut();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{0, 0, 1, 128, 255}));
}

// A failed write used to truncate the previous resource file first.
TEST(TaggedResource, FailedWriteLeavesThePreviousFileIntact) {
  sdk_test::TempDir dir;
  const std::string path = (dir / "lut.rsc").string();
  const Bytes previous = lut_resource(false, 2, 1);
  sdk_test::write_bytes(path, previous);
  CTKRPQrtResource big;
  const Bytes bytes = lut_resource(true, 17, 4);
  ASSERT_TRUE(big.read(static_cast<int>(bytes.size()), sc(bytes), 0));

  struct rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  const bool written = big.write(path.c_str(), 0);
  CTKRPCompress compressor;
  const Bytes noise = [] {
    std::mt19937 rng(11);
    Bytes n(20000);
    for (auto& b : n) b = static_cast<uint8_t>(rng());
    return n;
  }();
  CTKRPMemData unused;
  const int32_t compressed =
      compressor.CompressCommon(path.c_str(), static_cast<int32_t>(noise.size()), reinterpret_cast<const char*>(noise.data()), unused);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(written);
  EXPECT_EQ(compressed, TKRP_COMP_ERR_WRITE);
  EXPECT_EQ(sdk_test::read_bytes(path), previous);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    (void)entry;
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  ASSERT_TRUE(big.write(path.c_str(), 0));
  EXPECT_EQ(sdk_test::read_bytes(path), bytes);
  ASSERT_EQ(compressor.CompressCommon(path.c_str(), static_cast<int32_t>(previous.size()),
                                      reinterpret_cast<const char*>(previous.data()), unused),
            0);
  CTKRPDecompress decompressor;
  const Bytes stored = sdk_test::read_bytes(path);
  CTKRPMemData back;
  ASSERT_EQ(decompressor.Decompress(reinterpret_cast<const char*>(stored.data()), static_cast<uint32_t>(stored.size()), back), 0);
  EXPECT_EQ(Bytes(back.Data(), back.Data() + back.Size()), previous);
}
