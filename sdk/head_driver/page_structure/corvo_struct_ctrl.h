#pragma once

// CCorvoStructCTRL: validates the page and band structures the application
// passes against the limits of the loaded print mode and keeps normalised
// copies of them that the rest of the plug-in reads. It expands group
// channel and ink codes into concrete lists, derives the print mode's ink
// sets and limits, enlarges the paper to hold the image and adjusts bands
// for the fixed-length mode. Every list it keeps has a fixed capacity, and
// nothing the caller gives is stored beyond it.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/common/tvhd_page.h"

class CPRTInfoSet;
class CTimeMeasurement;

// An ink list of the print mode: a count and up to 20 codes.
struct CORVO_INK_SET {
  bool Contains(int32_t code) const {
    for (int32_t i = 0; i < count; ++i) {
      if (codes[i] == code) return true;
    }
    return false;
  }
  int32_t count = 0;
  int32_t codes[TVHD_INK_NUM_MAX] = {};
};

class CCorvoStructCTRL {
 public:
  // Capacities fixed when the plug-in is built.
  static constexpr int32_t kImageMax = 10;
  static constexpr int32_t kConvertMax = 10;
  static constexpr int32_t kCccMax = 10;
  static constexpr int32_t kGroupMax = 3;
  static constexpr int32_t kGroupConvMax = 10;
  static constexpr int32_t kBitmapMax = 10;
  static constexpr int32_t kAreaMax = 10;
  static constexpr int32_t kListMax = TVHD_INK_NUM_MAX;
  static constexpr size_t kMessageSize = 2048;

  CCorvoStructCTRL();
  virtual ~CCorvoStructCTRL() = default;
  CCorvoStructCTRL(const CCorvoStructCTRL& other) { Copy(other); }
  CCorvoStructCTRL& operator=(const CCorvoStructCTRL& other) {
    if (this != &other) Copy(other);
    return *this;
  }

  void SetPrtInfoSet(CPRTInfoSet* set) { m_set = set; }
  CPRTInfoSet* GetPrtInfoSet() const { return m_set; }
  void SetOutputMode(int32_t mode);
  int32_t GetOutputMode() const { return m_output_mode; }
  void SetTimeMeasurement(CTimeMeasurement* time) { m_time = time; }
  CTimeMeasurement* GetTimeMeasurement() const { return m_time; }
  void SetGeometricMode(int32_t mode) { m_geometric_mode = mode; }
  int32_t GetGeometricMode() const { return m_geometric_mode; }

  // Validates and copies a page; 0 or the code of the first failed check.
  int32_t CopyAPIStParams(const tagTVHD_BASE_INFO* base, int32_t image_num, const tagTVHD_IMAGE_INFO* images,
                          int32_t conv_num, const tagTVHD_CONVERT_INFO* converts);
  // Validates and copies a band; on success both pointers are replaced by
  // the controller's own lists.
  int32_t CopyAPIStParams(int32_t area_num, tagTVHD_AREA_INFO** areas, int32_t bitmap_num,
                          tagTVHD_BANDBMP_INFO_2** bitmaps);
  // Makes this a copy of another controller.
  void Copy(const CCorvoStructCTRL& other);
  // Copies of structures the plug-in built itself, not validated.
  int32_t Update(const tagTVHD_BASE_INFO* base, int32_t image_num, const tagTVHD_IMAGE_INFO* images,
                 int32_t conv_num, const tagTVHD_CONVERT_INFO* converts);
  void InitializeParameter();

  // ---- what the page copy holds
  const tagTVHD_BASE_INFO* GetBaseInfo() const { return &m_base; }
  tagTVHD_BASE_INFO* GetBaseInfo() { return &m_base; }
  int32_t GetImageInfoNum() const { return m_image_num; }
  tagTVHD_IMAGE_INFO* GetImageInfo() { return m_images; }
  const tagTVHD_IMAGE_INFO* GetImageInfo() const { return m_images; }
  int32_t GetConvertInfoNum() const { return m_conv_num; }
  tagTVHD_CONVERT_INFO* GetConvertInfo() { return m_converts; }
  const tagTVHD_CONVERT_INFO* GetConvertInfo() const { return m_converts; }
  int32_t GetInkNumBeforeFilter(int32_t conv) const { return m_ink_num_before_filter[conv]; }
  int32_t IsTintedWhite(int32_t conv) const { return m_tinted_white[conv]; }
  int32_t GetCccImageNum() const { return m_ccc_count; }
  const int32_t* GetCccImageList() const { return m_ccc_images; }
  int32_t GetMaskImageNum() const { return m_mask_count; }
  const int32_t* GetMaskImageList() const { return m_mask_images; }
  int32_t GetGroupInkFlag(int32_t group, int32_t ink) const { return m_group_flags[group][ink]; }
  void SetGroupInkFlag(int32_t group, int32_t ink, int32_t flag) { m_group_flags[group][ink] = flag; }
  int32_t GetVerticalOffset() const { return m_v_offset; }

  int32_t GetAreaInfoNum() const { return m_area_num; }
  tagTVHD_AREA_INFO* GetAreaInfo() { return m_areas; }
  int32_t GetBandBmpInfoNum() const { return m_bitmap_num; }
  tagTVHD_BANDBMP_INFO_2* GetBandBmpInfo() { return m_bitmaps; }

  const CORVO_INK_SET& GetPrintAllInks() const { return m_print_all; }
  const CORVO_INK_SET& GetPrintColorInks() const { return m_print_color; }
  const CORVO_INK_SET& GetPrintTintedWhiteInks() const { return m_print_tinted; }
  const CORVO_INK_SET& GetPrintModeInks() const { return m_pm_full; }
  const CORVO_INK_SET& GetSourceAllInks() const { return m_src_all; }
  const CORVO_INK_SET& GetSourceColorInks() const { return m_src_color; }
  const CORVO_INK_SET& GetHalftoneInputInks() const { return m_ht_in; }
  const CORVO_INK_SET& GetHalftoneOutputInks() const { return m_ht_out; }
  const CORVO_INK_SET& GetAdditionalInks() const { return m_additional; }

  int32_t IsHalftoneDirect() const { return m_halftone_direct; }
  int32_t IsInkAmountCalc() const { return m_inkamount_on; }
  int32_t GetInkAmountCalcMode() const { return m_calc_mode; }
  int32_t GetPixelSkip() const { return m_pixel_skip; }
  // The number of channels an image's band bitmap carries.
  int32_t GetImageChannelNum(int32_t image) const;

  const char* GetMessage() const { return m_message; }
  void ClearMessage() { m_message[0] = '\0'; }

 private:
  struct Limits {
    int32_t max_groups = 0;
    std::vector<int32_t> ink_codes;
    int32_t max_images = 0;
    int32_t max_ccc = 0;
    int32_t max_converts = 0;
    int32_t max_areas = 0;
    std::vector<int32_t> types_first;
    std::vector<int32_t> types_second;
    std::vector<int32_t> channel_counts;
    std::vector<int32_t> channel_codes;
  };

  int32_t Fail(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // ---- page copy stages
  int32_t ReadInkSet(int32_t id, CORVO_INK_SET* set, const char* over, const char* empty, const char* cant);
  int32_t ReadPrintModeInfo();
  int32_t ReadLimits();
  int32_t ReadList(int32_t id, std::vector<int32_t>* out, const char* cant, const char* below,
                   const char* missing);
  int32_t ReadLimit(int32_t id, int32_t* out, int32_t minimum, const char* cant, const char* below);
  int32_t ReadInkAmountMode();
  int32_t CheckImages(int32_t image_num, const tagTVHD_IMAGE_INFO* images);
  int32_t CheckOneImage(int32_t i, const tagTVHD_IMAGE_INFO& image);
  int32_t CheckHalftoneDirect(int32_t image_num, const tagTVHD_IMAGE_INFO* images);
  bool IsResolutionSupported(const tagTVHD_IMAGE_INFO& image) const;
  int32_t CopyImages(int32_t image_num, const tagTVHD_IMAGE_INFO* images);
  int32_t ExpandChannels(int32_t i, const tagTVHD_IMAGE_INFO& image, int32_t* codes, int32_t* count);
  void ComputeVerticalOffset();
  int32_t CheckConverts(int32_t conv_num, const tagTVHD_CONVERT_INFO* converts, int32_t image_num);
  int32_t CheckCustomParams(int32_t c, const tagTVHD_CONVERT_INFO& convert);
  int32_t CopyConverts(int32_t conv_num, const tagTVHD_CONVERT_INFO* converts);
  int32_t CopyCustomParams(int32_t c, const tagTVHD_CONVERT_INFO& convert);
  int32_t ExpandInks(int32_t* dest, int32_t* count, const int32_t* codes, int32_t code_count,
                     int32_t* before_filter);
  int32_t CheckBase(const tagTVHD_BASE_INFO* base, int32_t conv_num);
  int32_t CheckGroups(const tagTVHD_BASE_INFO& base, int32_t conv_num);
  int32_t CheckCccEntries(const tagTVHD_BASE_INFO& base, int32_t conv_num);
  int32_t CopyBase(const tagTVHD_BASE_INFO& base, int32_t conv_num);
  void FilterAndFlagGroups();
  int32_t EnlargePaper(const tagTVHD_IMAGE_INFO& image);
  bool IsSupportedInk(int32_t code) const;
  void LinkStructures();

  // ---- band copy stages
  int32_t CheckBand(int32_t area_num, const tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                    const tagTVHD_BANDBMP_INFO_2* bitmaps);
  int32_t CheckClip(int32_t i, const tagTVHD_AREA_INFO& area, const tagTVHD_AREA_INFO& first);
  void CopyBand(int32_t area_num, const tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                const tagTVHD_BANDBMP_INFO_2* bitmaps);

  CPRTInfoSet* m_set = nullptr;
  tagTVHD_BASE_INFO m_base{};
  tagTVHD_OUT_GROUP_INFO m_group_infos[kGroupMax]{};
  int32_t m_group_inks[kGroupMax][kListMax]{};
  int32_t m_group_convs[kGroupMax][kGroupConvMax]{};
  int32_t m_group_flags[kGroupMax][kListMax]{};
  int32_t m_ccc_count = 0;
  int32_t m_ccc_images[kCccMax]{};
  int32_t m_mask_count = 0;
  int32_t m_mask_images[kImageMax]{};
  int32_t m_image_num = 0;
  tagTVHD_IMAGE_INFO m_images[kImageMax]{};
  int32_t m_image_codes[kImageMax][kListMax]{};
  int32_t m_conv_num = 0;
  tagTVHD_CONVERT_INFO m_converts[kConvertMax]{};
  int32_t m_convert_inks[kConvertMax][kListMax]{};
  std::vector<tagTVHD_CUSTOM_PARAM> m_custom_lists[kConvertMax];
  int32_t m_ink_num_before_filter[kConvertMax]{};
  int32_t m_custom_int[kConvertMax][kListMax]{};
  double m_custom_double[kConvertMax][kListMax]{};
  int32_t m_tinted_white[kConvertMax]{};
  int32_t m_area_num = 0;
  tagTVHD_AREA_INFO m_areas[kAreaMax]{};
  int32_t m_bitmap_num = 0;
  tagTVHD_BANDBMP_INFO_2 m_bitmaps[kBitmapMax]{};
  unsigned char* m_planes[kBitmapMax][kListMax]{};
  int32_t m_v_offset = 0;
  Limits m_limits;
  CORVO_INK_SET m_print_all;
  CORVO_INK_SET m_print_color;
  CORVO_INK_SET m_print_tinted;
  CORVO_INK_SET m_pm_full;
  CORVO_INK_SET m_src_all;
  CORVO_INK_SET m_src_color;
  CORVO_INK_SET m_ht_in;
  CORVO_INK_SET m_ht_out;
  CORVO_INK_SET m_additional;
  int32_t m_halftone_direct = 0;
  int32_t m_output_mode = 0;
  int32_t m_inkamount_on = 0;
  int32_t m_calc_mode = 0;
  int32_t m_pixel_skip = 0;
  char m_message[kMessageSize] = {};
  int32_t m_geometric_mode = 0;
  CTimeMeasurement* m_time = nullptr;
};
