// The band copy: areas and band bitmaps checked against the stored page and
// kept as the controller's own lists, shifted for the fixed-length mode.
//
// Every area's clip rectangle is checked on its own. Later stages read the
// caller's planes and fill buffers of the band's size by each area's clip,
// so an area whose clip reached beyond its band would have them read past
// the caller's band and write past the buffer, whatever area 0 says.

#include <cstring>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"

namespace {

bool whole_band(const tagTVHD_RECT& clip) {
  return clip.left == -1 || clip.top == -1 || clip.right == -1 || clip.bottom == -1;
}

}  // namespace

int32_t CCorvoStructCTRL::CopyAPIStParams(int32_t area_num, tagTVHD_AREA_INFO** areas, int32_t bitmap_num,
                                          tagTVHD_BANDBMP_INFO_2** bitmaps) {
  if (areas == nullptr || bitmaps == nullptr) return TVHD_ERR_PARAM;
  const int32_t code = CheckBand(area_num, *areas, bitmap_num, *bitmaps);
  if (code != 0) return code;
  CopyBand(area_num, *areas, bitmap_num, *bitmaps);
  *areas = m_areas;
  *bitmaps = m_bitmaps;
  return 0;
}

int32_t CCorvoStructCTRL::CheckBand(int32_t area_num, const tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                                   const tagTVHD_BANDBMP_INFO_2* bitmaps) {
  if (areas == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "AreaInfo = TV_NULL\n");
  if (bitmaps == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "BandBmpInfo = TV_NULL\n");
  if (m_image_num <= 0) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "ImageInfo = TV_NULL\n");
  if (area_num > kAreaMax || bitmap_num > kBitmapMax) {
    return Fail(TVHD_ERR_PARAM, "area_info num(%d) / bandbmp_info num(%d) > %d (need rebuild)\n", area_num,
                bitmap_num, kAreaMax);
  }
  int32_t first_rank = 0;
  for (int32_t i = 0; i < m_image_num; ++i) {
    for (int32_t t : m_limits.types_first) {
      if (t == m_images[i].data_type) {
        ++first_rank;
        break;
      }
    }
  }
  if (bitmap_num != first_rank) {
    if (first_rank == m_image_num) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num(%d) != bandbmp_info_num(%d)\n", m_image_num, bitmap_num);
    }
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num(%d) with support data type != bandbmp_info_num(%d)\n",
                first_rank, bitmap_num);
  }
  if (area_num > bitmap_num) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num(%d) <  area_info_num(%d)\n", bitmap_num, area_num);
  }
  for (int32_t i = 0; i < area_num; ++i) {
    const tagTVHD_RECT& b = areas[i].band_rect;
    const tagTVHD_IMAGE_INFO& image = m_images[i < m_image_num ? i : 0];
    if (b.left < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].band_rect.left(%d) < 0\n", i, b.left);
    if (b.top < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].band_rect.top(%d) < 0\n", i, b.top);
    if (b.right < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].band_rect.right(%d) < 1\n", i, b.right);
    if (b.bottom < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].band_rect.bottom(%d) < 1\n", i, b.bottom);
    if (image.image_size_x < b.left) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: image_size_x(%d) < band_rect.left(%d)]\n", i,
                  image.image_size_x, b.left);
    }
    if (image.image_size_y < b.top) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: image_size_y(%d) < band_rect.top(%d)\n", i,
                  image.image_size_y, b.top);
    }
    if (image.image_size_x < b.right) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: image_size_x(%d) < band_rect.right(%d)\n", i,
                  image.image_size_x, b.right);
    }
    if (image.image_size_y < b.bottom) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: image_size_y(%d) < band_rect.bottom(%d)\n", i,
                  image.image_size_y, b.bottom);
    }
    if (b.right <= b.left) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_rect.right(%d) > band_rect.left(%d)\n", i, b.right,
                  b.left);
    }
    if (b.bottom <= b.top) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_rect.bottom(%d) > band_rect.top(%d)\n", i, b.bottom,
                  b.top);
    }
    const int32_t height = b.bottom - b.top;
    const int32_t first_height = areas[0].band_rect.bottom - areas[0].band_rect.top;
    if (height != first_height) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].band_height(%d) != p_area_info[%d].band_height(%d)\n", i,
                  height, 0, first_height);
    }
  }
  for (int32_t i = 0; i < area_num; ++i) {
    const int32_t code = CheckClip(i, areas[i], areas[0]);
    if (code != 0) return code;
  }
  for (int32_t j = 0; j < bitmap_num; ++j) {
    const tagTVHD_BANDBMP_INFO_2& bitmap = bitmaps[j];
    if (bitmap.area_info_index < 0) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_bandbmp_info[%d].area_info_index(%d) < 0\n", j, bitmap.area_info_index);
    }
    if (bitmap.area_info_index >= area_num) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_bandbmp_info[%d].area_info_index(%d) >= area_info_num(%d)\n", j,
                  bitmap.area_info_index, area_num);
    }
    if (bitmap.pp_bits == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "BandBmpInfo[%d].p_bits = TV_NULL\n", j);
    if (bitmap.bytes_for_next_line < 1) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].bytes_for_next_line(%d) <= 0\n", j,
                  bitmap.bytes_for_next_line);
    }
  }
  return 0;
}

int32_t CCorvoStructCTRL::CheckClip(int32_t i, const tagTVHD_AREA_INFO& area, const tagTVHD_AREA_INFO& first) {
  const tagTVHD_RECT& c = area.clip_rect;
  if (whole_band(c)) return 0;  // the whole band: nothing to check
  const int32_t width = area.band_rect.right - area.band_rect.left;
  const int32_t height = area.band_rect.bottom - area.band_rect.top;
  if (c.left < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.left(%d) < 0\n", i, c.left);
  if (c.top < 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.top(%d) < 0\n", i, c.top);
  if (c.right < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.right(%d) < 1\n", i, c.right);
  if (c.bottom < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.bottom(%d) < 1\n", i, c.bottom);
  if (width < c.left) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_width(%d) < clip_rect.left(%d)\n", i, width, c.left);
  }
  if (width < c.right) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_width(%d) < clip_rect.right(%d)\n", i, width, c.right);
  }
  if (height < c.top) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_height(%d) < clip_rect.top(%d)\n", i, height, c.top);
  }
  if (height < c.bottom) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d]: band_height(%d) < clip_rect.bottom(%d)\n", i, height,
                c.bottom);
  }
  if (c.right <= c.left) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.left(%d) > clip_rect.right(%d)\n", i, c.left,
                c.right);
  }
  if (c.bottom <= c.top) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_rect.top(%d) > clip_rect.bottom(%d)\n", i, c.top,
                c.bottom);
  }
  if (c.right - c.left > width) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_width(%d) > band_width(%d)\n", i, c.right - c.left,
                width);
  }
  if (c.bottom - c.top > height) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_height(%d) > band_height(%d)\n", i, c.bottom - c.top,
                height);
  }
  if (!whole_band(first.clip_rect)) {
    const int32_t first_height = first.clip_rect.bottom - first.clip_rect.top;
    if (c.bottom - c.top != first_height) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "p_area_info[%d].clip_height(%d) != p_area_info[%d].clip_height(%d)\n", i,
                  c.bottom - c.top, 0, first_height);
    }
  }
  return 0;
}

void CCorvoStructCTRL::CopyBand(int32_t area_num, const tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                                const tagTVHD_BANDBMP_INFO_2* bitmaps) {
  m_area_num = area_num;
  m_bitmap_num = bitmap_num;
  for (int32_t i = 0; i < area_num; ++i) {
    m_areas[i] = areas[i];
    m_areas[i].band_rect.top += m_v_offset;
    m_areas[i].band_rect.bottom += m_v_offset;
  }
  for (int32_t j = 0; j < bitmap_num; ++j) {
    m_bitmaps[j].bytes_for_next_line = bitmaps[j].bytes_for_next_line;
    m_bitmaps[j].area_info_index = bitmaps[j].area_info_index;
    m_bitmaps[j].pp_bits = m_planes[j];
    const int32_t channels = GetImageChannelNum(j);
    for (int32_t k = 0; k < kListMax; ++k) m_planes[j][k] = k < channels ? bitmaps[j].pp_bits[k] : nullptr;
  }
  // Lines above the page are cut: the area starts at line 0, its planes
  // move down by the lines cut, and its clip keeps to the lines that remain.
  int32_t cut[kAreaMax] = {};
  for (int32_t i = 0; i < area_num; ++i) {
    tagTVHD_AREA_INFO& area = m_areas[i];
    if (area.band_rect.top >= 0) continue;
    cut[i] = -area.band_rect.top;
    area.band_rect.top = 0;
    tagTVHD_RECT& clip = area.clip_rect;
    if (!whole_band(clip)) {
      if (clip.bottom > 0) clip.bottom = clip.bottom > cut[i] ? clip.bottom - cut[i] : 0;
      if (clip.top > 0) clip.top = clip.top > cut[i] ? clip.top - cut[i] : 0;
    }
  }
  for (int32_t j = 0; j < bitmap_num; ++j) {
    const int32_t lines = cut[m_bitmaps[j].area_info_index];
    if (lines == 0) continue;
    const int64_t step = static_cast<int64_t>(lines) * m_bitmaps[j].bytes_for_next_line;
    for (int32_t k = 0; k < kListMax; ++k) {
      if (m_planes[j][k] != nullptr) m_planes[j][k] += step;
    }
  }
}
