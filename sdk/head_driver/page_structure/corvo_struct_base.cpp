// The page's base description: output groups and colour-control entries,
// their copies with expanded ink lists, and the paper enlarged to hold the
// image and the margins.

#include <cstring>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

int32_t CCorvoStructCTRL::CheckBase(const tagTVHD_BASE_INFO* base, int32_t conv_num) {
  if (base == nullptr) return TVHD_ERR_PARAM;
  if (base->paper_size_id < 0) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "BASE_INFO paper_size_id (%d) < 0]\n", base->paper_size_id);
  }
  if (base->paper_size_x < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "BASE_INFO paper_size_x(%d) < 1\n", base->paper_size_x);
  if (base->paper_size_y < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "BASE_INFO paper_size_y(%d) < 1\n", base->paper_size_y);
  const int32_t code = CheckGroups(*base, conv_num);
  if (code != 0) return code;
  return CheckCccEntries(*base, conv_num);
}

int32_t CCorvoStructCTRL::CheckGroups(const tagTVHD_BASE_INFO& base, int32_t conv_num) {
  const int32_t groups = base.out_group_info_num;
  if (groups < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "out_group_info_num (%d) < 0\n", groups);
  if (groups > kGroupMax) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "out_group_info_num (%d) > max out_group_info num (need rebuild)\n", groups);
  }
  if (groups > m_limits.max_groups) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "out_group_info_num (%d) < %d\n", groups, m_limits.max_groups);
  }
  int32_t head_split = 1;
  if (!m_set->GetInt(PARAM_HEAD_SPLIT, &head_split)) head_split = 1;
  int32_t free_of_split = 0;
  m_set->GetInt(PARAM_GROUPS_FREE_OF_HEAD_SPLIT, &free_of_split);
  const bool exempt = m_output_mode == 2 || m_output_mode == 3 || m_output_mode == 7 || m_output_mode == 8 ||
                      free_of_split == 1;
  const int32_t effective = groups == 0 ? 1 : groups;
  if (!exempt && effective != head_split) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP num(%d) != head split num(%d)\n", groups, head_split);
  }
  if (groups == 0) return 0;
  if (base.p_out_group_info == nullptr) {
    return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "BASE_INFO out_group_info_num(%d) = TV_NULL\n", groups);
  }
  for (int32_t g = 0; g < groups; ++g) {
    const tagTVHD_OUT_GROUP_INFO& group = base.p_out_group_info[g];
    if (group.out_ink_num < 0) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d].out_ink_num (%d) < 0\n", g, group.out_ink_num);
    }
    if (group.out_ink_num > kListMax) {
      return Fail(TVHD_ERR_PARAM, "OUTGROUP[%d].out_ink_num (%d) > %d (need rebuild)\n", g, group.out_ink_num,
                  kListMax);
    }
    if (group.out_ink_num > m_print_all.count) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d] out_ink_num (%d) > ALL inkset num (%d)\n", g,
                  group.out_ink_num, m_print_all.count);
    }
    if (group.p_out_ink_code == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "OUTGROUP[%d] p_out_ink_code = TV_NULL\n", g);
    }
    for (int32_t k = 0; k < group.out_ink_num; ++k) {
      if (!IsSupportedInk(group.p_out_ink_code[k])) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d] out_ink_code (%d) (Not found support value)\n", g,
                    group.p_out_ink_code[k]);
      }
    }
    if (group.use_conv_num < 1) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d] use_conv_num (%d) < 1\n", g, group.use_conv_num);
    }
    if (group.use_conv_num > kGroupConvMax) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d] use_conv_num (%d) > %d (need rebuild)\n", g,
                  group.use_conv_num, kGroupConvMax);
    }
    if (group.p_use_conv_index == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "OUTGROUP[%d] p_use_conv_index = TV_NULL\n", g);
    }
    for (int32_t k = 0; k < group.use_conv_num; ++k) {
      const int32_t index = group.p_use_conv_index[k];
      if (index < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d] p_use_conv_index[%d] (%d) < 0\n", g, k, index);
      if (index >= conv_num) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE, "OUTGROUP[%d].use_conv_index[%d] (%d) => conv_info num (%d)\n", g, k,
                    index, conv_num);
      }
    }
  }
  return 0;
}

int32_t CCorvoStructCTRL::CheckCccEntries(const tagTVHD_BASE_INFO& base, int32_t conv_num) {
  const int32_t n = base.color_conv_ch_info_num;
  if (n > m_limits.max_ccc) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "ccc_info_num (%d) > support CCC max(%d)\n", n, m_limits.max_ccc);
  }
  if (n < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC num (%d) < 0\n", n);
  if (n > kCccMax) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC num (%d) < %d (need rebuild)\n", n, kCccMax);
  if (n == 0) return 0;
  if (base.p_color_conv_ch_info == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CCC num (%d) = TV_NULL\n", n);
  for (int32_t e = 0; e < n; ++e) {
    const tagTVHD_COLOR_CONVERT_CH_INFO& entry = base.p_color_conv_ch_info[e];
    bool listed = false;
    for (int32_t k = 0; k < m_ccc_count; ++k) listed = listed || m_ccc_images[k] == entry.image_index;
    if (!listed) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d] image_index (%d) is not include ccc data. ccc file index is (%d)\n",
                  e, entry.image_index, m_ccc_count > 0 ? m_ccc_images[0] : -1);
    }
    const int32_t pairs = entry.color_conv_index_value_num;
    if (pairs < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d] color_conv_index_value_num (%d) < 1\n", e, pairs);
    if (pairs > m_limits.max_converts) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d] color_conv_index_value_num (%d) < support conv index max(%d)\n", e,
                  pairs, m_limits.max_converts);
    }
    if (entry.p_conv_info_index == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CCC[%d]  p_conv_info_index = TV_NULL\n", e);
    }
    if (entry.p_color_conv_ch_value == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CCC[%d] p_color_conv_ch_value = TV_NULL\n", e);
    }
    for (int32_t k = 0; k < pairs; ++k) {
      const int32_t index = entry.p_conv_info_index[k];
      if (index < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d]  p_conv_info_index[%d] (%d) < 0\n", e, k, index);
      if (index >= m_limits.max_converts) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE,
                    "CCC[%d] p_color_conv_ch_info p_conv_info_index[%d] (%d) < support conv_index_max(%d)\n", e, k,
                    index, m_limits.max_converts);
      }
      if (index >= conv_num) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE,
                    "CCC[%d] p_color_conv_ch_info p_conv_info_index[%d] (%d) < max conv_index(%d)\n", e, k, index,
                    conv_num);
      }
      const int32_t value = entry.p_color_conv_ch_value[k];
      if (value < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d] p_color_conv_ch_value < 0\n", e);
      if (value > 255) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CCC[%d] p_color_conv_ch_value > 255\n", e);
    }
  }
  return 0;
}

int32_t CCorvoStructCTRL::CopyBase(const tagTVHD_BASE_INFO& base, int32_t conv_num) {
  m_base.paper_size_id = base.paper_size_id;
  m_base.paper_size_x = base.paper_size_x;
  m_base.paper_size_y = base.paper_size_y;
  m_base.color_conv_ch_info_num = base.color_conv_ch_info_num;
  m_base.p_color_conv_ch_info = base.p_color_conv_ch_info;
  if (base.out_group_info_num > 0) {
    m_base.out_group_info_num = base.out_group_info_num;
    for (int32_t g = 0; g < base.out_group_info_num; ++g) {
      const tagTVHD_OUT_GROUP_INFO& in = base.p_out_group_info[g];
      int32_t count = 0;
      const int32_t code = ExpandInks(m_group_inks[g], &count, in.p_out_ink_code, in.out_ink_num, nullptr);
      if (code != 0) return code;
      m_group_infos[g].out_ink_num = count;
      m_group_infos[g].use_conv_num = in.use_conv_num;
      std::memcpy(m_group_convs[g], in.p_use_conv_index, sizeof(int32_t) * static_cast<size_t>(in.use_conv_num));
    }
  } else {
    // One group that prints every ink with every conversion.
    m_base.out_group_info_num = 1;
    int32_t count = 0;
    const int32_t code = ExpandInks(m_group_inks[0], &count, nullptr, 0, nullptr);
    if (code != 0) return code;
    m_group_infos[0].out_ink_num = count;
    m_group_infos[0].use_conv_num = conv_num;
    for (int32_t c = 0; c < conv_num && c < kGroupConvMax; ++c) m_group_convs[0][c] = c;
  }
  FilterAndFlagGroups();
  LinkStructures();
  return 0;
}

void CCorvoStructCTRL::FilterAndFlagGroups() {
  if (m_output_mode != 2) {
    for (int32_t g = 0; g < m_base.out_group_info_num; ++g) {
      int32_t filter[kListMax];
      int32_t n = kListMax;
      if (m_set->GetValueWriteBack(PARAM_GROUP_INK_FILTER_1 + g, filter, &n, 0) != 0 || n <= 0) continue;
      int32_t kept[kListMax];
      int32_t k = 0;
      for (int32_t i = 0; i < m_group_infos[g].out_ink_num; ++i) {
        const int32_t ink = m_group_inks[g][i];
        bool listed = false;
        for (int32_t j = 0; j < n; ++j) listed = listed || filter[j] == ink;
        if (listed) kept[k++] = ink;
      }
      if (k == 0) {
        std::memcpy(kept, filter, sizeof(int32_t) * static_cast<size_t>(n));
        k = n;
      }
      std::memcpy(m_group_inks[g], kept, sizeof(int32_t) * static_cast<size_t>(k));
      for (int32_t i = k; i < kListMax; ++i) m_group_inks[g][i] = -1;
      m_group_infos[g].out_ink_num = k;
    }
  }
  for (int32_t g = 0; g < m_base.out_group_info_num; ++g) {
    for (int32_t k = 0; k < m_ht_out.count; ++k) {
      const int32_t ink = m_ht_out.codes[k];
      bool in_group = false;
      for (int32_t i = 0; i < m_group_infos[g].out_ink_num; ++i) in_group = in_group || m_group_inks[g][i] == ink;
      m_group_flags[g][k] = in_group && (m_print_all.Contains(ink) || m_additional.Contains(ink)) ? 1 : 0;
    }
  }
}

int32_t CCorvoStructCTRL::EnlargePaper(const tagTVHD_IMAGE_INFO& image) {
  const auto margin = [&](int32_t id) {
    int32_t v = 71;
    if (!m_set->GetInt(id, &v)) v = 71;
    return static_cast<int64_t>(v);
  };
  int32_t ux = 0;
  int32_t uy = 0;
  if (!m_set->GetInt(PARAM_UNITS_PER_INCH_X, &ux) || !m_set->GetInt(PARAM_UNITS_PER_INCH_Y, &uy) || ux == 0 || uy == 0) {
    return Fail(TVHD_ERR_UNKNOWN, "GetValue(paper unit) can't get\n");
  }
  const auto ceil_div = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
  const int64_t need_x = margin(PARAM_MARGIN_LEFT) + margin(PARAM_MARGIN_RIGHT) +
                         ceil_div(static_cast<int64_t>(ux) * image.image_size_x, image.image_res_x);
  const int64_t need_y = margin(PARAM_MARGIN_TOP) + margin(PARAM_MARGIN_BOTTOM) +
                         ceil_div(static_cast<int64_t>(uy) * image.image_size_y, image.image_res_y);
  if (need_x > INT32_MAX || need_y > INT32_MAX) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "BASE_INFO paper size for the image exceeds the paper limits\n");
  }
  if (need_x > m_base.paper_size_x) m_base.paper_size_x = static_cast<int32_t>(need_x);
  if (need_y > m_base.paper_size_y) m_base.paper_size_y = static_cast<int32_t>(need_y);
  return 0;
}
