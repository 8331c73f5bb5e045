// Readable dumps of the page structures. Every line carries the dump's
// indent in front; values and the line ends that close a list of values
// carry none.

#include <cstdarg>
#include <cstdio>

#include "sdk/common/log.h"

namespace {

constexpr int kValuesPerLine = 16;
constexpr int kMaxValueLines = 10;
constexpr int kCustomDoubleParam = 656;

class Writer {
 public:
  Writer(CLog& log, const char* path, int indent) : m_log(log), m_path(path), m_indent(indent) {}

  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_log.DumpSTR(m_path, text, m_indent);
  }
  void Value(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_log.DumpSTR(m_path, text, 0);
  }
  // A list of ints on the current line; "(NULL) " per value when the array
  // is missing.
  void Ints(const int* values, int count) {
    for (int i = 0; i < count; ++i) {
      if (values == nullptr) {
        Value("(NULL) ");
      } else {
        Value("%d ", values[i]);
      }
    }
  }

 private:
  CLog& m_log;
  const char* m_path;
  int m_indent;
};

}  // namespace

void CLog::DumpBaseInfoSt(const char* path, const tagTVHD_BASE_INFO* base, int indent) {
  Writer w(*this, path, indent);
  if (base == nullptr) {
    w.Line("\t p_base_info == NULL\n");
    return;
  }
  w.Line("\t p_base_info\n");
  w.Line("\t\t paper_size_id = %d\n", base->paper_size_id);
  w.Line("\t\t paper_size_x = %d\n", base->paper_size_x);
  w.Line("\t\t paper_size_y = %d\n", base->paper_size_y);
  w.Line("\t\t out_group_info_num = %d\n", base->out_group_info_num);
  if (base->p_out_group_info == nullptr) {
    w.Line("\t\t p_out_group_info = NULL\n");
  } else {
    w.Line("\t\t p_out_group_info\n");
    for (int i = 0; i < base->out_group_info_num; ++i) {
      const tagTVHD_OUT_GROUP_INFO& group = base->p_out_group_info[i];
      w.Line("\t\t\t [%d]\n", i);
      w.Line("\t\t\t\t out_ink_num = %d\n", group.out_ink_num);
      w.Line("\t\t\t\t p_out_ink_code = ");
      w.Ints(group.p_out_ink_code, group.out_ink_num);
      w.Value("\n");
      w.Line("\t\t\t\t use_conv_num = %d\n", group.use_conv_num);
      w.Line("\t\t\t\t p_use_conv_index = ");
      w.Ints(group.p_use_conv_index, group.use_conv_num);
      w.Value("\n");
    }
  }
  DumpColorConvChInfoSt(path, base->color_conv_ch_info_num, base->p_color_conv_ch_info, indent);
}

void CLog::DumpColorConvChInfoSt(const char* path, int count, const tagTVHD_COLOR_CONVERT_CH_INFO* infos,
                                 int indent) {
  Writer w(*this, path, indent);
  w.Line("\t\t color_conv_ch_info_num = %d\n", count);
  if (infos == nullptr) {
    w.Line("\t\t p_color_conv_ch_info = NULL\n");
    return;
  }
  for (int i = 0; i < count; ++i) {
    const tagTVHD_COLOR_CONVERT_CH_INFO& info = infos[i];
    w.Line("\t\t p_color_conv_ch_info[%d]\n", i);
    w.Line("\t\t\t image_index = %d\n", info.image_index);
    w.Line("\t\t\t color_conv_index_value_num = %d\n", info.color_conv_index_value_num);
    w.Line("\t\t\t p_conv_info_index = ");
    w.Ints(info.p_conv_info_index, info.color_conv_index_value_num);
    w.Value("\n");
    w.Line("\t\t\t p_color_conv_ch_value = ");
    w.Ints(info.p_color_conv_ch_value, info.color_conv_index_value_num);
    w.Value("\n");
  }
}

void CLog::DumpImageInfoSt(const char* path, int count, const tagTVHD_IMAGE_INFO* images, int indent) {
  Writer w(*this, path, indent);
  if (images == nullptr) {
    w.Line("\t p_image_info = NULL\n");
    return;
  }
  w.Line("\t image_info_num = %d\n", count);
  w.Line("\t p_image_info\n");
  for (int i = 0; i < count; ++i) {
    const tagTVHD_IMAGE_INFO& image = images[i];
    w.Line("\t\t [%d]\n", i);
    w.Line("\t\t\t image_res_x = %d\n", image.image_res_x);
    w.Line("\t\t\t image_res_y = %d\n", image.image_res_y);
    w.Line("\t\t\t image_size_x = %d\n", image.image_size_x);
    w.Line("\t\t\t image_size_y = %d\n", image.image_size_y);
    w.Line("\t\t\t data_type = %d\n", image.data_type);
    w.Line("\t\t\t data_ch_num = %d\n", image.data_ch_num);
    if (image.p_data_ch_code == nullptr) {
      w.Line("\t\t\t data_ch_code = NULL\n");
    } else {
      w.Line("\t\t\t data_ch_code = ");
      w.Ints(image.p_data_ch_code, image.data_ch_num);
      w.Value("\n");
    }
    w.Line("\t\t\t bytes_for_next_pixel = %d\n", image.bytes_for_next_pixel);
  }
}

void CLog::DumpCustomValues(const char* path, const tagTVHD_CUSTOM_PARAM& param) {
  Writer w(*this, path, 0);
  w.Value("\t\t\t\t the_value = ");
  const int shown = param.num < kValuesPerLine * kMaxValueLines ? param.num : kValuesPerLine * kMaxValueLines;
  for (int i = 0; i < shown; ++i) {
    if (i > 0 && i % kValuesPerLine == 0) w.Value("\n\t\t\t\t\t\t ");
    if (param.param_id == kCustomDoubleParam) {
      w.Value("%f ", static_cast<const double*>(param.the_value)[i]);
    } else {
      w.Value("%d ", static_cast<const int*>(param.the_value)[i]);
    }
  }
  w.Value("\n");
  if (param.num > kValuesPerLine * kMaxValueLines) w.Value("\t\t\t\t\t\t ...(more data exist)\n");
}

void CLog::DumpConvInfoSt(const char* path, int count, const tagTVHD_CONVERT_INFO* converts, int indent) {
  Writer w(*this, path, indent);
  if (converts == nullptr) {
    w.Line("\t p_conv_info == NULL\n");
    return;
  }
  w.Line("\t conv_info_num = %d\n", count);
  w.Line("\t p_conv_info\n");
  for (int i = 0; i < count; ++i) {
    const tagTVHD_CONVERT_INFO& convert = converts[i];
    w.Line("\t\t [%d]\n", i);
    w.Line("\t\t\t image_index = %d\n", convert.image_index);
    w.Line("\t\t\t out_ink_num = %d\n", convert.out_ink_num);
    if (convert.p_out_ink_code == nullptr) {
      w.Line("\t\t\t p_out_ink_code = NULL\n");
    } else {
      w.Line("\t\t\t p_out_ink_code = ");
      w.Ints(convert.p_out_ink_code, convert.out_ink_num);
      w.Value("\n");
    }
    w.Line("\t\t\t color_reproduction = %d\n", convert.color_reproduction);
    if (convert.custom_param_num == 0) {
      w.Line("\t\t\t custom_param_num = 0\n");
      continue;
    }
    w.Line("\t\t\t custom_param_num =  %d\n", convert.custom_param_num);
    for (int k = 0; k < convert.custom_param_num; ++k) {
      w.Line("\t\t\t p_custom_param[%d]\n", k);
      if (convert.p_custom_param == nullptr) break;
      const tagTVHD_CUSTOM_PARAM& param = convert.p_custom_param[k];
      w.Line("\t\t\t\t id =  %d\n", param.param_id);
      w.Line("\t\t\t\t num = %d\n", param.num);
      if (param.the_value == nullptr) {
        w.Line("\t\t\t\t the_value = NULL\n");
      } else {
        DumpCustomValues(path, param);
      }
    }
  }
}
