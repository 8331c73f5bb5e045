// The page-structure controller: page and band checks against the generated
// print mode, the expansion of group codes, custom parameters, paper size,
// and the fixed capacities that no caller count may pass.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/page_structure/custom_struct_param.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/tests/param_table_support.h"

namespace {

using param_test::Loaded;

// A page the caller describes: images, conversions and the base, all
// pointing into this object.
struct Page {
  Page() {
    AddImage(2, {51});  // CMYK
    AddConvert(0, {200, 201, 202, 203});
  }
  void AddImage(int type, std::vector<int> codes, int res_x = 720, int res_y = 1440) {
    codes_.push_back(std::move(codes));
    tagTVHD_IMAGE_INFO image{};
    image.image_res_x = res_x;
    image.image_res_y = res_y;
    image.image_size_x = 300;
    image.image_size_y = 200;
    image.data_type = type;
    image.bytes_for_next_pixel = 1;
    images.push_back(image);
  }
  void AddConvert(int image, std::vector<int> inks, int intent = 1) {
    inks_.push_back(std::move(inks));
    tagTVHD_CONVERT_INFO c{};
    c.image_index = image;
    c.color_reproduction = intent;
    converts.push_back(c);
  }
  void Link() {
    for (size_t i = 0; i < images.size(); ++i) {
      images[i].data_ch_num = static_cast<int>(codes_[i].size());
      images[i].p_data_ch_code = codes_[i].data();
    }
    for (size_t c = 0; c < converts.size(); ++c) {
      converts[c].out_ink_num = static_cast<int>(inks_[c].size());
      converts[c].p_out_ink_code = inks_[c].data();
    }
    base.paper_size_x = 100;
    base.paper_size_y = 100;
  }
  void ClearImages() {
    images.clear();
    codes_.clear();
  }
  void ClearConverts() {
    converts.clear();
    inks_.clear();
  }
  int32_t CopyInto(CCorvoStructCTRL& ctrl) {
    Link();
    return ctrl.CopyAPIStParams(&base, static_cast<int>(images.size()), images.data(),
                                static_cast<int>(converts.size()), converts.data());
  }

  tagTVHD_BASE_INFO base{};
  std::vector<tagTVHD_IMAGE_INFO> images;
  std::vector<tagTVHD_CONVERT_INFO> converts;

 private:
  std::vector<std::vector<int>> codes_;
  std::vector<std::vector<int>> inks_;
};

class PageStructure : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(params_.init, 0) << params_.set.GetErrorText();
    ctrl_.SetPrtInfoSet(&params_.set);
    ctrl_.SetOutputMode(0);
  }
  void SetInt(int32_t id, int32_t v) { ASSERT_EQ(params_.table.SetValue(id, &v, 1, 0), 0) << id; }
  std::vector<int> Codes(const tagTVHD_IMAGE_INFO& image) {
    return std::vector<int>(image.p_data_ch_code, image.p_data_ch_code + image.data_ch_num);
  }

  Loaded params_;
  CCorvoStructCTRL ctrl_;
};

TEST_F(PageStructure, GroupChannelCodesExpand) {
  struct Case {
    const char* name;
    int type;
    std::vector<int> codes;
    std::vector<int> expanded;
  } cases[] = {
      {"RGB", 1, {50}, {0, 1, 2, 3}},
      {"CMYK", 2, {51}, {4, 5, 6, 7}},
      {"CMYK with X", -2, {52}, {4, 5, 6, 7, 3}},
      // The source all-ink set already holds 200: no duplicate.
      {"InkDirectGroup", 3, {100, 200}, {200, 201, 202, 203, 218}},
      {"InkDirectColourAndWhite", 3, {101, 102}, {200, 201, 202, 203, 218}},
      {"Mono", 4, {200}, {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page custom;
    custom.ClearImages();
    custom.ClearConverts();
    custom.AddImage(c.type, c.codes);
    custom.AddConvert(0, {200, 201});
    ASSERT_EQ(custom.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
    EXPECT_EQ(Codes(ctrl_.GetImageInfo()[0]), c.expanded);
  }
}

TEST_F(PageStructure, ImageRefusals) {
  struct Case {
    const char* name;
    void (*edit)(Page&);
    int32_t code;
    const char* message;
  } cases[] = {
      {"UnknownType", [](Page& p) { p.images[0].data_type = 9; }, 0x04000000,
       "IMAGE_INFO[0] data_type (Not found support value)\n"},
      {"ZeroPitch", [](Page& p) { p.images[0].bytes_for_next_pixel = 0; }, 0x03000000,
       "IMAGE_INFO[0] bytes_for_next_pixel (0)\n"},
      {"NoWidth", [](Page& p) { p.images[0].image_size_x = 0; }, 0x03000000, "IMAGE_INFO[0] image_size_x (0) <= 0\n"},
      {"Resolution", [](Page& p) { p.images[0].image_res_x = p.images[0].image_res_y = 600; }, 0x03000000,
       "Resolution of IMAGE_INFO[0] (600x600) is not supported\n"},
      {"CccOnly", [](Page& p) {
         p.ClearImages();
         p.AddImage(4, {17});
       }, 0x04000000, "(not support)image_info_num = 1, ccc only\n"},
      {"TwoCmykPlanes", [](Page& p) {
         p.ClearImages();
         p.AddImage(2, {51, 52});
       }, 0x04000000, "(Not support) CMYK IMAGE_INFO[0] data_ch_num (2), p_data_ch_code (51)\n"},
      {"SameCodeTwice", [](Page& p) {
         p.ClearImages();
         p.AddImage(3, {200, 200});
       }, 0x04000000, "IMAGE_INFO[0] p_data_ch_code (200). The same value is set.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.edit(page);
    EXPECT_EQ(page.CopyInto(ctrl_), c.code);
    EXPECT_STREQ(ctrl_.GetMessage(), c.message);
  }
}

TEST_F(PageStructure, ResolutionsWithoutAList) {
  ASSERT_EQ(params_.table.SetValue(PARAM_SUPPORT_RESOLUTIONS, nullptr, 0, 0), 0);
  Page page;
  page.images[0].image_res_x = 720;
  page.images[0].image_res_y = 360;
  EXPECT_EQ(page.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
  page.images[0].image_res_x = 600;
  page.images[0].image_res_y = 600;
  EXPECT_EQ(page.CopyInto(ctrl_), 0x03000000);
}

// Counts above the controller's ten places are refused before anything is
// copied, whatever the print mode allows.
TEST_F(PageStructure, CountsBeyondTheCopiesAreRefused) {
  SetInt(PARAM_MAX_IMAGES, 12);
  SetInt(PARAM_MAX_CCC, 0);
  SetInt(PARAM_MAX_CONVERTS, 12);
  Page page;
  for (int i = 1; i < 11; ++i) page.AddImage(2, {51});
  EXPECT_EQ(page.CopyInto(ctrl_), 0x0A000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "image_info_num (11) > 10 (need rebuild)\n");

  Page converts;
  for (int c = 1; c < 11; ++c) converts.AddConvert(0, {200});
  EXPECT_EQ(converts.CopyInto(ctrl_), 0x0A000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "conv_info_num (11) > 10 (need rebuild)\n");
  // Ten of each fit.
  Page ten;
  for (int c = 1; c < 10; ++c) ten.AddConvert(0, {200});
  EXPECT_EQ(ten.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
}

TEST_F(PageStructure, OutputGroupsAgainstTheHeadSplit) {
  SetInt(PARAM_GROUPS_FREE_OF_HEAD_SPLIT, 0);
  Page page;
  page.AddImage(3, {218});
  page.AddConvert(1, {218});
  int colour[4] = {200, 201, 202, 203};
  int white[1] = {218};
  int use0[1] = {0};
  int use1[1] = {1};
  tagTVHD_OUT_GROUP_INFO groups[2] = {{4, colour, 1, use0}, {1, white, 1, use1}};
  page.base.out_group_info_num = 2;
  page.base.p_out_group_info = groups;
  EXPECT_EQ(page.CopyInto(ctrl_), 0x03000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "OUTGROUP num(2) != head split num(1)\n");
  SetInt(PARAM_GROUPS_FREE_OF_HEAD_SPLIT, 1);
  ASSERT_EQ(page.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
  EXPECT_EQ(ctrl_.GetBaseInfo()->out_group_info_num, 2);
  // Each group's flags mark its inks in the halftone output list.
  EXPECT_EQ(ctrl_.GetGroupInkFlag(0, 0), 1);
  EXPECT_EQ(ctrl_.GetGroupInkFlag(0, 4), 0);
  EXPECT_EQ(ctrl_.GetGroupInkFlag(1, 4), 1);
  // Without groups there is one group with every ink and conversion.
  page.base.out_group_info_num = 0;
  ASSERT_EQ(page.CopyInto(ctrl_), 0);
  const tagTVHD_BASE_INFO* base = ctrl_.GetBaseInfo();
  ASSERT_EQ(base->out_group_info_num, 1);
  EXPECT_EQ(base->p_out_group_info[0].out_ink_num, 5);
  EXPECT_EQ(base->p_out_group_info[0].use_conv_num, 2);
}

TEST_F(PageStructure, PaperIsEnlargedForTheImageAndMargins) {
  Page page;  // 300 pixels at 720 dpi are 150 units of 1/360 inch
  ASSERT_EQ(page.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
  EXPECT_EQ(ctrl_.GetBaseInfo()->paper_size_x, 292);
  // 200 lines at 1440 dpi: 50 units plus 142.
  EXPECT_EQ(ctrl_.GetBaseInfo()->paper_size_y, 192);
  page.Link();
  page.base.paper_size_x = 1000;
  ASSERT_EQ(ctrl_.CopyAPIStParams(&page.base, 1, page.images.data(), 1, page.converts.data()), 0);
  EXPECT_EQ(ctrl_.GetBaseInfo()->paper_size_x, 1000);
}

TEST_F(PageStructure, CustomParametersExpandIntoTheirRealCount) {
  Page page;
  int percent[5] = {100, 50, 100, 100, 80};
  int white = 40;
  int threads = 2;
  tagTVHD_CUSTOM_PARAM customs[3] = {{624, 5, percent}, {626, 1, &white}, {289, 1, &threads}};
  page.converts[0].custom_param_num = 3;
  page.converts[0].p_custom_param = customs;
  ASSERT_EQ(page.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
  const tagTVHD_CONVERT_INFO& c = ctrl_.GetConvertInfo()[0];
  // 624 and 626 each become 619 and 656; 289 stays as it is.
  ASSERT_EQ(c.custom_param_num, 5);
  EXPECT_EQ(c.p_custom_param[0].param_id, 619);
  EXPECT_EQ(c.p_custom_param[1].param_id, 656);
  EXPECT_EQ(c.p_custom_param[4].param_id, 289);
  EXPECT_EQ(c.p_custom_param[4].the_value, &threads);
  // The values are those of the last per-ink entry: white at 40 %.
  const auto* raw = static_cast<const int32_t*>(c.p_custom_param[2].the_value);
  EXPECT_EQ(std::vector<int32_t>(raw, raw + 5), (std::vector<int32_t>{1024, 1024, 1024, 1024, 410}));
  const auto* real = static_cast<const double*>(c.p_custom_param[3].the_value);
  EXPECT_DOUBLE_EQ(real[4], 409.6);

  // A copy of the controller carries its own copy of those values.
  const void* original_values = c.p_custom_param[0].the_value;
  auto copy = std::make_unique<CCorvoStructCTRL>(ctrl_);
  ctrl_.InitializeParameter();
  const tagTVHD_CONVERT_INFO& kept = copy->GetConvertInfo()[0];
  EXPECT_EQ(static_cast<const int32_t*>(kept.p_custom_param[0].the_value)[4], 410);
  EXPECT_NE(kept.p_custom_param[0].the_value, original_values);
}

TEST_F(PageStructure, CustomParameterRefusals) {
  struct Case {
    const char* name;
    tagTVHD_CUSTOM_PARAM param;
    int32_t code;
  };
  static int values[24] = {};
  static int too_many_threads = 99;
  const Case cases[] = {
      {"NoValues", {289, 0, values}, 0x03000000},
      {"NullValues", {289, 1, nullptr}, 0x04000000},
      {"UnknownId", {99999, 1, values}, 0x03000000},
      {"RefusedValue", {289, 1, &too_many_threads}, 0x03000000},
      {"MoreThanTwentyInks", {624, 21, values}, 0x03000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    tagTVHD_CUSTOM_PARAM param = c.param;
    page.converts[0].custom_param_num = 1;
    page.converts[0].p_custom_param = &param;
    EXPECT_EQ(page.CopyInto(ctrl_), c.code) << ctrl_.GetMessage();
  }
}

TEST_F(PageStructure, ConversionRefusals) {
  Page page;
  page.converts[0].color_reproduction = 7;
  EXPECT_EQ(page.CopyInto(ctrl_), 0x03000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "CONV_INFO[0] color_reproduction (7) is not supported by current PMI.\n");
  Page bad_ink;
  bad_ink.ClearConverts();
  bad_ink.AddConvert(0, {204});
  EXPECT_EQ(bad_ink.CopyInto(ctrl_), 0x03000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "CONV_INFO[0] out_ink_code (204)\n");
  Page beyond;
  beyond.converts[0].image_index = 1;
  EXPECT_EQ(beyond.CopyInto(ctrl_), 0x03000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "CONV_INFO image_index (1) => image_info_num(1)\n");
  // A group code in a conversion takes the print mode's inks.
  Page all;
  all.ClearConverts();
  all.AddConvert(0, {100});
  ASSERT_EQ(all.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
  EXPECT_EQ(ctrl_.GetConvertInfo()[0].out_ink_num, 5);
}

// ---- bands

class Band : public PageStructure {
 protected:
  void SetUp() override {
    PageStructure::SetUp();
    page_.AddImage(3, {218});
    page_.AddConvert(1, {218});
    ASSERT_EQ(page_.CopyInto(ctrl_), 0) << ctrl_.GetMessage();
    Fresh();
  }
  void Fresh() {
    for (auto& a : areas_) a = {{0, 0, 300, 64}, {-1, -1, -1, -1}};
    for (int i = 0; i < 2; ++i) bitmaps_[i] = {planes_[i], 300, i};
  }
  int32_t Copy(int areas = 2, int bitmaps = 2) {
    tagTVHD_AREA_INFO* a = areas_;
    tagTVHD_BANDBMP_INFO_2* b = bitmaps_;
    return ctrl_.CopyAPIStParams(areas, &a, bitmaps, &b);
  }

  Page page_;
  tagTVHD_AREA_INFO areas_[2];
  tagTVHD_BANDBMP_INFO_2 bitmaps_[2];
  unsigned char row_[300 * 64] = {};
  unsigned char* planes_[2][20] = {{row_, row_, row_, row_}, {row_}};
};

TEST_F(Band, WholeBandAndExactClipsPass) {
  EXPECT_EQ(Copy(), 0) << ctrl_.GetMessage();
  areas_[0].clip_rect = {0, 0, 300, 64};
  areas_[1].clip_rect = {0, 0, 300, 64};
  EXPECT_EQ(Copy(), 0) << ctrl_.GetMessage();
  // The copies are the controller's own, with as many planes as the image.
  EXPECT_EQ(ctrl_.GetBandBmpInfo()[0].pp_bits[3], row_);
  EXPECT_EQ(ctrl_.GetBandBmpInfo()[1].pp_bits[1], nullptr);
}

TEST_F(Band, BandRefusals) {
  struct Case {
    const char* name;
    void (*edit)(tagTVHD_AREA_INFO*, tagTVHD_BANDBMP_INFO_2*);
    const char* message;
  } cases[] = {
      {"AreaIndexPastTheAreas", [](tagTVHD_AREA_INFO*, tagTVHD_BANDBMP_INFO_2* b) { b[1].area_info_index = 2; },
       "p_bandbmp_info[1].area_info_index(2) >= area_info_num(2)\n"},
      {"BandBeyondTheImage", [](tagTVHD_AREA_INFO* a, tagTVHD_BANDBMP_INFO_2*) { a[1].band_rect.right = 301; },
       "p_area_info[1]: image_size_x(300) < band_rect.right(301)\n"},
      {"Heights", [](tagTVHD_AREA_INFO* a, tagTVHD_BANDBMP_INFO_2*) { a[1].band_rect.bottom = 63; },
       "p_area_info[1].band_height(63) != p_area_info[0].band_height(64)\n"},
      {"NoPitch", [](tagTVHD_AREA_INFO*, tagTVHD_BANDBMP_INFO_2* b) { b[0].bytes_for_next_line = 0; },
       "p_area_info[0].bytes_for_next_line(0) <= 0\n"},
      // Area 0 asks for the whole band; area 1's clip is still its own and
      // must stay inside its band.
      {"ClipPastItsBandBehindAWholeBand",
       [](tagTVHD_AREA_INFO* a, tagTVHD_BANDBMP_INFO_2*) { a[1].clip_rect = {0, 0, 300, 4000}; },
       "p_area_info[1]: band_height(64) < clip_rect.bottom(4000)\n"},
      {"ClipWiderThanItsBand",
       [](tagTVHD_AREA_INFO* a, tagTVHD_BANDBMP_INFO_2*) { a[1].clip_rect = {10, 0, 5000, 64}; },
       "p_area_info[1]: band_width(300) < clip_rect.right(5000)\n"},
      {"ClipHeightsDiffer",
       [](tagTVHD_AREA_INFO* a, tagTVHD_BANDBMP_INFO_2*) {
         a[0].clip_rect = {0, 0, 300, 64};
         a[1].clip_rect = {0, 0, 300, 32};
       },
       "p_area_info[1].clip_height(32) != p_area_info[0].clip_height(64)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.edit(areas_, bitmaps_);
    EXPECT_EQ(Copy(), 0x03000000);
    EXPECT_STREQ(ctrl_.GetMessage(), c.message);
  }
  Fresh();
  EXPECT_EQ(Copy(2, 1), 0x03000000);
  EXPECT_STREQ(ctrl_.GetMessage(), "image_info_num(2) != bandbmp_info_num(1)\n");
  EXPECT_EQ(Copy(11, 2), 0x0A000000);
}

// ---- page-structure copies of the plug-in's own

TEST(CustomStructParam, ShapesFromCounts) {
  CCustomStructParam store;
  const int32_t flags[2] = {0, 1};
  ASSERT_EQ(store.Create(0, nullptr, 0, nullptr, 3, 2, flags, 5, true), 0);
  tagTVHD_BASE_INFO* base = nullptr;
  int32_t images = 0;
  int32_t converts = 0;
  tagTVHD_CONVERT_INFO* convert = nullptr;
  ASSERT_EQ(store.GetStartPageInfo(&base, &images, nullptr, &converts, &convert), 0);
  EXPECT_EQ(base->out_group_info_num, 0);
  EXPECT_EQ(base->p_out_group_info, nullptr);
  EXPECT_EQ(images, 3);
  ASSERT_EQ(converts, 2);
  EXPECT_EQ(convert[0].custom_param_num, 0);
  EXPECT_EQ(convert[0].p_custom_param, nullptr);
  ASSERT_EQ(convert[1].custom_param_num, 1);
  EXPECT_EQ(convert[1].p_custom_param->param_id, 656);
  EXPECT_EQ(convert[1].p_custom_param->num, 5);
  int32_t bitmaps = 0;
  tagTVHD_BANDBMP_INFO_2* bitmap = nullptr;
  ASSERT_EQ(store.GetBandOutInfo(nullptr, &bitmaps, &bitmap), 0);
  ASSERT_EQ(bitmaps, 3);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(bitmap[2].pp_bits[i], nullptr);
  EXPECT_EQ(store.Create(-1, nullptr, 0, nullptr, 1, 1, nullptr, 0, false), 0x0A000000);
}

TEST(CustomStructParam, ShapesLikeGivenStructures) {
  int inks[3] = {200, 201, 202};
  int use[2] = {0, 1};
  tagTVHD_OUT_GROUP_INFO group = {3, inks, 2, use};
  tagTVHD_BASE_INFO base{0, 0, 0, 1, &group, 0, nullptr};
  int codes[2] = {200, 201};
  tagTVHD_IMAGE_INFO image{720, 720, 10, 10, 3, 2, codes, 2};
  tagTVHD_CONVERT_INFO convert{0, 3, inks, 1, 0, nullptr};
  CCustomStructParam store;
  ASSERT_EQ(store.Create(&base, 1, &image, 1, &convert, 3, false), 0);
  tagTVHD_BASE_INFO* made = nullptr;
  tagTVHD_IMAGE_INFO* made_images = nullptr;
  tagTVHD_CONVERT_INFO* made_converts = nullptr;
  store.GetStartPageInfo(&made, nullptr, &made_images, nullptr, &made_converts);
  EXPECT_EQ(made->p_out_group_info[0].use_conv_num, 2);
  EXPECT_EQ(made->p_out_group_info[0].out_ink_num, 3);
  EXPECT_EQ(made->p_out_group_info[0].p_out_ink_code[0], 0);  // shaped, not copied
  EXPECT_EQ(made->paper_size_x, 0);
  EXPECT_EQ(made_images[0].data_ch_num, 2);
  EXPECT_EQ(made_converts[0].p_custom_param->param_id, 619);
  EXPECT_EQ(store.Create(nullptr, 1, &image, 1, &convert, 0, false), 0x0A000000);
  EXPECT_EQ(store.Create(&base, 0, &image, 1, &convert, 0, false), 0x0A000000);
}

}  // namespace
