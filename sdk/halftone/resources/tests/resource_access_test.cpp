// Resource access over the generated halftone resource files, and the LUT
// resource editing for calibration, total ink limit and special inks.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/halftone/resources/access/calib_file.h"
#include "sdk/halftone/resources/access/calib_wrapper.h"
#include "sdk/halftone/resources/access/resource_access.h"
#include "sdk/halftone/resources/access/resource_edit.h"
#include "sdk/halftone/resources/gamma/ink_amount_customizer.h"
#include "sdk/halftone/resources/reader/read_controller.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"
#include "sdk/resgen/halftone_resource.h"

namespace {

using halftone_test::Bytes;
namespace gen = dtf::sdk_resgen;

class ParamStore : public HtParamAccess {
 public:
  ParamStore() { image.data_type = 1; }
  int32_t GetValue(int32_t id, void** values, int32_t* count) override {
    if (values == nullptr || count == nullptr) return 0x0A000000;
    const auto it = store_.find(id);
    *values = it == store_.end() ? nullptr : it->second.bytes.data();
    *count = it == store_.end() ? 0 : it->second.count;
    return 0;
  }
  int32_t SetValue(int32_t id, const void* values, int32_t size) override {
    if (values == nullptr || size <= 0) {
      store_.erase(id);
      return 0;
    }
    Value& v = store_[id];
    // Existing storage that is large enough is reused, as the plug-in's
    // parameter table does, so that pointers into a value stay valid.
    if (v.bytes.size() < static_cast<size_t>(size)) v.bytes.resize(static_cast<size_t>(size));
    std::memcpy(v.bytes.data(), values, static_cast<size_t>(size));
    v.count = size;
    return 0;
  }
  const tagTVHD_IMAGE_INFO* GetImageInfo() const override { return &image; }

  void ints(int32_t id, const std::vector<int32_t>& values) {
    Value& v = store_[id];
    v.bytes.resize(values.size() * 4);
    std::memcpy(v.bytes.data(), values.data(), v.bytes.size());
    v.count = static_cast<int32_t>(values.size());
  }
  void bytes(int32_t id, const Bytes& values) {
    store_[id] = Value{values, static_cast<int32_t>(values.size())};
  }
  bool has(int32_t id) const { return store_.count(id) != 0; }

  tagTVHD_IMAGE_INFO image{};

 private:
  struct Value {
    Bytes bytes;
    int32_t count = 0;
  };
  std::map<int32_t, Value> store_;
};

std::string bin(const std::string& name) { return (sdk_test::bin_dir() / name).string(); }

Bytes block_of(void* block, uint32_t size) {
  return Bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
}

// The generator's calibration data: "TKCC", the header length h at 4, the
// end of the resource at 284, the resource at 8 + h.
Bytes calibration_data(const Bytes& resource, int32_t h = 300) {
  Bytes data(800 + resource.size(), 0);
  std::memcpy(data.data(), "TKCC", 4);
  std::memcpy(data.data() + 4, &h, 4);
  const int32_t end = 8 + h + static_cast<int32_t>(resource.size());
  std::memcpy(data.data() + 284, &end, 4);
  std::memcpy(data.data() + 8 + h, resource.data(), resource.size());
  return data;
}

Bytes decompress(const Bytes& block) {
  CTKRPDecompress decompressor;
  CTKRPMemData out;
  EXPECT_EQ(decompressor.Decompress(reinterpret_cast<const char*>(block.data()), static_cast<uint32_t>(block.size()), out),
            0);
  return Bytes(out.Data(), out.Data() + out.Size());
}

std::vector<int> lut_values(const Bytes& block) {
  const Bytes plain = decompress(block);
  CTKRPLUTResource lut;
  EXPECT_EQ(lut.Read(static_cast<int>(plain.size()), reinterpret_cast<const signed char*>(plain.data())), 1);
  const int* v = lut.GetColorLUT_clut();
  return v == nullptr ? std::vector<int>{} : std::vector<int>(v, v + lut.GetColorLUT_ValueCount());
}

}  // namespace

TEST(HalftoneResourceAccess, ReadsBlocksOfTheGeneratedResourceFile) {
  const std::string path = bin(gen::halftone_resource_name());
  ParamStore params;
  CHTResourceController controller;
  ASSERT_EQ(controller.Initialize(100000000, path.c_str(), nullptr, params), 0);
  uint32_t size = 0;
  void* block = TvhtGetResource(&controller, &size, gen::kDither16, 9);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block_of(block, size), halftone_test::compress(gen::synthetic_halftone_blocks()[gen::kDither16]));
  TvhtFreeResource(&controller, block);
  EXPECT_EQ(TvhtGetResource(&controller, &size, 12345, 0), nullptr);
  uint32_t untouched = 77;
  EXPECT_EQ(TvhtGetResource(nullptr, &untouched, gen::kDither16, 0), nullptr);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(controller.Initialize(0, nullptr, nullptr, params), 0x0A000000);
}

TEST(HalftoneResourceAccess, AddedMediaReplacesOnlyItsOwnBlocks) {
  const std::string path = bin(gen::halftone_resource_name());
  const std::string folder = bin("tvmc54");
  ParamStore params;
  CHTResourceController controller;
  ASSERT_EQ(controller.Initialize(gen::kAddedMediaId, path.c_str(), folder.c_str(), params), 0);
  uint32_t size = 0;
  void* replaced = controller.GetResource(gen::kDither16, &size);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(block_of(replaced, size), halftone_test::compress(gen::synthetic_halftone_blocks()[gen::kDither12]));
  controller.ReleaseResource(replaced);
  void* regular = controller.GetResource(gen::kReductionTableGroup, 0, &size);
  ASSERT_NE(regular, nullptr) << "the regular file answers for ids the media does not replace";
  EXPECT_EQ(size, 6u);
  controller.ReleaseResource(regular);

  // A media file without the block group replaces nothing.
  sdk_test::TempDir dir;
  sdk_test::write_bytes(dir / "tvmc_rsp100000002.tdf", gen::encode_halftone_resource({{7, {{1, Bytes{1}}}}}));
  CHTResourceController other;
  ASSERT_EQ(other.Initialize(100000002, path.c_str(), dir.str().c_str(), params), 0);
  void* block = other.GetResource(gen::kDither16, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block_of(block, size), halftone_test::compress(gen::synthetic_halftone_blocks()[gen::kDither16]));
  other.ReleaseResource(block);
  CHTResourceController missing;
  EXPECT_EQ(missing.Initialize(100000003, path.c_str(), dir.str().c_str(), params), 0x0C000000);

  ht::CTVMCFilePathCtrl paths;
  paths.Initialize("/media");
  std::string text = "kept";
  EXPECT_EQ(paths.GetFilePath(5, 0, text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(paths.GetFilePath(5, 1, text), 1);
  EXPECT_EQ(text, "/media/tvmc_rsp5.tdf");
}

// The whole road: the generated file, the resource callbacks, the resource
// manager with its decoder, and every parser of a print mode.
TEST(HalftoneResourceAccess, EveryPrintModeReadsFromTheGeneratedFile) {
  const std::string path = bin(gen::halftone_resource_name());
  ParamStore params;
  CHTResourceController controller;
  ASSERT_EQ(controller.Initialize(100000000, path.c_str(), nullptr, params), 0);
  halftone_test::FourColours colours;
  for (size_t mode = 0; mode < gen::synthetic_print_modes().size(); ++mode) {
    halftone_test::EngineMemory memory;
    _QRT_CALLBACK_FUNC callbacks = halftone_test::FakeHost({}).callbacks();
    callbacks.user = &controller;
    callbacks.get_resource = [](void* user, uint32_t* size, uint32_t id, int32_t kind) {
      return TvhtGetResource(user, size, static_cast<int32_t>(id), kind);
    };
    callbacks.free_resource = TvhtFreeResource;
    ResReadController* reader = Rsc_CreateResReadController(&callbacks, memory.manager);
    PrintModeKeys keys{};
    for (int i = 0; i < 8; ++i) keys.keys[i] = gen::synthetic_print_modes()[mode].keys[static_cast<size_t>(i)];
    ASSERT_EQ(Rsc_FindPrintMode(reader, &keys), 0) << mode;
    ASSERT_EQ(Rsc_ReadAllResource(reader, &keys, &colours.manager), 0) << mode;
    EXPECT_NE(Rsc_GetLutParser(reader, 0), nullptr);
    EXPECT_NE(Rsc_GetDthResMgr(reader, 0), nullptr);
    EXPECT_EQ(Rsc_DeleteResReadController(reader), 0);
  }
}

TEST(CalibrationFile, ResourceMustLieInsideTheData) {
  const Bytes resource(100, 0x5A);
  struct Case {
    const char* name;
    int32_t h;
    int32_t end_delta;  // added to the right end
    bool accepted;
  };
  for (const Case& c : {Case{"well formed", 300, 0, true}, Case{"negative h", -20, 0, false},
                        Case{"h past the end", 5000, 0, false}, Case{"end past the data", 300, 4000, false},
                        Case{"end before the start", 300, -200, false}}) {
    Bytes data = calibration_data(resource, c.h < 0 || c.h > 1000 ? 300 : c.h);
    std::memcpy(data.data() + 4, &c.h, 4);
    int32_t end = 8 + 300 + 100 + c.end_delta;
    std::memcpy(data.data() + 284, &end, 4);
    ht::CTCalibFile file;
    file.SetCalibDataPtr(data.data(), static_cast<uint32_t>(data.size()));
    const uint8_t* bytes = nullptr;
    int32_t size = 0;
    EXPECT_EQ(file.GetCalibResource(&bytes, &size) == 0, c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(Bytes(bytes, bytes + size), resource);
    }
  }
  Bytes short_data = calibration_data(resource);
  ht::CTCalibFile file;
  file.SetCalibDataPtr(short_data.data(), 768);
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
  EXPECT_EQ(file.GetCalibResource(&bytes, &size), 0x7F000000) << "768 bytes are no calibration data";
}

namespace {

// A 3-input LUT of 27 nodes and five outputs with the colour codes 1 to 5;
// output k of node n is (40 + 13 n + 29 k) mod 256.
Bytes five_ink_lut(uint8_t outputs = 5) {
  gen::ColorTableTag t;
  t.grid_counts = {3, 3, 3};
  for (uint8_t k = 0; k < outputs; ++k) t.ink_positions.push_back(static_cast<uint8_t>(k + 1));
  for (int a = 0; a < 3; ++a) t.grid_points.insert(t.grid_points.end(), {0, 128, 255});
  for (int n = 0; n < 27; ++n) {
    for (int k = 0; k < outputs; ++k) t.values.push_back(static_cast<uint16_t>((40 + 13 * n + 29 * k) % 256));
  }
  return gen::encode_tagged_resource({gen::raw_tag("rstp", {1}), gen::color_table_tag(t)});
}

// The stored resource of the editing tests: resource 100 a five-ink LUT.
class StoredLut : public CHTResourceBase {
 public:
  explicit StoredLut(Bytes lut) : lut_(halftone_test::compress(lut)) {}
  int32_t Initialize(const char*, const char*) override { return 0; }
  void* GetResource(int32_t, int32_t id, uint32_t* size) override {
    ++gets;
    if (id != 100 && id != 200) return nullptr;
    void* copy = std::malloc(lut_.size());
    std::memcpy(copy, lut_.data(), lut_.size());
    *size = static_cast<uint32_t>(lut_.size());
    return copy;
  }
  using CHTResourceBase::GetResource;
  void ReleaseResource(void* block) override {
    ++releases;
    std::free(block);
  }
  int32_t GetResourceSize(int32_t, uint32_t* size) override {
    *size = static_cast<uint32_t>(lut_.size());
    return 0;
  }
  int gets = 0;
  int releases = 0;
  Bytes lut_;
};

int32_t invert(const uint8_t*, uint32_t, CTKRPLUTResource& lut) {
  int* values = lut.GetColorLUT_clut();
  std::vector<int> inverted(values, values + lut.GetColorLUT_ValueCount());
  for (int& v : inverted) v = 255 - v;
  return lut.SetColorLUT_clut(inverted.data()) == 1 ? 0 : 1;
}

}  // namespace

TEST(LutResourceEditing, PredicatesOfTheParameters) {
  ParamStore params;
  params.ints(HT_PARAM_ADDITIONAL_INKS, {239});
  EXPECT_EQ(CHTResourceEdit::IsEnableEditResource(params), 0) << "only the UV ink";
  params.ints(HT_PARAM_TOTAL_INK_LIMIT, {250});
  EXPECT_EQ(CHTResourceEdit::IsEnableEditResource(params), 1);
  params.ints(HT_PARAM_GEOMETRIC_MODE, {1});
  EXPECT_EQ(CHTResourceEdit::IsEnableEditResource(params), 0) << "the limit with geometric edges";
  params.image.data_type = 3;
  params.ints(HT_PARAM_OUTPUT_MODE, {5});
  EXPECT_EQ(CHTResourceEdit::GetTotalInkLimit(params), -1);
  EXPECT_EQ(CHTResourceEdit::IsNeedInkAmountCustomizer(params), 0);

  std::vector<int32_t> given(15);
  for (int i = 0; i < 15; ++i) given[static_cast<size_t>(i)] = i;
  params.ints(HT_PARAM_ADDITIONAL_INKS, {3, 224, 231, 240});
  std::vector<int32_t> out(16, -1);
  EXPECT_EQ(CHTResourceEdit::GetNeedInkDirectInkCode(params, 15, given.data(), 16, out.data()), 18);
  EXPECT_EQ(out[15], 224);
}

TEST(LutResourceEditing, CalibrationIsAppliedOnceAndOtherIdsPassThrough) {
  TCALIB_SetApplyFunction(invert);
  ParamStore params;
  const Bytes profile = halftone_test::compress(Bytes(1000, 3));
  params.bytes(HT_PARAM_CALIBRATION, calibration_data(profile));
  params.ints(HT_PARAM_CALIBRATION_STATUS, {1});
  params.ints(HT_PARAM_LUT_IDS_A, {100});
  const Bytes lut = five_ink_lut();
  StoredLut stored(lut);
  {
    CHTResourceEdit edit(&stored, params);
    uint32_t size = 0;
    void* other = edit.GetResource(200, &size);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(block_of(other, size), stored.lut_) << "not a listed LUT id";
    edit.ReleaseResource(other);
    void* edited = edit.GetResource(100, &size);
    ASSERT_NE(edited, nullptr);
    const std::vector<int> before = lut_values(halftone_test::compress(lut));
    const std::vector<int> after = lut_values(block_of(edited, size));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], 255 - before[i]) << i;
    const int gets = stored.gets;
    const int releases = stored.releases;
    void* again = edit.GetResource(100, &size);
    EXPECT_EQ(again, edited) << "the cached edit";
    EXPECT_EQ(stored.gets, gets);
    edit.ReleaseResource(again);
    EXPECT_EQ(stored.releases, releases) << "cached bytes are not the stored resource's";
    EXPECT_TRUE(params.has(HT_PARAM_EDIT_CACHE));
  }
  EXPECT_FALSE(params.has(HT_PARAM_EDIT_CACHE)) << "the cache goes with the edit object";
  TCALIB_SetApplyFunction(nullptr);
}

// n straight inks with the codes 1 to n, the first four counted for a
// total ink limit of 150 %, and a DTF white ink from the total at the given
// index; the parameters name the same codes for the LUT's channels.
struct LimitedCustomizer {
  CInkAmountCustomizer customizer;
  std::vector<uint8_t> limit = std::vector<uint8_t>(kLimitTableSize, 0);
  std::vector<int32_t> scale = std::vector<int32_t>(262144 * 4);
  std::unique_ptr<TOTALINK2GRAD_TABLE_ST> grad = std::make_unique<TOTALINK2GRAD_TABLE_ST>();
  std::vector<uint8_t> order;
  LimitedCustomizer(ParamStore& params, int32_t inks, int32_t white) {
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < inks; ++i) codes.push_back(i + 1);
    for (int32_t i = 0; i < inks; ++i) order.push_back(static_cast<uint8_t>(i + 1));
    params.ints(HT_PARAM_TOTAL_INK_LIMIT, {150});
    params.ints(HT_PARAM_HT_OUTPUT_INKS, codes);
    params.ints(HT_PARAM_OUTPUT_INK_ORDER, codes);
    const std::vector<int32_t> duty(static_cast<size_t>(inks), 1024);
    const std::vector<int32_t> gamma(static_cast<size_t>(inks), 100);
    grad->count = 0;
    EXPECT_EQ(customizer.Initialize(duty.data(), gamma.data(), gamma.data(), inks, codes.data(), codes.data(), 4,
                                    codes.data()),
              0);
    EXPECT_EQ(customizer.CreateTotalInkLimitObj(150, limit.data(), scale.data(), static_cast<int32_t>(scale.size())),
              0);
    EXPECT_EQ(customizer.CreateInkCreatorDtfObj(2, 50, 0, white, grad.get(), 0), 0);
  }
  void attach(CHTResourceEdit& edit) {
    edit.SetInkOrder(static_cast<int32_t>(order.size()), order.data());
    edit.SetInkAmountCustomizerObj(&customizer);
  }
};

TEST(LutResourceEditing, TotalInkLimitAndSpecialInkAreWrittenIntoTheNodes) {
  ParamStore params;
  params.ints(HT_PARAM_LUT_IDS_B, {100});
  LimitedCustomizer fixture(params, 5, 4);
  CInkAmountCustomizer& customizer = fixture.customizer;
  const Bytes lut = five_ink_lut();
  StoredLut stored(lut);
  CHTResourceEdit edit(&stored, params);
  fixture.attach(edit);
  uint32_t size = 0;
  void* edited = edit.GetResource(100, &size);
  ASSERT_NE(edited, nullptr);
  const std::vector<int> before = lut_values(halftone_test::compress(lut));
  const std::vector<int> after = lut_values(block_of(edited, size));
  ASSERT_EQ(after.size(), before.size());
  // Each node as the customizer limits it, its fifth ink from the total.
  CTotalInkLimit2* limiter = customizer.TotalInkLimit();
  const CSpecialInkCreator& white = *customizer.Creators()[0];
  int limited_nodes = 0;
  for (size_t node = 0; node < 27; ++node) {
    const int32_t* in = before.data() + 5 * node;
    int32_t expected[20] = {};
    limiter->GetInkAmount(5, in, expected);
    const int32_t total = limiter->GetTotalInk();
    const int32_t sum = in[0] + in[1] + in[2] + in[3];
    if (sum * 256 > 150 * 16384 / 25) ++limited_nodes;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[5 * node + static_cast<size_t>(k)], expected[k]) << node << "/" << k;
    EXPECT_EQ(after[5 * node + 4], white.GetGrad(total)) << node;
  }
  EXPECT_GT(limited_nodes, 0);
  EXPECT_LT(limited_nodes, 27) << "nodes within the limit keep their values";
}

// Records held 16 channels while special-ink indexes run to 19: a LUT with
// more outputs than the customizer has inks is refused instead.
TEST(LutResourceEditing, LutsWithMoreOutputsThanTheCustomizerHoldsAreRefused) {
  ParamStore params;
  params.ints(HT_PARAM_LUT_IDS_A, {100});
  LimitedCustomizer fixture(params, 20, 19);
  {
    StoredLut stored(five_ink_lut(20));
    CHTResourceEdit edit(&stored, params);
    fixture.attach(edit);
    uint32_t size = 0;
    EXPECT_NE(edit.GetResource(100, &size), nullptr) << "twenty outputs, special ink at 19";
  }
  {
    StoredLut stored(five_ink_lut(21));
    CHTResourceEdit edit(&stored, params);
    fixture.attach(edit);
    uint32_t size = 0;
    EXPECT_EQ(edit.GetResource(100, &size), nullptr);
    EXPECT_EQ(stored.gets, stored.releases) << "the stored resource is released on failure";
  }
}

TEST(LutResourceEditing, ChangedSettingsAskForReinitialisation) {
  ParamStore params;
  params.ints(HT_PARAM_TOTAL_INK_LIMIT, {150});
  const Bytes lut = five_ink_lut();
  StoredLut stored(lut);
  CHTResourceEdit edit(&stored, params);
  EXPECT_EQ(edit.DifferenceTotalInkLimit(params), 1) << "no customizer: -1 against 150";
  EXPECT_EQ(edit.DifferenceTCalibHeader(params), 0);
  params.bytes(HT_PARAM_CALIBRATION, calibration_data(Bytes(10, 1)));
  EXPECT_EQ(edit.DifferenceTCalibHeader(params), 1);
  EXPECT_EQ(edit.DifferenceOpRatio(params), 0);
  params.ints(HT_PARAM_RATIO_TYPE1, {30});
  EXPECT_EQ(edit.DifferenceOpRatio(params), 1);
  EXPECT_EQ(WTCALIB_ConvErrCode(TCALIB_ERR_ID), 0x4000000);
  EXPECT_EQ(WTCALIB_ConvErrCode(12345), 0x7F000000);
}
