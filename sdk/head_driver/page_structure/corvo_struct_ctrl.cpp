// The page-structure controller: its state, copies between controllers, and
// the page copy with the print mode's ink sets and structural limits.

#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

CCorvoStructCTRL::CCorvoStructCTRL() { InitializeParameter(); }

int32_t CCorvoStructCTRL::Fail(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_message, sizeof(m_message), format, args);
  va_end(args);
  return code;
}

void CCorvoStructCTRL::SetOutputMode(int32_t mode) {
  m_output_mode = mode;
  if (m_set != nullptr) m_set->SetValue(PARAM_SPOOL_TYPE, &mode, 1, 0);
}

void CCorvoStructCTRL::InitializeParameter() {
  m_base = tagTVHD_BASE_INFO{};
  for (int32_t g = 0; g < kGroupMax; ++g) {
    m_group_infos[g] = tagTVHD_OUT_GROUP_INFO{};
    for (int32_t& v : m_group_inks[g]) v = -1;
    for (int32_t& v : m_group_convs[g]) v = -1;
    for (int32_t& v : m_group_flags[g]) v = 0;
  }
  m_ccc_count = 0;
  for (int32_t& v : m_ccc_images) v = -1;
  m_mask_count = 0;
  for (int32_t& v : m_mask_images) v = -1;
  m_image_num = 0;
  m_conv_num = 0;
  for (int32_t i = 0; i < kImageMax; ++i) {
    m_images[i] = tagTVHD_IMAGE_INFO{};
    for (int32_t& v : m_image_codes[i]) v = -1;
  }
  for (int32_t c = 0; c < kConvertMax; ++c) {
    m_converts[c] = tagTVHD_CONVERT_INFO{};
    for (int32_t& v : m_convert_inks[c]) v = -1;
    m_custom_lists[c].clear();
    m_ink_num_before_filter[c] = 0;
    std::memset(m_custom_int[c], 0, sizeof(m_custom_int[c]));
    std::memset(m_custom_double[c], 0, sizeof(m_custom_double[c]));
    m_tinted_white[c] = 0;
  }
  m_area_num = 0;
  m_bitmap_num = 0;
  std::memset(m_areas, 0, sizeof(m_areas));
  std::memset(m_bitmaps, 0, sizeof(m_bitmaps));
  std::memset(m_planes, 0, sizeof(m_planes));
  m_v_offset = 0;
  m_limits = Limits{};
  for (CORVO_INK_SET* set : {&m_print_all, &m_print_color, &m_print_tinted, &m_pm_full, &m_src_all, &m_src_color,
                             &m_ht_in, &m_ht_out, &m_additional}) {
    *set = CORVO_INK_SET{};
  }
  m_halftone_direct = 0;
  m_inkamount_on = 0;
  m_calc_mode = 0;
  m_pixel_skip = 0;
  m_message[0] = '\0';
  m_geometric_mode = 0;
  LinkStructures();
}

// Every pointer inside the copies leads into this controller's own arrays.
void CCorvoStructCTRL::LinkStructures() {
  for (int32_t g = 0; g < kGroupMax; ++g) {
    m_group_infos[g].p_out_ink_code = m_group_inks[g];
    m_group_infos[g].p_use_conv_index = m_group_convs[g];
  }
  m_base.p_out_group_info = m_group_infos;
  for (int32_t i = 0; i < kImageMax; ++i) m_images[i].p_data_ch_code = m_image_codes[i];
  for (int32_t c = 0; c < kConvertMax; ++c) {
    m_converts[c].p_out_ink_code = m_convert_inks[c];
    m_converts[c].p_custom_param = m_custom_lists[c].empty() ? nullptr : m_custom_lists[c].data();
  }
  for (int32_t b = 0; b < kBitmapMax; ++b) m_bitmaps[b].pp_bits = m_planes[b];
}

void CCorvoStructCTRL::Copy(const CCorvoStructCTRL& other) {
  m_set = other.m_set;
  m_base = other.m_base;
  std::memcpy(m_group_infos, other.m_group_infos, sizeof(m_group_infos));
  std::memcpy(m_group_inks, other.m_group_inks, sizeof(m_group_inks));
  std::memcpy(m_group_convs, other.m_group_convs, sizeof(m_group_convs));
  std::memcpy(m_group_flags, other.m_group_flags, sizeof(m_group_flags));
  m_ccc_count = other.m_ccc_count;
  std::memcpy(m_ccc_images, other.m_ccc_images, sizeof(m_ccc_images));
  m_mask_count = other.m_mask_count;
  std::memcpy(m_mask_images, other.m_mask_images, sizeof(m_mask_images));
  m_image_num = other.m_image_num;
  std::memcpy(m_images, other.m_images, sizeof(m_images));
  std::memcpy(m_image_codes, other.m_image_codes, sizeof(m_image_codes));
  m_conv_num = other.m_conv_num;
  std::memcpy(m_converts, other.m_converts, sizeof(m_converts));
  std::memcpy(m_convert_inks, other.m_convert_inks, sizeof(m_convert_inks));
  std::memcpy(m_custom_int, other.m_custom_int, sizeof(m_custom_int));
  std::memcpy(m_custom_double, other.m_custom_double, sizeof(m_custom_double));
  for (int32_t c = 0; c < kConvertMax; ++c) {
    m_custom_lists[c] = other.m_custom_lists[c];
    // Entries whose values the other controller holds itself point at
    // this controller's copy of them; the others keep the caller's values.
    for (tagTVHD_CUSTOM_PARAM& p : m_custom_lists[c]) {
      if (p.the_value == other.m_custom_int[c]) p.the_value = m_custom_int[c];
      if (p.the_value == other.m_custom_double[c]) p.the_value = m_custom_double[c];
    }
  }
  std::memcpy(m_ink_num_before_filter, other.m_ink_num_before_filter, sizeof(m_ink_num_before_filter));
  std::memcpy(m_tinted_white, other.m_tinted_white, sizeof(m_tinted_white));
  m_area_num = other.m_area_num;
  std::memcpy(m_areas, other.m_areas, sizeof(m_areas));
  m_bitmap_num = other.m_bitmap_num;
  std::memcpy(m_bitmaps, other.m_bitmaps, sizeof(m_bitmaps));
  std::memcpy(m_planes, other.m_planes, sizeof(m_planes));
  m_v_offset = other.m_v_offset;
  m_limits = other.m_limits;
  m_print_all = other.m_print_all;
  m_print_color = other.m_print_color;
  m_print_tinted = other.m_print_tinted;
  m_pm_full = other.m_pm_full;
  m_src_all = other.m_src_all;
  m_src_color = other.m_src_color;
  m_ht_in = other.m_ht_in;
  m_ht_out = other.m_ht_out;
  m_additional = other.m_additional;
  m_halftone_direct = other.m_halftone_direct;
  m_output_mode = other.m_output_mode;
  m_inkamount_on = other.m_inkamount_on;
  m_calc_mode = other.m_calc_mode;
  m_pixel_skip = other.m_pixel_skip;
  std::memcpy(m_message, other.m_message, sizeof(m_message));
  m_geometric_mode = other.m_geometric_mode;
  m_time = other.m_time;
  LinkStructures();
}

int32_t CCorvoStructCTRL::Update(const tagTVHD_BASE_INFO* base, int32_t image_num, const tagTVHD_IMAGE_INFO* images,
                                 int32_t conv_num, const tagTVHD_CONVERT_INFO* converts) {
  if (base == nullptr || images == nullptr || converts == nullptr || image_num < 0 || image_num > kImageMax ||
      conv_num < 0 || conv_num > kConvertMax || base->out_group_info_num < 0 ||
      base->out_group_info_num > kGroupMax || base->color_conv_ch_info_num < 0 ||
      base->color_conv_ch_info_num > kCccMax) {
    return Fail(TVHD_ERR_PARAM, "Update: structure beyond the controller's capacity (need rebuild)\n");
  }
  m_base.paper_size_id = base->paper_size_id;
  m_base.paper_size_x = base->paper_size_x;
  m_base.paper_size_y = base->paper_size_y;
  m_base.out_group_info_num = base->out_group_info_num;
  for (int32_t g = 0; g < base->out_group_info_num; ++g) {
    const tagTVHD_OUT_GROUP_INFO& in = base->p_out_group_info[g];
    const int32_t inks = in.out_ink_num < 0 ? 0 : in.out_ink_num > kListMax ? kListMax : in.out_ink_num;
    const int32_t convs = in.use_conv_num < 0 ? 0 : in.use_conv_num > kGroupConvMax ? kGroupConvMax : in.use_conv_num;
    m_group_infos[g].out_ink_num = inks;
    m_group_infos[g].use_conv_num = convs;
    if (in.p_out_ink_code != nullptr) std::memcpy(m_group_inks[g], in.p_out_ink_code, sizeof(int32_t) * inks);
    if (in.p_use_conv_index != nullptr) std::memcpy(m_group_convs[g], in.p_use_conv_index, sizeof(int32_t) * convs);
  }
  m_base.color_conv_ch_info_num = base->color_conv_ch_info_num;
  m_base.p_color_conv_ch_info = base->p_color_conv_ch_info;
  m_ccc_count = base->color_conv_ch_info_num;
  for (int32_t e = 0; e < m_ccc_count; ++e) m_ccc_images[e] = base->p_color_conv_ch_info[e].image_index;
  m_image_num = image_num;
  for (int32_t i = 0; i < image_num; ++i) {
    m_images[i] = images[i];
    const int32_t n = images[i].data_ch_num < 0 ? 0 : images[i].data_ch_num > kListMax ? kListMax
                                                                                        : images[i].data_ch_num;
    m_images[i].data_ch_num = n;
    if (images[i].p_data_ch_code != nullptr) std::memcpy(m_image_codes[i], images[i].p_data_ch_code, sizeof(int32_t) * n);
  }
  m_conv_num = conv_num;
  for (int32_t c = 0; c < conv_num; ++c) {
    m_converts[c] = converts[c];
    const int32_t n = converts[c].out_ink_num < 0 ? 0 : converts[c].out_ink_num > kListMax ? kListMax
                                                                                             : converts[c].out_ink_num;
    m_converts[c].out_ink_num = n;
    if (converts[c].p_out_ink_code != nullptr) std::memcpy(m_convert_inks[c], converts[c].p_out_ink_code, sizeof(int32_t) * n);
    try {
      m_custom_lists[c].clear();
      if (converts[c].p_custom_param != nullptr && converts[c].custom_param_num > 0) {
        m_custom_lists[c].assign(converts[c].p_custom_param, converts[c].p_custom_param + converts[c].custom_param_num);
      }
    } catch (const std::bad_alloc&) {
      return Fail(TVHD_ERR_MEMORY, "Update: memory allocation error for TVHD_CUSTOM_PARAM\n");
    }
    m_converts[c].custom_param_num = static_cast<int>(m_custom_lists[c].size());
  }
  LinkStructures();
  return 0;
}

int32_t CCorvoStructCTRL::GetImageChannelNum(int32_t image) const {
  if (image < 0 || image >= m_image_num) return 0;
  return m_images[image].data_ch_num;
}

bool CCorvoStructCTRL::IsSupportedInk(int32_t code) const {
  for (int32_t v : m_limits.ink_codes) {
    if (v == code) return true;
  }
  return false;
}

// ---- the page copy

int32_t CCorvoStructCTRL::CopyAPIStParams(const tagTVHD_BASE_INFO* base, int32_t image_num,
                                          const tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                                          const tagTVHD_CONVERT_INFO* converts) {
  if (base == nullptr || images == nullptr || converts == nullptr) return TVHD_ERR_PARAM;
  if (m_set == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "(HSCtrl)CPRTInfoSet is TV_NULL\n");
  const int32_t geometric = m_geometric_mode;
  InitializeParameter();
  m_geometric_mode = geometric;
  m_image_num = image_num;
  m_conv_num = conv_num;
  int32_t code = 0;
  try {
    code = ReadPrintModeInfo();
    if (code == 0) code = CheckImages(image_num, images);
    if (code == 0) code = CopyImages(image_num, images);
    if (code == 0) code = CheckConverts(conv_num, converts, image_num);
    if (code == 0) code = CopyConverts(conv_num, converts);
    if (code == 0) code = CheckBase(base, conv_num);
    if (code == 0) code = CopyBase(*base, conv_num);
    if (code == 0) code = EnlargePaper(images[0]);
  } catch (const std::bad_alloc&) {
    code = Fail(TVHD_ERR_MEMORY, "Memory allocation error for the page copy\n");
  }
  if (code != 0) return code;
  // The caller's channel codes tell a tinted-white input; the copies hold
  // the expanded inks.
  for (int32_t c = 0; c < m_conv_num; ++c) {
    const tagTVHD_IMAGE_INFO& image = images[m_converts[c].image_index];
    for (int32_t k = 0; k < image.data_ch_num; ++k) {
      if (image.p_data_ch_code[k] == GROUP_CODE_TINTED_WHITE) m_tinted_white[c] = 1;
    }
  }
  return 0;
}

int32_t CCorvoStructCTRL::ReadInkSet(int32_t id, CORVO_INK_SET* set, const char* over, const char* empty,
                                     const char* cant) {
  int32_t n = 0;
  int32_t code = m_set->GetValueNum(id, &n, 0);
  if (code != 0) return Fail(code, "%s", cant);
  if (n < 0) n = 0;
  if (n > kListMax) return Fail(TVHD_ERR_PARAM, over, n);
  if (n == 0 && empty != nullptr) return Fail(TVHD_ERR_DATA, "%s", empty);
  set->count = kListMax;
  code = m_set->GetValueWriteBack(id, set->codes, &set->count, 0);
  if (code != 0) {
    set->count = 0;
    return Fail(code, "%s", cant);
  }
  if (set->count == 0 && empty != nullptr) return Fail(TVHD_ERR_DATA, "%s", empty);
  return 0;
}

int32_t CCorvoStructCTRL::ReadPrintModeInfo() {
  int32_t code = ReadInkSet(PARAM_INKSET_ALL, &m_print_all,
                            "GetValue(INKSET_ALL) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n",
                            "GetValue(INKSET_ALL) inkcode_num = 0\n", "GetValue(INKSET_ALL) inkcode can't get\n");
  if (code == 0) {
    code = ReadInkSet(PARAM_INKSET_COLOR, &m_print_color,
                      "GetValue(INKSET_COLOR) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n",
                      "GetValue(INKSET_COLOR) inkcode_num = 0\n", "GetValue(INKSET_COLOR) inkcode can't get\n");
  }
  if (code == 0) {
    code = ReadInkSet(PARAM_INKSET_TINTED_WHITE, &m_print_tinted,
                      "GetValue(INKSET_TINTED_WHITE) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n", nullptr,
                      "GetValue(INKSET_TINTED_WHITE) inkcode can't get\n");
  }
  if (code == 0) {
    code = ReadInkSet(PARAM_SRC_INKSET_ALL, &m_src_all,
                      "GetValue(INKSET_ALL(src)) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n",
                      "GetValue(INKSET_ALL(src)) inkcode_num = 0\n", "GetValue(INKSET_ALL(src)) inkcode can't get\n");
  }
  if (code == 0) {
    code = ReadInkSet(PARAM_SRC_INKSET_COLOR, &m_src_color,
                      "GetValue(INKSET_COLOR(src)) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n",
                      "GetValue(INKSET_COLOR(src)) inkcode_num = 0\n",
                      "GetValue(INKSET_COLOR(src)) inkcode can't get\n");
  }
  if (code == 0) {
    code = ReadInkSet(PARAM_HT_INKSET_IN, &m_ht_in,
                      "GetValue(INKSET_ALL(ht in)) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n", nullptr,
                      "GetValue(INKSET_ALL(ht in)) inkcode can't get\n");
  }
  if (code == 0) {
    code = ReadInkSet(PARAM_HT_INKSET_OUT, &m_ht_out,
                      "GetValue(INKSET_ALL(ht out)) inkcode_num (%d) > TVHD_INK_NUM_MAX (need rebuild)\n", nullptr,
                      "GetValue(INKSET_ALL(ht out)) inkcode can't get\n");
  }
  if (code != 0) return code;
  if (m_ht_in.count == 0) m_ht_in = m_src_all;
  if (m_ht_out.count == 0) m_ht_out = m_print_all;

  code = ReadLimits();
  if (code == 0) code = ReadInkAmountMode();
  if (code != 0) return code;

  // The selected print mode's own full ink set, else the halftone output set.
  int32_t print_mode = 0;
  bool read = false;
  if (m_set->GetInt(PARAM_PRINT_MODE, &print_mode) && m_set->GetPrintModeControl() != nullptr) {
    int32_t n = 0;
    CPrintModeControl* control = m_set->GetPrintModeControl();
    if (control->GetPmInfoValue(print_mode, PARAM_INKSET_ALL, nullptr, 0, &n) == 0 && n >= 0 && n <= kListMax &&
        control->GetPmInfoValue(print_mode, PARAM_INKSET_ALL, m_pm_full.codes, kListMax, &n) == 0) {
      m_pm_full.count = n;
      read = true;
    }
  }
  if (!read) {
    m_pm_full.count = kListMax;
    if (m_set->GetValueWriteBack(PARAM_HT_INKSET_OUT, m_pm_full.codes, &m_pm_full.count, 0) != 0) m_pm_full.count = 0;
  }
  return 0;
}

int32_t CCorvoStructCTRL::ReadLimit(int32_t id, int32_t* out, int32_t minimum, const char* cant, const char* below) {
  void* value = nullptr;
  const int32_t code = m_set->GetValue(id, &value, 0);
  if (code != 0) return Fail(code, "%s", cant);
  std::memcpy(out, value, sizeof(int32_t));
  if (*out < minimum) return Fail(TVHD_ERR_PARAM_OUTRANGE, below, *out);
  return 0;
}

int32_t CCorvoStructCTRL::ReadList(int32_t id, std::vector<int32_t>* out, const char* cant, const char* below,
                                   const char* missing) {
  int32_t n = 0;
  int32_t code = m_set->GetValueNum(id, &n, 0);
  if (code != 0) return cant != nullptr ? Fail(code, "%s", cant) : Fail(code, below, n);
  if (n < 1) {
    if (below == nullptr) return 0;  // may be empty
    return Fail(TVHD_ERR_PARAM_OUTRANGE, below, n);
  }
  void* value = nullptr;
  if (m_set->GetValue(id, &value, 0) != 0 || value == nullptr) {
    return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "%s", missing != nullptr ? missing : "");
  }
  out->assign(static_cast<const int32_t*>(value), static_cast<const int32_t*>(value) + n);
  return 0;
}

int32_t CCorvoStructCTRL::ReadLimits() {
  int32_t code = ReadLimit(PARAM_MAX_OUT_GROUPS, &m_limits.max_groups, 1, "GetValue(out_group_info_max num) can't get\n",
                           "GetValue(out_group_info_max num) (%d) < 1\n");
  if (code == 0) {
    code = ReadList(PARAM_SUPPORT_INK_CODES, &m_limits.ink_codes, "GetValue(support_ink_code num) can't get\n",
                    "GetValue(support_ink_code num) (%d) < 1\n", "GetValue(support_ink_code) = TV_NULL\n");
  }
  if (code == 0) {
    code = ReadLimit(PARAM_MAX_IMAGES, &m_limits.max_images, 1, "GetValue(support_image_info_max num) can't get\n",
                     "GetValue(support_image_info_max) (%d) < 1\n");
  }
  if (code == 0) {
    code = ReadLimit(PARAM_MAX_CCC, &m_limits.max_ccc, 0,
                     "GetValue(support_color_convert_channel_info_max num) can't get\n",
                     "GetValue(support_color_convert_channel_info_max) (%d) < 0\n");
  }
  if (code == 0) {
    code = ReadLimit(PARAM_MAX_CONVERTS, &m_limits.max_converts, 1, "GetValue(support_conv_info_max) can't get\n",
                     "GetValue(support_conv_info_max) (%d) < 1\n");
  }
  if (code == 0) {
    code = ReadLimit(PARAM_MAX_AREAS, &m_limits.max_areas, 1, "GetValue(support_area_info_max) can't get\n",
                     "GetValue(support_area_info_max) (%d) < 1\n");
  }
  if (code == 0) {
    code = ReadList(PARAM_SUPPORT_DATA_TYPES, &m_limits.types_first, nullptr,
                    "GetValue(support_input_data_type num) (%d) < 1\n", "GetValue(support_input_data_type) = NULL\n");
  }
  if (code == 0) {
    // The second rank may be empty or not described at all.
    int32_t n = 0;
    void* value = nullptr;
    if (m_set->GetValueNum(PARAM_SUPPORT_DATA_TYPES_2ND, &n, 0) == 0 && n > 0 &&
        m_set->GetValue(PARAM_SUPPORT_DATA_TYPES_2ND, &value, 0) == 0) {
      m_limits.types_second.assign(static_cast<const int32_t*>(value), static_cast<const int32_t*>(value) + n);
    }
    code = ReadList(PARAM_SUPPORT_CHANNEL_COUNTS, &m_limits.channel_counts, nullptr,
                    "GetValue(support_input_data_ch num) (%d) < 1\n", "GetValue(support_input_data_ch) = NULL\n");
  }
  if (code == 0) {
    code = ReadList(PARAM_SUPPORT_CHANNEL_CODES, &m_limits.channel_codes, nullptr,
                    "GetValue(support_input_data_ch) (%d) < 1\n", "GetValue(support_input_data_ch) = NULL\n");
  }
  if (code != 0) return code;
  if (m_geometric_mode == 3 || m_geometric_mode == 4) {
    m_limits.max_images = 2;
    m_limits.max_converts = 2;
  }
  return 0;
}

int32_t CCorvoStructCTRL::ReadInkAmountMode() {
  if (!m_set->GetInt(PARAM_INKAMOUNT_CALC_MODE, &m_calc_mode)) {
    return Fail(TVHD_ERR_UNKNOWN, "GetValue(TVIDS32_J_INKAMOUNT_CALC_MODE) can't get.\n");
  }
  m_inkamount_on = 0;
  m_pixel_skip = 0;
  if (m_calc_mode == 1 || m_calc_mode == 2) m_inkamount_on = 1;
  if (m_calc_mode == 2) {
    if (!m_set->GetInt(PARAM_INKAMOUNT_SKIP_PIXEL, &m_pixel_skip)) {
      return Fail(TVHD_ERR_UNKNOWN, "GetValue(TVIDS32_J_INKAMOUNT_SKIP_PIXEL) can't get.\n");
    }
    if (m_pixel_skip < 0) m_pixel_skip = 0;
  }
  return 0;
}
