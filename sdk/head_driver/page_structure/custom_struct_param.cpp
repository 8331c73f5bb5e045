#include "sdk/head_driver/page_structure/custom_struct_param.h"

#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/parameters/param_ids.h"

namespace {

// The store holds what a page may hold: 20 inks or channels per list, 10
// conversions per group or colour-control entry.
constexpr int32_t kListMax = TVHD_INK_NUM_MAX;
constexpr int32_t kConvMax = 10;
constexpr int32_t kCountMax = 64;

bool within(int32_t n, int32_t most) { return n >= 0 && n <= most; }

}  // namespace

void CCustomStructParam::Clear() {
  m_base = tagTVHD_BASE_INFO{};
  m_area = tagTVHD_AREA_INFO{};
  m_images.clear();
  m_converts.clear();
  m_customs.clear();
  m_entries.clear();
  m_bitmaps.clear();
  m_groups.clear();
  m_channel_codes.clear();
  m_convert_inks.clear();
  m_use_conv.clear();
  m_group_inks.clear();
  m_custom_ints.clear();
  m_custom_doubles.clear();
  m_entry_conv.clear();
  m_entry_values.clear();
  m_planes.clear();
}

int32_t CCustomStructParam::Build(int32_t group_count, const std::vector<int32_t>& use_conv,
                                  const std::vector<int32_t>& group_inks, const std::vector<int32_t>& conv_per_entry,
                                  const std::vector<int32_t>& image_channels, const std::vector<int32_t>& convert_inks,
                                  const std::vector<int32_t>& custom_flags, int32_t custom_value_count,
                                  bool double_values) {
  for (int32_t n : use_conv) {
    if (!within(n, kConvMax)) return TVHD_ERR_PARAM;
  }
  for (int32_t n : conv_per_entry) {
    if (!within(n, kConvMax)) return TVHD_ERR_PARAM;
  }
  for (const std::vector<int32_t>* list : {&group_inks, &image_channels, &convert_inks}) {
    for (int32_t n : *list) {
      if (!within(n, kListMax)) return TVHD_ERR_PARAM;
    }
  }
  if (!within(custom_value_count, kListMax)) return TVHD_ERR_PARAM;
  Clear();
  try {
    const auto groups = static_cast<size_t>(group_count);
    m_groups.resize(groups);
    m_use_conv.resize(groups);
    m_group_inks.resize(groups);
    for (size_t g = 0; g < groups; ++g) {
      m_use_conv[g].assign(static_cast<size_t>(use_conv[g]), 0);
      m_group_inks[g].assign(static_cast<size_t>(kListMax), 0);
      m_groups[g].use_conv_num = use_conv[g];
      m_groups[g].p_use_conv_index = m_use_conv[g].data();
      m_groups[g].out_ink_num = group_inks[g];
      m_groups[g].p_out_ink_code = m_group_inks[g].data();
    }
    m_base.out_group_info_num = group_count;
    m_base.p_out_group_info = groups > 0 ? m_groups.data() : nullptr;

    const size_t entries = conv_per_entry.size();
    m_entries.resize(entries);
    m_entry_conv.resize(entries);
    m_entry_values.resize(entries);
    for (size_t e = 0; e < entries; ++e) {
      m_entry_conv[e].assign(static_cast<size_t>(conv_per_entry[e]), 0);
      m_entry_values[e].assign(static_cast<size_t>(conv_per_entry[e]), 0);
      m_entries[e].color_conv_index_value_num = conv_per_entry[e];
      m_entries[e].p_conv_info_index = m_entry_conv[e].data();
      m_entries[e].p_color_conv_ch_value = m_entry_values[e].data();
    }
    if (entries > 0) {
      m_base.color_conv_ch_info_num = static_cast<int>(entries);
      m_base.p_color_conv_ch_info = m_entries.data();
    }

    const size_t images = image_channels.size();
    m_images.resize(images);
    m_channel_codes.resize(images);
    m_bitmaps.resize(images);
    m_planes.resize(images);
    for (size_t i = 0; i < images; ++i) {
      m_channel_codes[i].assign(static_cast<size_t>(kListMax), 0);
      m_images[i].data_ch_num = image_channels[i];
      m_images[i].p_data_ch_code = m_channel_codes[i].data();
      m_planes[i].assign(static_cast<size_t>(kListMax), nullptr);
      m_bitmaps[i].pp_bits = m_planes[i].data();
    }

    const size_t converts = convert_inks.size();
    m_converts.resize(converts);
    m_convert_inks.resize(converts);
    m_customs.resize(converts);
    m_custom_ints.resize(converts);
    m_custom_doubles.resize(converts);
    for (size_t c = 0; c < converts; ++c) {
      m_convert_inks[c].assign(static_cast<size_t>(kListMax), 0);
      m_converts[c].out_ink_num = convert_inks[c];
      m_converts[c].p_out_ink_code = m_convert_inks[c].data();
      const bool custom = c < custom_flags.size() && custom_flags[c] != 0 && custom_value_count != 0;
      if (!custom) continue;
      tagTVHD_CUSTOM_PARAM& param = m_customs[c];
      param.num = custom_value_count;
      if (double_values) {
        m_custom_doubles[c].assign(static_cast<size_t>(custom_value_count), 0.0);
        param.param_id = CUSTOM_INK_RATIO_REAL;
        param.the_value = m_custom_doubles[c].data();
      } else {
        m_custom_ints[c].assign(static_cast<size_t>(custom_value_count), 0);
        param.param_id = CUSTOM_INK_RATIO_INT;
        param.the_value = m_custom_ints[c].data();
      }
      m_converts[c].custom_param_num = 1;
      m_converts[c].p_custom_param = &param;
    }
  } catch (const std::bad_alloc&) {
    Clear();
    return TVHD_ERR_MEMORY;
  }
  return 0;
}

int32_t CCustomStructParam::Create(int32_t group_count, const int32_t* use_conv_counts, int32_t entry_count,
                                   const int32_t* conv_per_entry, int32_t image_count, int32_t convert_count,
                                   const int32_t* custom_flags, int32_t custom_value_count, bool double_values) {
  if (!within(group_count, kCountMax) || !within(entry_count, kCountMax) || !within(image_count, kCountMax) ||
      !within(convert_count, kCountMax) || (group_count > 0 && use_conv_counts == nullptr) ||
      (entry_count > 0 && conv_per_entry == nullptr)) {
    return TVHD_ERR_PARAM;
  }
  try {
    const std::vector<int32_t> use_conv(use_conv_counts, use_conv_counts + group_count);
    const std::vector<int32_t> group_inks(static_cast<size_t>(group_count), kListMax);
    const std::vector<int32_t> per_entry(conv_per_entry, conv_per_entry + entry_count);
    const std::vector<int32_t> channels(static_cast<size_t>(image_count), kListMax);
    const std::vector<int32_t> inks(static_cast<size_t>(convert_count), kListMax);
    std::vector<int32_t> flags;
    if (custom_flags != nullptr) flags.assign(custom_flags, custom_flags + convert_count);
    return Build(group_count, use_conv, group_inks, per_entry, channels, inks, flags, custom_value_count,
                 double_values);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
}

int32_t CCustomStructParam::Create(const tagTVHD_BASE_INFO* base, int32_t image_count,
                                   const tagTVHD_IMAGE_INFO* images, int32_t convert_count,
                                   const tagTVHD_CONVERT_INFO* converts, int32_t custom_value_count,
                                   bool double_values) {
  if (base == nullptr || images == nullptr || converts == nullptr || image_count <= 0 || convert_count <= 0 ||
      image_count > kCountMax || convert_count > kCountMax || !within(base->out_group_info_num, kCountMax) ||
      !within(base->color_conv_ch_info_num, kCountMax) ||
      (base->out_group_info_num > 0 && base->p_out_group_info == nullptr) ||
      (base->color_conv_ch_info_num > 0 && base->p_color_conv_ch_info == nullptr)) {
    return TVHD_ERR_PARAM;
  }
  try {
    std::vector<int32_t> use_conv;
    std::vector<int32_t> group_inks;
    for (int32_t g = 0; g < base->out_group_info_num; ++g) {
      use_conv.push_back(base->p_out_group_info[g].use_conv_num);
      group_inks.push_back(base->p_out_group_info[g].out_ink_num);
    }
    std::vector<int32_t> per_entry;
    for (int32_t e = 0; e < base->color_conv_ch_info_num; ++e) {
      per_entry.push_back(base->p_color_conv_ch_info[e].color_conv_index_value_num);
    }
    std::vector<int32_t> channels;
    for (int32_t i = 0; i < image_count; ++i) channels.push_back(images[i].data_ch_num);
    std::vector<int32_t> inks;
    for (int32_t c = 0; c < convert_count; ++c) inks.push_back(converts[c].out_ink_num);
    const std::vector<int32_t> flags(static_cast<size_t>(convert_count), 1);
    return Build(base->out_group_info_num, use_conv, group_inks, per_entry, channels, inks, flags,
                 custom_value_count, double_values);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
}

int32_t CCustomStructParam::GetStartPageInfo(tagTVHD_BASE_INFO** base, int32_t* image_count,
                                             tagTVHD_IMAGE_INFO** images, int32_t* convert_count,
                                             tagTVHD_CONVERT_INFO** converts) {
  if (base != nullptr) *base = &m_base;
  if (image_count != nullptr) *image_count = static_cast<int32_t>(m_images.size());
  if (images != nullptr) *images = m_images.empty() ? nullptr : m_images.data();
  if (convert_count != nullptr) *convert_count = static_cast<int32_t>(m_converts.size());
  if (converts != nullptr) *converts = m_converts.empty() ? nullptr : m_converts.data();
  return 0;
}

int32_t CCustomStructParam::GetBandOutInfo(tagTVHD_AREA_INFO** area, int32_t* bitmap_count,
                                           tagTVHD_BANDBMP_INFO_2** bitmaps) {
  if (area != nullptr) *area = &m_area;
  if (bitmap_count != nullptr) *bitmap_count = static_cast<int32_t>(m_bitmaps.size());
  if (bitmaps != nullptr) *bitmaps = m_bitmaps.empty() ? nullptr : m_bitmaps.data();
  return 0;
}
