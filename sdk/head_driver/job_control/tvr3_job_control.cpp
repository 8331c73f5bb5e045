// The TVR3 job control: the printer screens continuous-tone bands itself,
// so the writer receives the band images, interleaved pixel by pixel; the
// halftone data runs only to count dots for the ink estimate.

#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/job_control/job_control_family.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

namespace {

bool is_colour_type(int32_t type) { return type == 1 || type == 2 || type == -1 || type == -2; }
bool is_ink_type(int32_t type) { return type == DATA_TYPE_INK || type == -DATA_TYPE_INK; }

}  // namespace

int32_t CTvr3JobControl::CreateInstance(int32_t kind, void* callback, void* context) {
  m_halftone.reset();
  int32_t layers = 0;
  if (m_set != nullptr && m_set->GetInt(PARAM_STACKED_LAYERS, &layers)) {
    m_halftone.reset(layers > 0 ? CHalftoneData::CreateStacked(2, 1) : CHalftoneData::CreateNormal());
  }
  if (!m_halftone) return TVHD_ERR_MEMORY;
  AttachEngine();
  const int32_t code = m_halftone->CreateInstance();
  if (code != 0) return code;
  return CreateWriter(kind, 0, nullptr, callback, context);
}

int32_t CTvr3JobControl::StartPageTvr3Check(const tagTVHD_BASE_INFO* base, int32_t image_count,
                                           const tagTVHD_IMAGE_INFO* images, int32_t conv_count,
                                           const tagTVHD_CONVERT_INFO* converts) {
  int32_t code = StartPageErrCheck(base, image_count, images, conv_count, converts);
  if (code != 0) return code;
  int32_t spot = 0;
  m_spot_color = m_set != nullptr && m_set->GetInt(PARAM_SPOT_COLOR_MODE, &spot) && spot != 0 ? 1 : 0;
  const CORVO_INK_SET& all = m_ctrl->GetSourceAllInks();
  const CORVO_INK_SET& colour = m_ctrl->GetSourceColorInks();
  int32_t colour_images = 0;
  for (int32_t i = 0; i < image_count; ++i) {
    const tagTVHD_IMAGE_INFO& image = images[i];
    if (is_colour_type(image.data_type)) {
      ++colour_images;
      continue;
    }
    if (!is_ink_type(image.data_type)) continue;
    if (image.data_ch_num == all.count || image.data_ch_num == colour.count) continue;
    if (m_spot_color != 0 && image.data_ch_num == 1) {
      if (!colour.Contains(image.p_data_ch_code[0])) {
        return Log(TVHD_ERR_PARAM_OUTRANGE, "p_image_info->p_data_ch_code is not spupport for TVR3 spot color");
      }
      continue;
    }
    return Log(TVHD_ERR_PARAM_OUTRANGE, "p_image_info->data_ch_num is not spupport for TVR3");
  }
  if (colour_images >= 2) return Log(TVHD_ERR_PARAM_OUTRANGE, "multiple CMYK or RGB image is not spupport for TVR3");
  if (image_count == 1 || m_spot_color != 0) return 0;
  return Log(TVHD_ERR_PARAM_OUTRANGE, "multiple image is not spupport for TVR3(no spot color mode)");
}

int32_t CTvr3JobControl::StartPage(CCorvoStructCTRL* ctrl) {
  if (ctrl == nullptr) return TVHD_ERR_PARAM;
  m_given_ctrl = ctrl;
  m_ctrl = ctrl;
  int32_t code = StartPageTvr3Check(ctrl->GetBaseInfo(), ctrl->GetImageInfoNum(), ctrl->GetImageInfo(),
                                    ctrl->GetConvertInfoNum(), ctrl->GetConvertInfo());
  if (code != 0) return code;
  if (m_set == nullptr || !m_set->GetInt(PARAM_PAGE_MODE, &m_start_value)) m_start_value = 0;
  m_v_position = 0;
  m_flush_line = 0;
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  // The halftone data sees the page's direct-ink images as they reach the
  // printer: in the halftone-input inks.
  m_own_ctrl.reset(new (std::nothrow) CCorvoStructCTRL(*ctrl));
  if (!m_own_ctrl) return TVHD_ERR_MEMORY;
  if (m_spot_color == 0) {
    const CORVO_INK_SET& in = m_own_ctrl->GetHalftoneInputInks();
    for (int32_t i = 0; i < m_own_ctrl->GetImageInfoNum(); ++i) {
      tagTVHD_IMAGE_INFO& image = m_own_ctrl->GetImageInfo()[i];
      if (!is_ink_type(image.data_type)) continue;
      image.data_type = DATA_TYPE_INK;
      image.data_ch_num = in.count;
      image.bytes_for_next_pixel = in.count;
      std::memcpy(image.p_data_ch_code, in.codes, sizeof(int32_t) * static_cast<size_t>(in.count));
    }
  }
  return StartEngineAndWriter(m_own_ctrl.get(), ctrl);
}

int32_t CTvr3JobControl::CopyInterleaveImageData(const tagTVHD_BANDBMP_INFO_2& bitmap, tagTVHD_IMAGE_INFO* image,
                                                 int32_t bytes_per_line, int32_t rows,
                                                 std::unique_ptr<uint8_t[]>* out, const tagTVHD_AREA_INFO& area) {
  if (image == nullptr || out == nullptr || bitmap.pp_bits == nullptr || m_ctrl == nullptr) return 0;
  if (image->data_ch_num == 1 || image->data_type == -1 || image->data_type == -2) return 0;
  const int32_t channels = image->data_ch_num < TVHD_INK_NUM_MAX ? image->data_ch_num : TVHD_INK_NUM_MAX;
  int32_t positions[TVHD_INK_NUM_MAX];
  int32_t out_channels = channels;
  if (is_ink_type(image->data_type)) {
    const CORVO_INK_SET& order = m_spot_color != 0 ? m_ctrl->GetSourceAllInks() : m_ctrl->GetHalftoneInputInks();
    if (m_spot_color == 0) out_channels = order.count;
    bool same = true;
    for (int32_t k = 0; k < channels; ++k) {
      positions[k] = CPrintData::GetInkPosition(order.count, order.codes, image->p_data_ch_code[k]);
      same = same && positions[k] == k;
    }
    if (same && image->data_type == -DATA_TYPE_INK) return 0;
  } else {
    for (int32_t k = 0; k < channels; ++k) positions[k] = k;
  }
  const int32_t pitch = image->bytes_for_next_pixel;
  if (pitch <= 0 || out_channels <= 0 || rows <= 0 || bytes_per_line <= 0) return 0;
  const int32_t sample = image->data_type == -DATA_TYPE_INK ? 2 : 1;
  const int32_t pixels = bytes_per_line / pitch;
  const size_t total = static_cast<size_t>(rows) * static_cast<size_t>(out_channels) * static_cast<size_t>(pixels);
  out->reset(new (std::nothrow) uint8_t[total * static_cast<size_t>(sample)]());
  if (*out == nullptr) throw TvhdException("TVHD_ERR_MEMORY", TVHD_ERR_MEMORY);

  // Only the clip is copied, and never beyond the band or the buffer.
  const tagTVHD_RECT& band = area.band_rect;
  const int32_t row_first = area.clip_rect.top > band.top ? area.clip_rect.top - band.top : 0;
  int32_t row_end = area.clip_rect.bottom - band.top;
  if (row_end > rows) row_end = rows;
  const int32_t pixel_first = area.clip_rect.left > band.left ? area.clip_rect.left - band.left : 0;
  int32_t pixel_end = area.clip_rect.right - band.left;
  if (pixel_end > pixels) pixel_end = pixels;
  for (int32_t k = 0; k < channels; ++k) {
    const int32_t position = positions[k];
    const unsigned char* plane = bitmap.pp_bits[k];
    if (position < 0 || position >= out_channels || plane == nullptr) continue;
    for (int32_t row = row_first; row < row_end; ++row) {
      for (int32_t p = pixel_first; p < pixel_end; ++p) {
        const size_t at = (static_cast<size_t>(row) * pixels + p) * out_channels + position;
        const int64_t from = static_cast<int64_t>(row) * bytes_per_line + static_cast<int64_t>(p) * pitch;
        if (sample == 1) {
          (*out)[at] = plane[from];
        } else {
          std::memcpy(out->get() + at * 2, plane + (from / 2) * 2, 2);
        }
      }
    }
  }
  image->data_ch_num = out_channels;
  return 1;
}

int32_t CTvr3JobControl::BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
                                 tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t image_count, tagTVHD_IMAGE_INFO* images,
                                 int32_t conv_count, uint32_t) {
  if (areas == nullptr || bitmaps == nullptr || images == nullptr || area_count < 1 || area_count > kAreaMax ||
      bitmap_count < 0 || bitmap_count > kImageMax) {
    return TVHD_ERR_PARAM;
  }
  BandCopy copy{};
  if (!ModifySettingInfoForInkAmount(area_count, areas, bitmap_count, bitmaps, &copy)) return 0;
  if (!m_writer) return TVHD_ERR_UNKNOWN;
  int32_t code = CopyAreaInfo(area_count, copy.areas);
  if (code != 0) return code;
  if (m_flush_line != 0 && m_flush_line != m_areas[0].clip_rect.top) {
    code = RemainData();
    if (code != 0) return code;
  }
  code = SetupImageInfo(image_count, images);
  if (code != 0) return code;
  std::unique_ptr<uint8_t[]> buffers[kImageMax];
  try {
    for (int32_t i = 0; i < m_image_count && i < bitmap_count; ++i) {
      tagTVHD_BANDBMP_INFO_2& bitmap = copy.bitmaps[i];
      const int32_t a = bitmap.area_info_index;
      if (a < 0 || a >= area_count) return TVHD_ERR_PARAM;
      const int32_t rows = copy.areas[a].band_rect.bottom - copy.areas[a].band_rect.top;
      tagTVHD_IMAGE_INFO given = images[i];
      if (CopyInterleaveImageData(bitmap, &given, bitmap.bytes_for_next_line, rows, &buffers[i], m_areas[a]) != 0) {
        const int32_t f = images[i].data_type == -DATA_TYPE_INK ? 2 : 1;
        const int32_t n = given.data_ch_num;
        for (int32_t j = 0; j < n && j < TVHD_INK_NUM_MAX; ++j) {
          bitmap.pp_bits[j] = buffers[i].get() + static_cast<size_t>(j) * static_cast<size_t>(f);
        }
        bitmap.bytes_for_next_line = n * f * (bitmap.bytes_for_next_line / images[i].bytes_for_next_pixel);
        m_images[i].data_ch_num = n;
        m_images[i].bytes_for_next_pixel = f * n;
        m_pitch16[i] = f * n;
      }
      if (m_16bit[i] != 0) {
        code = ReduceImageBits(i, m_areas[a], &bitmap, &m_dither[i]);
        if (code != 0) return code;
      }
    }
  } catch (const TvhdException& e) {
    return e.GetCode();
  }
  for (int32_t i = 0; i < m_image_count && i < bitmap_count; ++i) {
    const int32_t a = copy.bitmaps[i].area_info_index;
    const int32_t rows = copy.areas[a].band_rect.bottom - copy.areas[a].band_rect.top;
    code = m_halftone->LimitTotalInk(&copy.bitmaps[i], &m_images[i], copy.bitmaps[i].bytes_for_next_line, rows);
    if (code != 0) return code | TVHD_STAGE_HALFTONE;
  }
  if (m_writer->IsEnableDotCount()) {
    int32_t produce = 1;
    m_halftone->PrepareHalftone(0, m_areas, area_count, copy.bitmaps, bitmap_count, m_images, conv_count, &produce,
                                0);
    code = m_halftone->Halftone();
    if (code != 0) return code | TVHD_STAGE_HALFTONE;
    if (m_halftone->GetHalftoneData().line_count != 0) {
      code = HandOutput(0);
      if (code != 0) return code;
    }
    code = m_halftone->PostHalftone(0, copy.areas, area_count, copy.bitmaps, bitmap_count, images, image_count);
    if (code != 0) return code | TVHD_STAGE_HALFTONE;
  }
  m_writer->SetBandOutArea(m_areas);
  code = m_writer->CreatePrintData(area_count, copy.areas, bitmap_count, copy.bitmaps, m_image_count, m_images, 0);
  m_v_position = m_areas[0].clip_rect.bottom;
  m_flush_line = m_areas[0].clip_rect.bottom;
  return code;
}

int32_t CTvr3JobControl::RemainData() {
  if (!m_writer) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (!m_writer->IsEnableDotCount() || !m_halftone || m_halftone->GetHalftoneHandle(0, 0) == nullptr) return 0;
  return HandEngineRemainder();
}
