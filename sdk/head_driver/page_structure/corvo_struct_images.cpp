// The page's images: their checks against the print mode, the expansion of
// group channel codes into concrete channels, and the fixed-length offset.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

namespace {

bool contains(const std::vector<int32_t>& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

bool is_ink(int32_t code) { return code >= INK_CODE_FIRST && code <= INK_CODE_LAST; }

bool is_group_code(int32_t code) {
  return code == GROUP_CODE_RGB || code == GROUP_CODE_CMYK || code == GROUP_CODE_ALL || code == GROUP_CODE_COLOR ||
         code == GROUP_CODE_TINTED_WHITE;
}

}  // namespace

int32_t CCorvoStructCTRL::CheckImages(int32_t image_num, const tagTVHD_IMAGE_INFO* images) {
  if (images == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (image_num < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num(%d) >= 1\n", image_num);
  // The copies hold ten images; a print mode that allows more is refused
  // here rather than written past the array.
  if (image_num > kImageMax) {
    return Fail(TVHD_ERR_PARAM, "image_info_num (%d) > %d (need rebuild)\n", image_num, kImageMax);
  }
  if (image_num > m_limits.max_images + m_limits.max_ccc) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num (%d) > support_image_index_max (%d)\n", image_num,
                m_limits.max_images + m_limits.max_ccc);
  }
  int32_t code = CheckHalftoneDirect(image_num, images);
  if (code != 0) return code;

  for (int32_t i = 0; i < image_num; ++i) {
    const tagTVHD_IMAGE_INFO& image = images[i];
    if (image.data_ch_num > 0 && image.p_data_ch_code == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d].p_data_ch_code = TV_NULL\n", i);
    }
    bool ccc = false;
    for (int32_t k = 0; k < std::min(image.data_ch_num, kListMax); ++k) ccc = ccc || image.p_data_ch_code[k] == CHANNEL_CCC;
    if (!ccc) continue;
    if (image.data_ch_num != 1) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d].data_ch_num of color_convert_channel_info > 1\n", i);
    }
    m_ccc_images[m_ccc_count++] = i;
  }
  if (image_num == 1 && m_ccc_count == 1) {
    return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(not support)image_info_num = 1, ccc only\n");
  }
  if (m_ccc_count > m_limits.max_ccc) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "ccc_num (%d) > %d\n", m_ccc_count, m_limits.max_ccc);
  }

  bool second_rank_seen = false;
  for (int32_t i = 0; i < image_num; ++i) {
    code = CheckOneImage(i, images[i]);
    if (code != 0) return code;
    const int32_t type = images[i].data_type;
    const bool first = contains(m_limits.types_first, type);
    if (!first && !contains(m_limits.types_second, type)) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_type (Not found support value)\n", i);
    }
    if (first && second_rank_seen) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_type ( order error )\n", i);
    }
    second_rank_seen = second_rank_seen || !first;
    if (type == DATA_TYPE_HALFTONE_DIRECT && m_output_mode == 2) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_type (%d) not supported in this output mode\n", i,
                  type);
    }
    if (!contains(m_limits.channel_counts, images[i].data_ch_num)) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_ch_num (Not found support value)\n", i);
    }
  }

  int32_t print_res = 0;
  void* value = nullptr;
  code = m_set->GetValue(PARAM_PRT_RES_X, &value, 0);
  if (code != 0) return Fail(code, "Can't get TVIDS32_PRT_RES_X value\n");
  std::memcpy(&print_res, value, sizeof(print_res));
  const tagTVHD_IMAGE_INFO& first = images[0];
  for (int32_t i = 1; i < image_num; ++i) {
    const tagTVHD_IMAGE_INFO& image = images[i];
    if (image.image_res_x != first.image_res_x) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d].image_res_x  (%d) != IMAGE_INFO[%d].image_res_x (%d)\n", i,
                  image.image_res_x, 0, first.image_res_x);
    }
    if (image.image_res_y != first.image_res_y) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d].image_res_y  (%d) != IMAGE_INFO[%d].image_res_y (%d)\n", i,
                  image.image_res_y, 0, first.image_res_y);
    }
    if (image.image_size_x != first.image_size_x) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d].image_size_x (%d) != IMAGE_INFO[%d].image_size_x (%d)\n",
                  i, image.image_size_x, 0, first.image_size_x);
    }
    if (image.image_size_y != first.image_size_y) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d].image_size_y (%d) != IMAGE_INFO[%d].image_size_y (%d)\n",
                  i, image.image_size_y, 0, first.image_size_y);
    }
  }
  return 0;
}

int32_t CCorvoStructCTRL::CheckHalftoneDirect(int32_t image_num, const tagTVHD_IMAGE_INFO* images) {
  bool any = false;
  for (int32_t i = 0; i < image_num; ++i) any = any || images[i].data_type == DATA_TYPE_HALFTONE_DIRECT;
  if (!any) return 0;
  for (int32_t i = 0; i < image_num; ++i) {
    if (images[i].data_type != DATA_TYPE_HALFTONE_DIRECT) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_type is not TVHD_HALFTONE_DIRECT\n", i);
    }
  }
  int32_t bits = 0;
  if (!m_set->GetInt(PARAM_HT_BITS, &bits)) return Fail(TVHD_ERR_UNKNOWN, "Can't get IDS32_H_PRT_BIT_P_COLOR value\n");
  const tagTVHD_IMAGE_INFO& first = images[0];
  if (bits == 2 && first.bytes_for_next_pixel != -2) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] bytes_for_next_pixel(%d) != TVHD_HALFTONE_2BIT_PER_PIXEL\n",
                first.bytes_for_next_pixel);
  }
  if (bits == 1 && first.bytes_for_next_pixel != -1) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] bytes_for_next_pixel(%d) != TVHD_HALFTONE_1BIT_PER_PIXEL\n",
                first.bytes_for_next_pixel);
  }
  int32_t res_x = 0;
  int32_t res_y = 0;
  if (!m_set->GetInt(PARAM_HT_RES_X, &res_x)) return Fail(TVHD_ERR_UNKNOWN, "Can't get TVIDS32_PRT_RES_X value\n");
  if (!m_set->GetInt(PARAM_HT_RES_Y, &res_y)) return Fail(TVHD_ERR_UNKNOWN, "Can't get TVIDS32_PRT_RES_y value\n");
  if (first.image_res_x != res_x || first.image_res_y != res_y) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "Resolution of IMAGE_INFO[0] (%dx%d) is not supported\n", first.image_res_x,
                first.image_res_y);
  }
  if (first.image_size_x <= 0) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] image_size_x (%d) <= 0\n", first.image_size_x);
  }
  if (first.image_size_y <= 0) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] image_size_y (%d) <= 0\n", first.image_size_y);
  }
  m_halftone_direct = 1;
  return 0;
}

int32_t CCorvoStructCTRL::CheckOneImage(int32_t i, const tagTVHD_IMAGE_INFO& image) {
  if (image.data_ch_num > kListMax) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] data_ch_num (%d) > TVHD_INK_NUM_MAX  (need rebuild)\n", i,
                image.data_ch_num);
  }
  if (image.data_ch_num < 1) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] data_ch_num (%d) < 1 \n", i, image.data_ch_num);
  }
  for (int32_t k = 0; k < image.data_ch_num; ++k) {
    const int32_t code = image.p_data_ch_code[k];
    if (!contains(m_limits.channel_codes, code)) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] p_data_ch_code (Not found support value)\n", i);
    }
    for (int32_t j = 0; j < k; ++j) {
      if (image.p_data_ch_code[j] == code) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] p_data_ch_code (%d). The same value is set.\n", i, code);
      }
    }
  }
  if (image.image_res_x <= 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] image_res_x (%d) <= 0\n", i, image.image_res_x);
  if (image.image_res_y <= 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] image_res_y (%d) <= 0\n", i, image.image_res_y);
  if (image.image_size_x <= 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] image_size_x (%d) <= 0\n", i, image.image_size_x);
  if (image.image_size_y <= 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] image_size_y (%d) <= 0\n", i, image.image_size_y);
  if (image.bytes_for_next_pixel == 0) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] bytes_for_next_pixel (%d)\n", i, image.bytes_for_next_pixel);
  }
  if (image.bytes_for_next_pixel < 0 && image.data_type != DATA_TYPE_HALFTONE_DIRECT) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] bytes_for_next_pixel (%d) < 0\n", i, image.bytes_for_next_pixel);
  }
  if (image.bytes_for_next_pixel < -2) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[%d] bytes_for_next_pixel (%d) < TVHD_HALFTONE_2BIT_PER_PIXEL\n", i,
                image.bytes_for_next_pixel);
  }
  if (!IsResolutionSupported(image)) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "Resolution of IMAGE_INFO[%d] (%dx%d) is not supported\n", i,
                image.image_res_x, image.image_res_y);
  }
  return 0;
}

bool CCorvoStructCTRL::IsResolutionSupported(const tagTVHD_IMAGE_INFO& image) const {
  int32_t res_x = 0;
  int32_t res_y = 0;
  if (m_set->GetInt(PARAM_HT_RES_X, &res_x) && m_set->GetInt(PARAM_HT_RES_Y, &res_y) && image.image_res_x == res_x &&
      image.image_res_y == res_y) {
    return true;
  }
  if (image.data_type == DATA_TYPE_HALFTONE_DIRECT) return false;
  if (m_geometric_mode == 4) return true;
  int32_t n = 0;
  void* value = nullptr;
  if (m_set->GetValueNum(PARAM_SUPPORT_RESOLUTIONS, &n, 0) == 0 && n > 0 &&
      m_set->GetValue(PARAM_SUPPORT_RESOLUTIONS, &value, 0) == 0) {
    if (n % 2 != 0) return false;
    const auto* pairs = static_cast<const int32_t*>(value);
    for (int32_t k = 0; k + 1 < n; k += 2) {
      if (pairs[k] == image.image_res_x && pairs[k + 1] == image.image_res_y) return true;
    }
    return false;
  }
  const auto standard = [](int32_t r) { return r == 360 || r == 720; };
  return standard(image.image_res_x) && standard(image.image_res_y);
}

int32_t CCorvoStructCTRL::ExpandChannels(int32_t i, const tagTVHD_IMAGE_INFO& image, int32_t* codes, int32_t* count) {
  *count = 0;
  const auto append = [&](int32_t code) -> bool {
    for (int32_t k = 0; k < *count; ++k) {
      if (codes[k] == code) return true;
    }
    if (*count >= kListMax) return false;
    codes[(*count)++] = code;
    return true;
  };
  const int32_t first = image.p_data_ch_code[0];
  switch (image.data_type) {
    case DATA_TYPE_RGB:
    case -DATA_TYPE_RGB:
      if (image.data_ch_num != 1 || first != GROUP_CODE_RGB) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT,
                    "(Not support) RGB IMAGE_INFO[%d] data_ch_num (%d), p_data_ch_code (%d)\n", i, image.data_ch_num,
                    first);
      }
      for (int32_t c = 0; c < 4; ++c) append(CHANNEL_RGB_PLANE_FIRST + c);
      return 0;
    case DATA_TYPE_CMYK:
    case -DATA_TYPE_CMYK:
      if (image.data_ch_num != 1 || (first != GROUP_CODE_CMYK && first != GROUP_CODE_CMYK_X)) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT,
                    "(Not support) CMYK IMAGE_INFO[%d] data_ch_num (%d), p_data_ch_code (%d)\n", i,
                    image.data_ch_num, first);
      }
      for (int32_t c = 0; c < 4; ++c) append(CHANNEL_CMYK_PLANE_FIRST + c);
      if (first == GROUP_CODE_CMYK_X) append(CHANNEL_X);
      return 0;
    case DATA_TYPE_INK:
    case -DATA_TYPE_INK:
    case DATA_TYPE_HALFTONE_DIRECT:
      if (image.data_ch_num > kListMax) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(Not support)InkDirect IMAGE_INFO[%d] data_ch_num (%d)\n", i,
                    image.data_ch_num);
      }
      for (int32_t k = 0; k < image.data_ch_num; ++k) {
        const int32_t code = image.p_data_ch_code[k];
        const CORVO_INK_SET* set = code == GROUP_CODE_ALL     ? &m_src_all
                                   : code == GROUP_CODE_COLOR ? &m_src_color
                                   : code == GROUP_CODE_TINTED_WHITE ? &m_print_tinted
                                                                     : nullptr;
        bool fits = true;
        if (set != nullptr) {
          for (int32_t j = 0; j < set->count; ++j) fits = append(set->codes[j]) && fits;
        } else if (is_ink(code)) {
          fits = append(code);
        } else {
          return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(Not support)InkDirect IMAGE_INFO[%d] p_data_ch_code (%d)\n", i,
                      code);
        }
        if (!fits) {
          return Fail(TVHD_ERR_PARAM, "IMAGE_INFO[%d] expands to more than TVHD_INK_NUM_MAX channels (need rebuild)\n",
                      i);
        }
      }
      return 0;
    case DATA_TYPE_MONO:
    case -DATA_TYPE_MONO:
      if (image.data_ch_num != 1) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(Not support)Mono IMAGE_INFO[%d] data_ch_num (%d) = 1\n", i,
                    image.data_ch_num);
      }
      if (image.data_type == -DATA_TYPE_MONO && (first == CHANNEL_CCC || is_group_code(first))) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(Not support)Mono16 IMAGE_INFO[%d] data_ch_code (%d) <- Group Parameter)\n",
                    i, first);
      }
      if (is_group_code(first)) {
        return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(Not support)Mono IMAGE_INFO[%d] data_ch_code (%d) <- Group Parameter)\n",
                    i, first);
      }
      if (first == CHANNEL_MASK) m_mask_images[m_mask_count++] = i;
      append(first);
      return 0;
    default:
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "IMAGE_INFO[%d] data_type (%d) (Unkown)\n", i, image.data_type);
  }
}

int32_t CCorvoStructCTRL::CopyImages(int32_t image_num, const tagTVHD_IMAGE_INFO* images) {
  int32_t covers = 0;
  m_set->SetValue(PARAM_INPUT_COVERS_ALL_INKS, &covers, 1, 0);
  for (int32_t i = 0; i < image_num; ++i) {
    const tagTVHD_IMAGE_INFO& in = images[i];
    tagTVHD_IMAGE_INFO& out = m_images[i];
    int32_t count = 0;
    const int32_t code = ExpandChannels(i, in, m_image_codes[i], &count);
    if (code != 0) return code;
    out.image_res_x = in.image_res_x;
    out.image_res_y = in.image_res_y;
    out.data_type = in.data_type;
    out.data_ch_num = count;
    out.p_data_ch_code = m_image_codes[i];
    if (m_inkamount_on != 0) {
      // Subsampled for the ink estimate: every (skip + 1)-th pixel.
      const double s = m_pixel_skip + 1;
      out.image_size_x = static_cast<int32_t>(in.image_size_x / s + 0.9999);
      out.image_size_y = static_cast<int32_t>(in.image_size_y / s + 0.9999);
      out.bytes_for_next_pixel = (m_pixel_skip + 1) * in.bytes_for_next_pixel;
    } else {
      out.image_size_x = in.image_size_x;
      out.image_size_y = in.image_size_y;
      out.bytes_for_next_pixel = in.bytes_for_next_pixel;
    }
    if (covers == 0) {
      bool names_all = false;
      for (int32_t k = 0; k < in.data_ch_num; ++k) names_all = names_all || in.p_data_ch_code[k] == GROUP_CODE_ALL;
      bool every = true;
      for (int32_t j = 0; j < m_src_all.count; ++j) {
        bool found = false;
        for (int32_t k = 0; k < count; ++k) found = found || m_image_codes[i][k] == m_src_all.codes[j];
        every = every && found;
      }
      if (names_all || every || m_src_all.count == 0) {
        covers = 1;
        m_set->SetValue(PARAM_INPUT_COVERS_ALL_INKS, &covers, 1, 0);
      }
    }
  }
  ComputeVerticalOffset();
  return 0;
}

void CCorvoStructCTRL::ComputeVerticalOffset() {
  m_v_offset = 0;
  if (m_output_mode == 2) return;
  int32_t d = 0;
  int32_t l = 0;
  int32_t m = 0;
  int32_t e = 0;
  if (!m_set->GetInt(PARAM_FIXED_LENGTH_D, &d) || !m_set->GetInt(PARAM_FIXED_LENGTH_L, &l) ||
      !m_set->GetInt(PARAM_FIXED_LENGTH_M, &m) || !m_set->GetInt(PARAM_FIXED_LENGTH_E, &e) || d == 0 || l == 0 ||
      m == 0 || e == 0 || m != 2) {
    return;
  }
  const int64_t lines = static_cast<int64_t>(m_images[0].image_res_y / d) * l;
  if (lines > INT32_MAX || lines < 0) return;
  m_v_offset = static_cast<int32_t>(lines) - m_images[0].image_size_y;
  m_images[0].image_size_y = static_cast<int32_t>(lines);
}
