#include "sdk/head_driver/debug_log/debug_log.h"

#include <cstdio>
#include <cstring>

#include "sdk/common/os_memory.h"
#include "sdk/head_driver/debug_log/log_text.h"

namespace {

void add_pitch_and_area(LogText& text, int index, int bytes_for_next_line, int area_info_index) {
  text.Add("\t\t\t bytes_for_next_line%d = %d\n", index, bytes_for_next_line);
  text.Add("\t\t\t area_info_index%d = %d\n", index, area_info_index);
}

}  // namespace

CDebugLog::CDebugLog() = default;

int CDebugLog::SetDataPath(const char* folder) {
  if (m_log.SetDataPath(folder) == 0) {
    m_api_log[0] = m_halftone_log[0] = m_ink_amount_log[0] = m_table_log[0] = '\0';
    m_image_dump_prefix[0] = m_halftone_dump_prefix[0] = '\0';
    return 0;
  }
  const char* prefix = m_log.GetLogPrefix();
  Str_Sprintf(m_api_log, sizeof(m_api_log), "%s%s", prefix, "API.log");
  Str_Sprintf(m_halftone_log, sizeof(m_halftone_log), "%sHTO.log", prefix);
  Str_Sprintf(m_ink_amount_log, sizeof(m_ink_amount_log), "%sIKO.log", prefix);
  Str_Sprintf(m_table_log, sizeof(m_table_log), "%sTableInfo.log", prefix);
  Str_Sprintf(m_image_dump_prefix, sizeof(m_image_dump_prefix), "%sIMG", prefix);
  Str_Sprintf(m_halftone_dump_prefix, sizeof(m_halftone_dump_prefix), "%sHTO", prefix);
  return 1;
}

void CDebugLog::DumpSTR(const char* path, const char* text) {
  if (path == nullptr || path[0] == '\0') return;
  m_log.DumpSTR(path, text, 0);
}

COSFile* CDebugLog::DumpOpenTableFile() { return m_log.DumpOpenFile(m_table_log); }

void CDebugLog::DumpFileName(char* buffer, size_t size, const char* prefix, char letter, int index,
                             int channel) const {
  const int page = static_cast<int>(m_page_no);
  const int repeat = static_cast<int>(m_repeat_count);
  if (repeat > 0 && channel >= 0) {
    Str_Sprintf(buffer, size, "%s_p%d_r%d_%c%d_c%d.dat", prefix, page, repeat, letter, index, channel);
  } else if (channel >= 0) {
    Str_Sprintf(buffer, size, "%s_p%d_%c%d_c%d.dat", prefix, page, letter, index, channel);
  } else if (repeat > 0) {
    Str_Sprintf(buffer, size, "%s_p%d_r%d_%c%d.dat", prefix, page, repeat, letter, index);
  } else {
    Str_Sprintf(buffer, size, "%s_p%d_%c%d.dat", prefix, page, letter, index);
  }
}

void CDebugLog::GetImgFilename(char* buffer, size_t size, int index, int channel) const {
  DumpFileName(buffer, size, m_image_dump_prefix, 'i', index, channel);
}

void CDebugLog::GetHtoFilename(char* buffer, size_t size, int index, int channel) const {
  DumpFileName(buffer, size, m_halftone_dump_prefix, 'g', index, channel);
}

// Appends rows lines of a band to a dump file, so a page's dump grows band by
// band.
void CDebugLog::AppendRows(const char* path, const unsigned char* first, int bytes_per_line, int rows) {
  if (first == nullptr || bytes_per_line <= 0 || rows <= 0 || path[0] == '\0') return;
  COSFile file(path, OS_FILE_MODE_AB_PLUS);
  if (file.Open() == 0) return;
  for (int row = 0; row < rows; ++row) {
    file.Write(first + static_cast<size_t>(row) * static_cast<size_t>(bytes_per_line),
               static_cast<size_t>(bytes_per_line));
  }
}

void CDebugLog::WriteImage1(int count, const tagTVHD_BANDBMP_INFO* bitmaps, int rows) {
  if (bitmaps == nullptr || m_image_dump_prefix[0] == '\0') return;
  for (int i = 0; i < count; ++i) {
    char path[kPathSize];
    GetImgFilename(path, sizeof(path), i, -1);
    AppendRows(path, bitmaps[i].p_bits, bitmaps[i].bytes_for_next_line, rows);
  }
}

void CDebugLog::WriteImage2(int count, const tagTVHD_BANDBMP_INFO_2* bitmaps, int rows, int image_count,
                            const tagTVHD_IMAGE_INFO* images) {
  if (count != image_count || count <= 0 || bitmaps == nullptr || images == nullptr) return;
  if (m_image_dump_prefix[0] == '\0') return;
  for (int i = 0; i < count; ++i) {
    const tagTVHD_IMAGE_INFO& image = images[i];
    const tagTVHD_BANDBMP_INFO_2& bitmap = bitmaps[i];
    if (bitmap.pp_bits == nullptr) continue;
    const int per_pixel = image.data_type < 0 ? 2 * image.data_ch_num : image.data_ch_num;
    char path[kPathSize];
    if (image.bytes_for_next_pixel >= per_pixel) {
      GetImgFilename(path, sizeof(path), i, -1);
      AppendRows(path, bitmap.pp_bits[0], bitmap.bytes_for_next_line, rows);
      continue;
    }
    for (int k = 0; k < image.data_ch_num && k < TVHD_INK_NUM_MAX; ++k) {
      GetImgFilename(path, sizeof(path), i, k);
      AppendRows(path, bitmap.pp_bits[k], bitmap.bytes_for_next_line, rows);
    }
  }
}

void CDebugLog::WriteHalftone(int layer, int ink_count, unsigned char* const* data, int bytes_per_line, int rows) {
  if (data == nullptr || m_halftone_dump_prefix[0] == '\0') return;
  for (int i = 0; i < ink_count && i < TVHD_INK_NUM_MAX; ++i) {
    char path[kPathSize];
    GetHtoFilename(path, sizeof(path), layer, i);
    AppendRows(path, data[i], bytes_per_line, rows);
  }
}

void CDebugLog::DumpAreaInfoSt(int count, const tagTVHD_AREA_INFO* areas) {
  if (m_log.IsSetLogoutPath() == 0) return;
  LogText text;
  if (areas == nullptr) {
    text.Add("\t p_area_info == NULL\n");
  } else {
    for (int i = 0; i < count; ++i) {
      const tagTVHD_RECT& b = areas[i].band_rect;
      const tagTVHD_RECT& c = areas[i].clip_rect;
      text.Add("\t p_area_info[%d]\n", i);
      text.Add("\t\t band_rect%d = {(%d,%d),(%d,%d)}\n", i, b.left, b.top, b.right, b.bottom);
      text.Add("\t\t clip_rect%d = {(%d,%d),(%d,%d)}\n", i, c.left, c.top, c.right, c.bottom);
    }
  }
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpBandBmpInfoSt(int count, const tagTVHD_BANDBMP_INFO* bitmaps) {
  if (m_log.IsSetLogoutPath() == 0) return;
  LogText text;
  if (bitmaps == nullptr) {
    text.Add("\t p_bandbmp_info == NULL\n");
  } else {
    text.Add("\t p_bandbmp_info\n");
    for (int i = 0; i < count; ++i) {
      text.Add("\t\t [%d]\n", i);
      if (bitmaps[i].p_bits == nullptr) {
        text.Add("\t\t\t p_bits = NULL\n");
      } else {
        text.Add("\t\t\t p_bits = %X\n", LogText::Pointer(bitmaps[i].p_bits));
      }
      add_pitch_and_area(text, i, bitmaps[i].bytes_for_next_line, bitmaps[i].area_info_index);
    }
  }
  DumpSTR(m_api_log, text.c_str());
}

void CDebugLog::DumpBandBmpInfo2St(int count, const tagTVHD_BANDBMP_INFO_2* bitmaps, int image_count,
                                   const tagTVHD_IMAGE_INFO* images) {
  if (m_log.IsSetLogoutPath() == 0) return;
  LogText text;
  if (bitmaps == nullptr) {
    text.Add("\t p_bandbmp_info == NULL\n");
  } else {
    text.Add("\t p_bandbmp_info\n");
    for (int i = 0; i < count; ++i) {
      const tagTVHD_BANDBMP_INFO_2& bitmap = bitmaps[i];
      text.Add("\t\t [%d]\n", i);
      if (bitmap.pp_bits == nullptr) {
        text.Add("\t\t\t pp_bits = NULL\n");
      } else if (i < image_count && images != nullptr) {
        text.Add("\t\t\t pp_bits\n");
        for (int k = 0; k < images[i].data_ch_num && k < TVHD_INK_NUM_MAX; ++k) {
          text.Add("\t\t\t\t [%d] = %X\n", k, LogText::Pointer(bitmap.pp_bits[k]));
        }
      } else {
        text.Add("\t\t\t pp_bits[%d] = %X\n", 0, LogText::Pointer(bitmap.pp_bits[0]));
      }
      add_pitch_and_area(text, i, bitmap.bytes_for_next_line, bitmap.area_info_index);
    }
  }
  DumpSTR(m_api_log, text.c_str());
}

int32_t CDebugLog::Report(CDebugLog* log, char* buffer, size_t size, int32_t code, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return code;
  std::vsnprintf(buffer, size, format, args);
  if (log != nullptr) log->DumpErrSTR(buffer);
  return code;
}
