#pragma once

// CCustomStructParam: a store that owns a complete set of the plug-in's page
// and band structures with every array they point to. It lets the plug-in
// build structures of its own for layers it generates itself and hand them
// on exactly as if the caller had passed them: Create sizes every structure
// and array and zeroes them, the owner fills the values, and the Get
// operations return pointers into the store. Every Create reshapes the
// store, so pointers handed out before become invalid.

#include <cstdint>
#include <vector>

#include "sdk/common/tvhd_page.h"

class CCustomStructParam {
 public:
  CCustomStructParam() { Clear(); }
  virtual ~CCustomStructParam() = default;
  CCustomStructParam(const CCustomStructParam&) = delete;
  CCustomStructParam& operator=(const CCustomStructParam&) = delete;

  void Clear();

  // Structures of the given shape: per group its use-conversion count, per
  // colour-control entry its conversion count, per convert a custom flag.
  int32_t Create(int32_t group_count, const int32_t* use_conv_counts, int32_t entry_count,
                 const int32_t* conv_per_entry, int32_t image_count, int32_t convert_count,
                 const int32_t* custom_flags, int32_t custom_value_count, bool double_values);
  // Structures shaped like the given ones; the values are not copied.
  int32_t Create(const tagTVHD_BASE_INFO* base, int32_t image_count, const tagTVHD_IMAGE_INFO* images,
                 int32_t convert_count, const tagTVHD_CONVERT_INFO* converts, int32_t custom_value_count,
                 bool double_values);

  int32_t GetStartPageInfo(tagTVHD_BASE_INFO** base, int32_t* image_count, tagTVHD_IMAGE_INFO** images,
                           int32_t* convert_count, tagTVHD_CONVERT_INFO** converts);
  int32_t GetBandOutInfo(tagTVHD_AREA_INFO** area, int32_t* bitmap_count, tagTVHD_BANDBMP_INFO_2** bitmaps);

 private:
  int32_t Build(int32_t group_count, const std::vector<int32_t>& use_conv, const std::vector<int32_t>& group_inks,
                const std::vector<int32_t>& conv_per_entry, const std::vector<int32_t>& image_channels,
                const std::vector<int32_t>& convert_inks, const std::vector<int32_t>& custom_flags,
                int32_t custom_value_count, bool double_values);

  tagTVHD_BASE_INFO m_base{};
  tagTVHD_AREA_INFO m_area{};
  std::vector<tagTVHD_IMAGE_INFO> m_images;
  std::vector<tagTVHD_CONVERT_INFO> m_converts;
  std::vector<tagTVHD_CUSTOM_PARAM> m_customs;
  std::vector<tagTVHD_COLOR_CONVERT_CH_INFO> m_entries;
  std::vector<tagTVHD_BANDBMP_INFO_2> m_bitmaps;
  std::vector<tagTVHD_OUT_GROUP_INFO> m_groups;
  std::vector<std::vector<int>> m_channel_codes;
  std::vector<std::vector<int>> m_convert_inks;
  std::vector<std::vector<int>> m_use_conv;
  std::vector<std::vector<int>> m_group_inks;
  std::vector<std::vector<int>> m_custom_ints;
  std::vector<std::vector<double>> m_custom_doubles;
  std::vector<std::vector<int>> m_entry_conv;
  std::vector<std::vector<int>> m_entry_values;
  std::vector<std::vector<unsigned char*>> m_planes;
};
