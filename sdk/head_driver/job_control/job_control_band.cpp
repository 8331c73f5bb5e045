// The band flow of the job-control base: subsampling for the ink estimate,
// areas with absolute clips, vertical continuity, 16-bit input, halftoning
// and the hand-over to the writer, and the flush of held lines.

#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/job_control/job_control.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

namespace {

constexpr int32_t kWriterMissingAtEnd = 0x7F200000;

bool whole_band(const tagTVHD_RECT& clip) {
  return clip.left < 0 || clip.top < 0 || clip.right < 0 || clip.bottom < 0;
}

int32_t scale_up(int32_t c, int32_t s) { return static_cast<int32_t>(static_cast<double>(c) / s + 0.9999); }

}  // namespace

bool CJobControl::ModifySettingInfoForInkAmount(int32_t area_count, const tagTVHD_AREA_INFO* areas,
                                                int32_t bitmap_count, const tagTVHD_BANDBMP_INFO_2* bitmaps,
                                                BandCopy* copy) {
  const int32_t skip = m_ctrl != nullptr && m_ctrl->IsInkAmountCalc() != 0 ? m_ctrl->GetPixelSkip() : 0;
  const int32_t s = skip + 1;
  int32_t dx[kAreaMax] = {};
  int32_t dy[kAreaMax] = {};
  for (int32_t a = 0; a < area_count && a < kAreaMax; ++a) {
    copy->areas[a] = areas[a];
    if (skip <= 0) continue;
    const tagTVHD_RECT& band = areas[a].band_rect;
    tagTVHD_RECT& scaled = copy->areas[a].band_rect;
    scaled = {scale_up(band.left, s), scale_up(band.top, s), scale_up(band.right, s), scale_up(band.bottom, s)};
    dx[a] = s * scaled.left - band.left;
    dy[a] = s * scaled.top - band.top;
    const tagTVHD_RECT& clip = areas[a].clip_rect;
    tagTVHD_RECT& out = copy->areas[a].clip_rect;
    if (whole_band(clip)) {
      out = {0, 0, scaled.right - scaled.left, scaled.bottom - scaled.top};
    } else {
      out = {scale_up(band.left + clip.left, s) - scaled.left, scale_up(band.top + clip.top, s) - scaled.top,
             scale_up(band.left + clip.right, s) - scaled.left, scale_up(band.top + clip.bottom, s) - scaled.top};
    }
  }
  bool print = skip <= 0;
  for (int32_t j = 0; j < bitmap_count && j < kImageMax; ++j) {
    copy->bitmaps[j] = bitmaps[j];
    copy->bitmaps[j].pp_bits = copy->planes[j];
    const int32_t channels = m_ctrl != nullptr ? m_ctrl->GetImageChannelNum(j) : 0;
    const int32_t a = bitmaps[j].area_info_index;
    for (int32_t k = 0; k < TVHD_INK_NUM_MAX; ++k) {
      copy->planes[j][k] = k < channels && bitmaps[j].pp_bits != nullptr ? bitmaps[j].pp_bits[k] : nullptr;
    }
    if (skip <= 0 || a < 0 || a >= area_count) continue;
    copy->bitmaps[j].bytes_for_next_line = s * bitmaps[j].bytes_for_next_line;
    // The stored pitch already steps s pixels; the start moves by whole
    // pixels of the caller's band.
    const int64_t pixel = m_ctrl->GetImageInfo()[j].bytes_for_next_pixel / s;
    const int64_t offset = static_cast<int64_t>(bitmaps[j].bytes_for_next_line) * dy[a] + pixel * dx[a];
    for (int32_t k = 0; k < channels; ++k) {
      if (copy->planes[j][k] != nullptr) copy->planes[j][k] += offset;
    }
    const tagTVHD_AREA_INFO& area = copy->areas[a];
    print = print || (area.band_rect.top < area.band_rect.bottom && area.band_rect.left < area.band_rect.right &&
                      area.clip_rect.top < area.clip_rect.bottom && area.clip_rect.left < area.clip_rect.right);
  }
  return print;
}

// Absolute clips, kept inside their bands: every later stage reads the
// caller's band and fills band-sized buffers by these rectangles.
int32_t CJobControl::CopyAreaInfo(int32_t count, const tagTVHD_AREA_INFO* areas) {
  if (areas == nullptr || count < 0 || count > kAreaMax) return TVHD_ERR_PARAM;
  m_area_count = count;
  for (int32_t a = 0; a < count; ++a) {
    const tagTVHD_RECT& band = areas[a].band_rect;
    const tagTVHD_RECT& clip = areas[a].clip_rect;
    m_areas[a].band_rect = band;
    tagTVHD_RECT& out = m_areas[a].clip_rect;
    if (whole_band(clip)) {
      out = band;
      continue;
    }
    // In 64 bits: a clip near the int range must not wrap into the band.
    const auto inside = [](int64_t v, int32_t low, int32_t high) {
      return static_cast<int32_t>(v < low ? low : v > high ? (high < low ? low : high) : v);
    };
    out.left = inside(static_cast<int64_t>(band.left) + clip.left, band.left, band.right);
    out.top = inside(static_cast<int64_t>(band.top) + clip.top, band.top, band.bottom);
    out.right = inside(static_cast<int64_t>(band.left) + clip.right, out.left, band.right);
    out.bottom = inside(static_cast<int64_t>(band.top) + clip.bottom, out.top, band.bottom);
  }
  return 0;
}

int32_t CJobControl::SetupImageInfo(int32_t count, const tagTVHD_IMAGE_INFO* images) {
  if (count < 0 || images == nullptr) return TVHD_ERR_PARAM;
  m_image_count = count < kImageMax ? count : kImageMax;
  for (int32_t i = 0; i < m_image_count; ++i) {
    const tagTVHD_IMAGE_INFO& in = images[i];
    tagTVHD_IMAGE_INFO& out = m_images[i];
    out = in;
    const int32_t channels = in.data_ch_num < 0 ? 0 : in.data_ch_num > TVHD_INK_NUM_MAX ? TVHD_INK_NUM_MAX
                                                                                          : in.data_ch_num;
    out.data_ch_num = channels;
    if (in.p_data_ch_code != nullptr) std::memcpy(m_image_codes[i], in.p_data_ch_code, sizeof(int32_t) * channels);
    out.p_data_ch_code = m_image_codes[i];
    if (in.data_type >= -4 && in.data_type <= -1) {
      m_16bit[i] = 1;
      m_pitch16[i] = in.bytes_for_next_pixel;
      out.bytes_for_next_pixel = channels;
      out.data_type = -in.data_type;
    } else {
      m_16bit[i] = 0;
    }
  }
  return 0;
}

int32_t CJobControl::KeepVerticalContinuity(int32_t top, bool skip_lines) {
  const int32_t previous = m_v_position;
  if (previous == 0) {
    if (top > 0 && skip_lines) {
      if (!m_writer) return TVHD_ERR_UNKNOWN;
      return m_writer->SkipVPos(0, top);
    }
    return 0;
  }
  if (top == previous) return 0;
  const int32_t code = RemainData();
  if (code != 0) return code;
  if (previous < top && skip_lines) {
    if (!m_writer) return TVHD_ERR_UNKNOWN;
    return m_writer->SkipVPos(previous, top);
  }
  return 0;
}

int32_t CJobControl::HandOutput(int32_t last) {
  if (!m_writer) return kWriterMissingAtEnd;
  CHTOutputSet& set = m_halftone->GetHalftoneData();
  if (set.vPos < 0) set.vPos = m_flush_line;
  const int32_t code =
      m_writer->CreatePrintData(set, m_halftone->GetOutputInkNum(), m_halftone->GetOutputInkCodes(), last);
  return code != 0 ? code | TVHD_STAGE_PRINT_DATA : 0;
}

int32_t CJobControl::HandEngineRemainder() {
  const int32_t code = m_halftone->RemainData();
  if (code != 0) return code | TVHD_STAGE_HALFTONE;
  if (m_halftone->GetHalftoneData().line_count == 0) return 0;
  return HandOutput(0);
}

int32_t CJobControl::BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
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
  code = SetupImageInfo(image_count, images);
  if (code != 0) return code;
  for (int32_t i = 0; i < m_image_count && i < bitmap_count; ++i) {
    if (m_16bit[i] == 0) continue;
    const int32_t a = copy.bitmaps[i].area_info_index;
    if (a < 0 || a >= area_count) return TVHD_ERR_PARAM;
    code = ReduceImageBits(i, m_areas[a], &copy.bitmaps[i], &m_dither[i]);
    if (code != 0) return code;
  }
  m_v_position = m_areas[0].clip_rect.bottom;
  tagTVHD_BANDBMP_INFO_2* band_bitmaps = copy.bitmaps;
  if (m_white) {
    m_white->GetStartPageInfo(nullptr, nullptr, nullptr, nullptr, nullptr);
    code = m_white->BandOut(area_count, copy.areas, &bitmap_count, &band_bitmaps);
    if (code != 0) return code;
  }
  if (!m_halftone) return TVHD_ERR_UNKNOWN;
  int32_t produce = 0;
  code = m_halftone->PrepareHalftone(0, m_areas, area_count, band_bitmaps, bitmap_count, m_images, conv_count,
                                     &produce, 0);
  if (code != 0) return code;
  if (produce != 0) {
    code = m_halftone->Halftone();
    if (code != 0) return code | TVHD_STAGE_HALFTONE;
    if (m_halftone->GetHalftoneData().line_count != 0) {
      if (!m_writer) return TVHD_ERR_UNKNOWN;
      m_writer->SetBandOutArea(m_areas);
      code = HandOutput(0);
      if (code != 0) return code;
    }
    code = m_halftone->PostHalftone(0, copy.areas, area_count, copy.bitmaps, bitmap_count, images, image_count);
  }
  m_flush_line = m_areas[0].clip_rect.bottom;
  return code;
}

int32_t CJobControl::FlushEdgeDetection() {
  if (!m_halftone) return 0;
  const int32_t code = m_halftone->FlushEdgeDetection();
  if (code != 0) return code;
  if (m_halftone->GetHalftoneData().line_count == 0) return 0;
  return HandOutput(0);
}

int32_t CJobControl::RemainData() {
  int32_t code = FlushEdgeDetection();
  if (code != 0) return code;
  if (!m_halftone) return 0;
  if (m_halftone->GetHalftoneHandle(0, 0) != nullptr) {
    code = m_halftone->RemainData();
    if (code != 0) return code | TVHD_STAGE_HALFTONE;
  }
  const bool lines = m_halftone->GetHalftoneData().line_count != 0;
  if (!lines && (!m_writer || m_writer->GetRemaindMlhtData() == 0)) return 0;
  return HandOutput(1);
}

bool CJobControl::CopyInterleaveImageData(const tagTVHD_BANDBMP_INFO_2& bitmap, const tagTVHD_IMAGE_INFO& image,
                                          int32_t width, int32_t lines, std::unique_ptr<uint8_t[]>* out) {
  const int32_t bytes = image.bytes_for_next_pixel;
  if ((bytes != 1 && bytes != 2) || out == nullptr || bitmap.pp_bits == nullptr || width <= 0 || lines <= 0 ||
      m_ctrl == nullptr) {
    return false;
  }
  const int32_t channels = image.data_ch_num < TVHD_INK_NUM_MAX ? image.data_ch_num : TVHD_INK_NUM_MAX;
  const CORVO_INK_SET& source_all = m_ctrl->GetSourceAllInks();
  const bool stacked = m_image_count > 0 && (m_images[0].data_type == DATA_TYPE_INK || m_images[0].data_type == -DATA_TYPE_INK) &&
                       m_images[0].data_ch_num > 1;
  // Each pixel takes its stride whatever the channel count, and the buffer
  // is sized by that stride so every position lies inside it.
  int32_t stride = stacked ? source_all.count : 4;
  if (!stacked && channels > stride) stride = channels;
  if (stride <= 0) return false;
  const int32_t pixels = bytes == 1 ? width : width / 2;
  const size_t samples = static_cast<size_t>(pixels) * static_cast<size_t>(lines) * static_cast<size_t>(stride);
  out->reset(new (std::nothrow) uint8_t[samples * static_cast<size_t>(bytes)]());
  if (*out == nullptr) return false;
  for (int32_t k = 0; k < channels; ++k) {
    const int32_t position = stacked ? CPrintData::GetInkPosition(source_all.count, source_all.codes, image.p_data_ch_code[k]) : k;
    if (position < 0 || bitmap.pp_bits[k] == nullptr) continue;
    for (int32_t line = 0; line < lines; ++line) {
      for (int32_t p = 0; p < pixels; ++p) {
        const size_t at = (static_cast<size_t>(line) * pixels + p) * stride + position;
        if (bytes == 1) {
          (*out)[at] = bitmap.pp_bits[k][static_cast<int64_t>(line) * bitmap.bytes_for_next_line + p];
        } else {
          uint16_t sample;
          std::memcpy(&sample, bitmap.pp_bits[k] + (static_cast<int64_t>(line) * bitmap.bytes_for_next_line / 2 + p) * 2, 2);
          std::memcpy(out->get() + at * 2, &sample, 2);
        }
      }
    }
  }
  return true;
}
