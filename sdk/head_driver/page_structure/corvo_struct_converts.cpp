// The page's colour conversions: their checks, their custom parameters and
// the expansion of group ink codes into the print mode's inks.

#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

namespace {

bool is_per_ink_amount(int32_t id) { return id == CUSTOM_PERCENT_LIST || id == CUSTOM_INK_RATIO_REAL; }

}  // namespace

int32_t CCorvoStructCTRL::CheckConverts(int32_t conv_num, const tagTVHD_CONVERT_INFO* converts, int32_t image_num) {
  if (converts == nullptr) return TVHD_ERR_PARAM;
  if (conv_num > m_limits.max_converts) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "conv_info_num (%d) < support_conv_index_max(%d)\n", conv_num,
                m_limits.max_converts);
  }
  if (conv_num < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "conv_info_num (%d) < 1\n", conv_num);
  // The copies hold ten conversions whatever the print mode allows.
  if (conv_num > kConvertMax) {
    return Fail(TVHD_ERR_PARAM, "conv_info_num (%d) > %d (need rebuild)\n", conv_num, kConvertMax);
  }
  for (int32_t c = 0; c < conv_num; ++c) {
    const tagTVHD_CONVERT_INFO& convert = converts[c];
    if (convert.image_index < 0) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO image_index (%d) < 0\n", convert.image_index);
    }
    if (convert.image_index > m_limits.max_images) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO image_index (%d) > support image index max (%d)\n",
                  convert.image_index, m_limits.max_images);
    }
    if (convert.image_index >= image_num) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO image_index (%d) => image_info_num(%d)\n", convert.image_index,
                  image_num);
    }
    if (convert.out_ink_num < 1 || convert.out_ink_num > m_print_all.count) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO out_ink_num (%d)  (not support)\n", convert.out_ink_num);
    }
    if (convert.out_ink_num > kListMax) {
      return Fail(TVHD_ERR_PARAM, "CONV_INFO[%d] out_ink_num < %d (need rebuild)\n", c, kListMax);
    }
    if (convert.p_out_ink_code == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CONV_INFO[%d] out_ink_code == NULL\n", c);
    }
    for (int32_t k = 0; k < convert.out_ink_num; ++k) {
      if (!IsSupportedInk(convert.p_out_ink_code[k])) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO[%d] out_ink_code (%d)\n", c, convert.p_out_ink_code[k]);
      }
    }
    if (m_set->CheckIntentValue(convert.color_reproduction) != 0) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO[%d] color_reproduction (%d) is not supported by current PMI.\n",
                  c, convert.color_reproduction);
    }
    const int32_t code = CheckCustomParams(c, convert);
    if (code != 0) return code;
  }
  return 0;
}

int32_t CCorvoStructCTRL::CheckCustomParams(int32_t c, const tagTVHD_CONVERT_INFO& convert) {
  if (convert.custom_param_num < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO[%d] custom_pram_num < 0]\n", c);
  if (convert.custom_param_num > 0 && convert.p_custom_param == nullptr) {
    return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CONV_INFO[%d] p_custom_param = NULL\n", c);
  }
  for (int32_t p = 0; p < convert.custom_param_num; ++p) {
    const tagTVHD_CUSTOM_PARAM& param = convert.p_custom_param[p];
    if (param.num < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO[%d] p_custom_param[%d].num <= 0\n", c, p);
    if (param.the_value == nullptr) {
      return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "CONV_INFO[%d] p_custom_param[%d].the_value = NULL\n", c, p);
    }
    // Per-ink amounts go into arrays of one value per ink.
    if (is_per_ink_amount(param.param_id) && param.num > kListMax) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "CONV_INFO[%d] p_custom_param[%d].num (%d) > TVHD_INK_NUM_MAX\n", c, p,
                  param.num);
    }
    int32_t id = 0;
    int32_t code = m_set->ConvertParamID(param.param_id, &id);
    if (code != 0) return Fail(code, "CONV_INFO[%d] p_custom_param[%d].param_id is not supported \n", c, p);
    code = m_set->CheckValue(id, param.the_value, param.num);
    if (code != 0) return Fail(code, "CONV_INFO[%d] p_custom_param[%d] is invalid \n", c, p);
  }
  return 0;
}

int32_t CCorvoStructCTRL::CopyConverts(int32_t conv_num, const tagTVHD_CONVERT_INFO* converts) {
  for (int32_t c = 0; c < conv_num; ++c) {
    const tagTVHD_CONVERT_INFO& in = converts[c];
    tagTVHD_CONVERT_INFO& out = m_converts[c];
    out.image_index = in.image_index;
    out.color_reproduction = in.color_reproduction;
    int32_t count = 0;
    int32_t code = ExpandInks(m_convert_inks[c], &count, in.p_out_ink_code, in.out_ink_num,
                              &m_ink_num_before_filter[c]);
    if (code != 0) return code;
    out.out_ink_num = count;
    out.p_out_ink_code = m_convert_inks[c];
    code = CopyCustomParams(c, in);
    if (code != 0) return code;
  }
  return 0;
}

// Per-ink amounts become two entries the halftone stage reads: 619 with an
// integer per ink in 1/1024 and 656 with a double per ink. The list is built
// for its real length, so every expanded entry has its place.
int32_t CCorvoStructCTRL::CopyCustomParams(int32_t c, const tagTVHD_CONVERT_INFO& in) {
  std::vector<tagTVHD_CUSTOM_PARAM>& list = m_custom_lists[c];
  try {
    list.clear();
    int32_t* ints = m_custom_int[c];
    double* reals = m_custom_double[c];
    const auto add_pair = [&](int32_t n) {
      list.push_back({CUSTOM_INK_RATIO_INT, n, ints});
      list.push_back({CUSTOM_INK_RATIO_REAL, n, reals});
    };
    for (int32_t p = 0; p < in.custom_param_num; ++p) {
      const tagTVHD_CUSTOM_PARAM& param = in.p_custom_param[p];
      switch (param.param_id) {
        case CUSTOM_PERCENT_LIST: {
          const auto* percent = static_cast<const int32_t*>(param.the_value);
          for (int32_t k = 0; k < param.num; ++k) {
            ints[k] = CPRTInfoSet::ConvertMdfRatio2Raw(percent[k]);
            reals[k] = CPRTInfoSet::ConvertMdfRatio2Real(percent[k]);
          }
          add_pair(param.num);
          break;
        }
        case CUSTOM_PERCENT_COLOR:
        case CUSTOM_PERCENT_WHITE:
        case CUSTOM_PERCENT_219: {
          const int32_t percent = *static_cast<const int32_t*>(param.the_value);
          for (int32_t k = 0; k < m_print_all.count; ++k) {
            const int32_t ink = m_print_all.codes[k];
            const bool takes = param.param_id == CUSTOM_PERCENT_COLOR ? m_print_color.Contains(ink)
                               : param.param_id == CUSTOM_PERCENT_WHITE ? ink == INK_CODE_WHITE
                                                                        : ink == INK_CODE_219;
            ints[k] = takes ? CPRTInfoSet::ConvertMdfRatio2Raw(percent) : 1024;
            reals[k] = takes ? CPRTInfoSet::ConvertMdfRatio2Real(percent) : 1024.0;
          }
          add_pair(m_print_all.count);
          break;
        }
        case CUSTOM_INK_RATIO_REAL: {
          const auto* x = static_cast<const double*>(param.the_value);
          for (int32_t k = 0; k < param.num; ++k) {
            ints[k] = static_cast<int32_t>(x[k] + 0.5);
            reals[k] = x[k];
          }
          add_pair(param.num);
          break;
        }
        default:
          list.push_back(param);
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(TVHD_ERR_MEMORY, "Memory allocation error for TVHD_CUSTOM_PARAM of conv_info[%d] (%dbytes)\n", c,
                static_cast<int32_t>(sizeof(tagTVHD_CUSTOM_PARAM)) * in.custom_param_num * 2);
  }
  m_converts[c].custom_param_num = static_cast<int>(list.size());
  m_converts[c].p_custom_param = list.empty() ? nullptr : list.data();
  return 0;
}

int32_t CCorvoStructCTRL::ExpandInks(int32_t* dest, int32_t* count, const int32_t* codes, int32_t code_count,
                                     int32_t* before_filter) {
  const bool source = m_output_mode == 2 || m_output_mode == 3;
  const CORVO_INK_SET& all = source ? m_src_all : m_print_all;
  const CORVO_INK_SET& colour = source ? m_src_color : m_print_color;
  *count = 0;
  bool all_inks = false;
  const auto append = [&](int32_t ink) -> bool {
    for (int32_t k = 0; k < *count; ++k) {
      if (dest[k] == ink) return true;
    }
    if (*count >= kListMax) return false;
    dest[(*count)++] = ink;
    return true;
  };
  const auto append_set = [&](const CORVO_INK_SET& set) {
    bool fits = true;
    for (int32_t j = 0; j < set.count; ++j) fits = append(set.codes[j]) && fits;
    return fits;
  };
  if (codes == nullptr || code_count == 0) {
    append_set(all);
    all_inks = true;
  } else {
    for (int32_t k = 0; k < code_count; ++k) {
      const int32_t code = codes[k];
      bool fits = true;
      if (code == GROUP_CODE_ALL) {
        fits = append_set(all);
        all_inks = true;
      } else if (code == GROUP_CODE_COLOR) {
        fits = append_set(colour);
      } else if (code == GROUP_CODE_TINTED_WHITE) {
        fits = append_set(m_print_tinted);
      } else if (code >= INK_CODE_FIRST && code <= INK_CODE_LAST) {
        fits = append(code);
      } else {
        return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_out_ink_code (%d)   (not support)\n", code);
      }
      if (!fits) return Fail(TVHD_ERR_PARAM, "p_out_ink_code expands to more than TVHD_INK_NUM_MAX inks (need rebuild)\n");
    }
  }
  if (before_filter != nullptr) *before_filter = *count;

  // Additional inks stay only where the halftone list carries them and the
  // caller asked for every ink (or for ink 239).
  const CORVO_INK_SET& h = source ? m_ht_in : m_ht_out;
  m_additional.count = kListMax;
  if (m_set->GetValueWriteBack(PARAM_ADDITIONAL_INKS, m_additional.codes, &m_additional.count, 0) != 0) {
    m_additional.count = 0;
  }
  if (h.count == 0 || m_additional.count == 0) return 0;
  int32_t filtered[kListMax];
  int32_t n = 0;
  for (int32_t j = 0; j < h.count && n < kListMax; ++j) {
    const int32_t ink = h.codes[j];
    bool in_dest = false;
    for (int32_t k = 0; k < *count; ++k) in_dest = in_dest || dest[k] == ink;
    const bool additional = m_additional.Contains(ink) && (all_inks || ink == INK_CODE_239);
    if (in_dest || additional) filtered[n++] = ink;
  }
  if (n != *count) {
    std::memcpy(dest, filtered, sizeof(int32_t) * static_cast<size_t>(n));
    *count = n;
  }
  return 0;
}
