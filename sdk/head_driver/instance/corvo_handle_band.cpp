// The instance's band calls: the older interleaved bitmaps converted to
// per-channel bitmaps, the print mode's band limits, and the hand-over of
// the validated band to the job control.

#include <cstring>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/instance/corvo_handle.h"
#include "sdk/head_driver/parameters/param_ids.h"

namespace {

constexpr int32_t kBandListMax = 10;

}  // namespace

int32_t CCorvoHandle::BandOut2(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                               tagTVHD_BANDBMP_INFO_2* bitmaps, uint32_t flags) {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_BandOut \t In");
  const int32_t code = m_state.CheckState(TVHD_API_BAND_OUT);
  if (code != 0) return code;
  int32_t limit = 0;
  if (!m_set.GetInt(PARAM_MAX_BITMAPS, &limit)) return TVHD_ERR_PARAM_OUTRANGE;
  m_bitmap_limit = limit;
  if (limit < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "bandbmp_info num(%d) >= 1\n", limit);
  const int32_t result = BandOutShared(area_num, areas, bitmap_num, bitmaps, flags);
  TimeStamp("TVHD_BandOut \t Out");
  return result;
}

int32_t CCorvoHandle::HtBandOutIA(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                                  tagTVHD_BANDBMP_INFO_2* bitmaps, uint32_t flags) {
  m_log.ClearErrMessage();
  const int32_t code = m_state.CheckState(TVHD_API_BAND_OUT);
  if (code != 0) return code;
  m_bitmap_limit = 1;
  return BandOutShared(area_num, areas, bitmap_num, bitmaps, flags);
}

int32_t CCorvoHandle::BandOutShared(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                                    tagTVHD_BANDBMP_INFO_2* bitmaps, uint32_t flags) {
  int32_t code = m_state.CheckState(TVHD_API_BAND_OUT);
  if (code != 0) return code;
  if (areas == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "AreaInfo = TV_NULL\n");
  if (bitmaps == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "BandBmpInfo = TV_NULL\n");
  int32_t area_limit = 0;
  if (!m_set.GetInt(PARAM_MAX_AREAS, &area_limit)) return TVHD_ERR_PARAM;
  if (area_limit < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "area_info num(%d) >= 1\n", area_limit);
  if (area_num > area_limit) return Fail(TVHD_ERR_PARAM_OUTRANGE, "area_info num(%d) <= %d\n", area_num, area_limit);
  if (area_num < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "area_info num(%d) >= 1\n", area_num);
  const int32_t most = m_bitmap_limit + m_ctrl.GetCccImageNum();
  if (bitmap_num > most) return Fail(TVHD_ERR_PARAM_OUTRANGE, "bandbmp_info num(%d) <= %d\n", bitmap_num, most);
  if (bitmap_num < 1) return Fail(TVHD_ERR_PARAM_OUTRANGE, "bandbmp_info num(%d) >= 1\n", bitmap_num);
  // The band stores hold ten areas and ten bitmaps, whatever the print
  // mode's limits say.
  if (area_num > kBandListMax || bitmap_num > kBandListMax) {
    return Fail(TVHD_ERR_PARAM, "area_info num(%d) / bandbmp_info num(%d) > %d (need rebuild)\n", area_num,
                bitmap_num, kBandListMax);
  }
  for (int32_t j = 0; j < bitmap_num; ++j) {
    if (bitmaps[j].bytes_for_next_line < 1) {
      return Fail(TVHD_ERR_PARAM_OUTRANGE, "bandbmp_info[%d].bytes_for_next_line(%d) >= 1]\n", j,
                  bitmaps[j].bytes_for_next_line);
    }
  }
  tagTVHD_BANDBMP_INFO_2 local[kBandListMax];
  unsigned char* planes[kBandListMax][TVHD_INK_NUM_MAX] = {};
  for (int32_t j = 0; j < bitmap_num; ++j) {
    local[j] = bitmaps[j];
    local[j].pp_bits = planes[j];
    const int32_t channels = m_ctrl.GetImageChannelNum(j);
    for (int32_t k = 0; k < channels && bitmaps[j].pp_bits != nullptr; ++k) planes[j][k] = bitmaps[j].pp_bits[k];
    if (bitmaps[j].pp_bits == nullptr) local[j].pp_bits = nullptr;
  }
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  tagTVHD_AREA_INFO* copied_areas = areas;
  tagTVHD_BANDBMP_INFO_2* copied_bitmaps = local;
  code = m_ctrl.CopyAPIStParams(area_num, &copied_areas, bitmap_num, &copied_bitmaps);
  if (code != 0) {
    LogText(m_ctrl.GetMessage());
    return code;
  }
  // A band whose every line lies outside its area, or outside its clip,
  // prints nothing.
  for (int32_t a = 0; a < area_num; ++a) {
    const tagTVHD_AREA_INFO& area = copied_areas[a];
    const int32_t height = area.band_rect.bottom - area.band_rect.top;
    const int32_t clip_top = area.clip_rect.top < 0 ? 0 : area.clip_rect.top;
    const int32_t clip_bottom = area.clip_rect.bottom < 0 ? height : area.clip_rect.bottom;
    if (area.band_rect.top >= area.band_rect.bottom || clip_top >= clip_bottom) return 0;
  }
  return m_job->BandOut(area_num, copied_areas, bitmap_num, copied_bitmaps, m_ctrl.GetImageInfoNum(),
                        m_ctrl.GetImageInfo(), m_ctrl.GetConvertInfoNum(), flags);
}

int32_t CCorvoHandle::BandOut1(int32_t area_num, tagTVHD_AREA_INFO* areas, int32_t bitmap_num,
                               tagTVHD_BANDBMP_INFO* bitmaps) {
  m_log.ClearErrMessage();
  const int32_t code = m_state.CheckState(TVHD_API_BAND_OUT);
  if (code != 0) return code;
  tagTVHD_IMAGE_INFO* images = nullptr;
  const int32_t image_num = GetImageInfo(&images);
  if (bitmaps == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "p_bandbmp_info = TV_NULL\n");
  if (image_num != bitmap_num) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "image_info_num(%d) != bandbmp_info_num(%d)\n", image_num, bitmap_num);
  }
  if (bitmap_num > kBandListMax) {
    return Fail(TVHD_ERR_PARAM, "bandbmp_info num(%d) > %d (need rebuild)\n", bitmap_num, kBandListMax);
  }
  tagTVHD_BANDBMP_INFO_2 converted[kBandListMax] = {};
  unsigned char* planes[kBandListMax][TVHD_INK_NUM_MAX] = {};
  const int32_t skip = m_ctrl.IsInkAmountCalc() != 0 ? m_ctrl.GetPixelSkip() : 0;
  for (int32_t j = 0; j < bitmap_num; ++j) {
    if (bitmaps[j].p_bits == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "p_bandbmp_info->p_bits = TV_NULL\n");
    converted[j].bytes_for_next_line = bitmaps[j].bytes_for_next_line;
    converted[j].area_info_index = bitmaps[j].area_info_index;
    converted[j].pp_bits = planes[j];
    // Interleaved channels: channel k sits k pixel-fractions into a pixel.
    const int32_t n = images[j].data_ch_num;
    const int32_t d = images[j].bytes_for_next_pixel / (skip + 1);
    for (int32_t k = 0; k < n && k < TVHD_INK_NUM_MAX; ++k) planes[j][k] = bitmaps[j].p_bits + k * d / n;
  }
  return BandOut2(area_num, areas, bitmap_num, converted, 0);
}
