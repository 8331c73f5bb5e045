// The normal and stacked job controls and the factory of the family.

#include "sdk/head_driver/job_control/job_control_family.h"

#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

IJobControl* IJobControl::CreateJobControl(int32_t kind, const int32_t* stacked, TvhdSeries series) {
  if (kind == 2) return new (std::nothrow) CNormalJobControl(series);
  if (kind == 5) return new (std::nothrow) CTvr3JobControl(series);
  if (stacked != nullptr && *stacked > 0) return new (std::nothrow) CStackedJobControl(series);
  return new (std::nothrow) CNormalJobControl(series);
}

// ---- normal

int32_t CNormalJobControl::SetHalftoneData() { return CJobControl::SetHalftoneData(); }

int32_t CNormalJobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  if (!m_halftone) {
    m_halftone.reset(CHalftoneData::CreateNormal());
    if (!m_halftone) return TVHD_ERR_MEMORY;
  }
  m_halftone->SetPRTInfoSet(m_set);
  m_halftone->SetDebugLog(m_log);
  m_halftone->SetCorvoStruct(m_ctrl);
  return CJobControl::CreateInstance(kind, callback, context);
}

int32_t CNormalJobControl::ReleaseObjects() {
  m_halftone.reset();
  if (m_keep_writer == 0) m_writer.reset();
  return 0;
}

// ---- stacked

int32_t CStackedJobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  m_halftone.reset(CHalftoneData::CreateStacked(1, 0));
  if (!m_halftone) return TVHD_ERR_MEMORY;
  m_halftone->SetPRTInfoSet(m_set);
  m_halftone->SetDebugLog(m_log);
  m_halftone->SetCorvoStruct(m_ctrl);
  return CJobControl::CreateInstance(kind, callback, context);
}

int32_t CStackedJobControl::ReleaseObjects() {
  m_halftone.reset();
  if (m_keep_writer == 0) m_writer.reset();
  return 0;
}

int32_t CStackedJobControl::StartPage(CCorvoStructCTRL* ctrl) {
  if (ctrl == nullptr) return TVHD_ERR_PARAM;
  m_given_ctrl = ctrl;
  CCorvoStructCTRL* page = ctrl;
  int32_t white_type = 0;
  if (m_set != nullptr && m_set->GetInt(PARAM_WHITE_LAYER_TYPE, &white_type)) {
    int32_t code = CWhiteLayerControl::CreateControl(white_type, m_log, &m_white);
    if (code != 0) return code;
    tagTVHD_BASE_INFO* base = ctrl->GetBaseInfo();
    int32_t image_count = ctrl->GetImageInfoNum();
    tagTVHD_IMAGE_INFO* images = ctrl->GetImageInfo();
    int32_t conv_count = ctrl->GetConvertInfoNum();
    tagTVHD_CONVERT_INFO* converts = ctrl->GetConvertInfo();
    code = m_white->StartPage(&base, &image_count, &images, &conv_count, &converts, ctrl, m_set);
    if (code != 0) return code;
    page = m_white->GetHSCtrl();
  }
  if (!m_writer) return TVHD_ERR_UNKNOWN;
  int32_t code = m_writer->PreStartPage(page);
  if (code != 0) return code;
  m_ctrl = page;
  if (m_set == nullptr || !m_set->GetInt(PARAM_PAGE_MODE, &m_start_value)) m_start_value = 0;
  code = StartPageErrCheck(page->GetBaseInfo(), page->GetImageInfoNum(), page->GetImageInfo(),
                           page->GetConvertInfoNum(), page->GetConvertInfo());
  if (code != 0) return code;
  m_v_position = 0;
  m_flush_line = 0;
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  code = m_halftone->StartPage(page, m_start_value);
  if (code != 0) return code;
  int32_t ink_count = 0;
  int32_t inks[TVHD_INK_NUM_MAX] = {};
  int8_t order[TVHD_INK_NUM_MAX] = {};
  code = m_halftone->GetHalftoneInkOrder(&ink_count, inks, order, 0, nullptr);
  if (code != 0) return code;
  code = m_writer->StartPage(page, ink_count, inks, order, nullptr, m_start_value);
  if (code != 0) return code;
  UpdateParam(0);
  for (uint32_t& state : m_dither) state = kDitherSeed;
  return 0;
}

int32_t CStackedJobControl::BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
                                    tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t image_count, tagTVHD_IMAGE_INFO* images,
                                    int32_t conv_count, uint32_t) {
  if (areas == nullptr || bitmaps == nullptr || area_count < 1 || area_count > kAreaMax || bitmap_count < 0 ||
      bitmap_count > kImageMax) {
    return TVHD_ERR_PARAM;
  }
  BandCopy copy{};
  if (!ModifySettingInfoForInkAmount(area_count, areas, bitmap_count, bitmaps, &copy)) return 0;
  int32_t code = CopyAreaInfo(area_count, copy.areas);
  if (code != 0) return code;
  code = KeepVerticalContinuity(m_areas[0].clip_rect.top, true);
  if (code != 0) return code;
  m_v_position = m_areas[0].clip_rect.bottom;
  code = SetupImageInfo(image_count, images);
  if (code != 0) return code;
  for (int32_t i = 0; i < m_image_count && i < bitmap_count; ++i) {
    if (m_16bit[i] == 0) continue;
    const int32_t a = copy.bitmaps[i].area_info_index;
    if (a < 0 || a >= area_count) return TVHD_ERR_PARAM;
    code = ReduceImageBits(i, m_areas[a], &copy.bitmaps[i], &m_dither[i]);
    if (code != 0) return code;
  }
  tagTVHD_BANDBMP_INFO_2* band_bitmaps = copy.bitmaps;
  if (m_white) {
    m_white->GetStartPageInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
    code = m_white->BandOut(area_count, copy.areas, &bitmap_count, &band_bitmaps);
    if (code != 0) return code;
  }
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  int32_t produce = 1;
  code = m_halftone->PrepareHalftone(0, m_areas, area_count, band_bitmaps, bitmap_count, m_images, conv_count,
                                     &produce, 0);
  if (produce == 0 || code != 0) return code;
  code = m_halftone->Halftone();
  if (code != 0) return code | TVHD_STAGE_HALFTONE;
  if (m_halftone->GetHalftoneData().line_count != 0) {
    if (!m_writer) return TVHD_ERR_UNKNOWN;
    m_writer->SetBandOutArea(m_areas);
    code = HandOutput(0);
    if (code != 0) return code;
  }
  m_flush_line = m_areas[0].clip_rect.bottom;
  return m_halftone->PostHalftone(0, copy.areas, area_count, copy.bitmaps, bitmap_count, images, image_count);
}

int32_t CStackedJobControl::RemainData() {
  int32_t code = FlushEdgeDetection();
  if (code != 0) return code;
  if (!m_halftone || m_halftone->GetHalftoneHandle(0, 0) == nullptr) return 0;
  code = m_halftone->RemainData();
  if (code != 0) return code | TVHD_STAGE_HALFTONE;
  if (m_halftone->GetHalftoneData().line_count == 0) return 0;
  return HandOutput(0);
}

// The stacked page end also ends the engine's page, so a library page
// opened at page start is always closed.
int32_t CStackedJobControl::EndPage(int32_t terminate) {
  int32_t code = RemainData();
  if (code != 0) return code;
  if (!m_writer) return 0x7F200000;
  code = m_writer->EndPage(terminate, m_start_value);
  if (code != 0) return code | TVHD_STAGE_PRINT_DATA;
  if (!m_halftone) return 0x7F100000;
  code = m_halftone->EndPage(terminate);
  return code != 0 ? code | TVHD_STAGE_HALFTONE : 0;
}
