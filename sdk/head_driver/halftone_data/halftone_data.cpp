#include "sdk/head_driver/halftone_data/halftone_data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace {

constexpr int32_t kModulePathMissing = 0x06100000;
constexpr int32_t kModuleWrong = 0x07100000;
constexpr int32_t kModuleMemory = 0x09100000;

}  // namespace

CHalftoneData::CHalftoneData() = default;

CHalftoneData::~CHalftoneData() { ReleaseObjects(); }

CHalftoneData* CHalftoneData::CreateNormal() { return new (std::nothrow) CHalftoneData; }

CHalftoneData* CHalftoneData::CreateStacked(int32_t, int32_t) {
  CHalftoneData* data = new (std::nothrow) CHalftoneData;
  if (data != nullptr) data->m_stacked = 1;
  return data;
}

int32_t CHalftoneData::Fail(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CDebugLog::Report(m_log, m_message, sizeof(m_message), code, format, args);
  va_end(args);
  return code;
}

int32_t CHalftoneData::GetInkPosition(int32_t count, const int32_t* codes, int32_t code) {
  if (codes == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (codes[i] == code) return i;
  }
  return -1;
}

void CHalftoneData::ReleaseObjects() {
  for (void*& handle : m_handles) {
    if (handle != nullptr && m_module != nullptr) m_module->Terminate(handle, nullptr);
    handle = nullptr;
  }
  m_module.reset();
  m_prepared.clear();
}

int32_t CHalftoneData::CreateInstance() {
  void* path = nullptr;
  if (m_set == nullptr || m_set->GetValue(PARAM_HT_PATH, &path, 0) != 0 || path == nullptr) {
    return Fail(kModulePathMissing, "HalftoneModule path = TV_NULL\n");
  }
  const char* text = static_cast<const char*>(path);
  // The binding keeps the path by reference: this copy lives as long.
  const size_t length = std::strlen(text) + 1;
  m_module_path.reset(new (std::nothrow) char[length]);
  if (m_module_path == nullptr) return Fail(kModuleMemory, "new fail(Halftone Module)\n");
  std::memcpy(m_module_path.get(), text, length);
  m_module.reset(new (std::nothrow) CHTModule(m_module_path.get()));
  if (m_module == nullptr) return Fail(kModuleMemory, "new fail(Halftone Module)\n");
  const int opened = m_module->Open();
  if (opened == SDK_MODULE_LOAD_FAILED) return Fail(kModulePathMissing, "Halftone module path wrong [%s]\n", text);
  if (opened != SDK_MODULE_OPEN_OK) return Fail(kModuleWrong, "Halftone module wrong [%s]\n", text);
  void* resource = nullptr;
  if (m_set->GetValue(PARAM_HR_PATH, &resource, 0) != 0 || resource == nullptr) {
    return Fail(kModulePathMissing, "Halftone resource path = TV_NULL\n");
  }
  const int32_t check =
      CPrintModeControl::CheckFormat(static_cast<const char*>(resource), PMI_KIND_HALFTONE_RESOURCE);
  if (check != 0) {
    return Fail(check | TVHD_STAGE_HALFTONE, "Halftone resource file or path wrong [%s]\n",
                static_cast<const char*>(resource));
  }
  if (m_stacked != 0 && !m_set->GetInt(PARAM_STACKED_LAYERS, &m_stacked_layers)) m_stacked_layers = 0;
  return 0;
}

int32_t CHalftoneData::StartJob() {
  m_band_counter = 1;
  return 0;
}

int32_t CHalftoneData::EndJob() {
  m_repeat = 0;
  return 0;
}

int32_t CHalftoneData::DeleteInstance() {
  ReleaseObjects();
  return 0;
}

int32_t CHalftoneData::StartPage(CCorvoStructCTRL* ctrl, int32_t) {
  if (ctrl == nullptr || m_set == nullptr) return TVHD_ERR_PARAM;
  if (m_module == nullptr) return TVHD_ERR_UNKNOWN | TVHD_STAGE_HALFTONE;
  m_ctrl = ctrl;
  const int32_t conv_num = ctrl->GetConvertInfoNum() < kConvertMax ? ctrl->GetConvertInfoNum() : kConvertMax;
  tagTVHD_BASE_INFO* base = ctrl->GetBaseInfo();
  m_reload_flag = 1;
  for (int32_t c = 0; c < conv_num; ++c) {
    HT_INIT_PARAM_ST init{};
    init.get_value_user = m_set->GetPRTInfo();
    init.get_value_func = &CPRTInfo::ElementReferenceValue;
    const int reserved[6] = {0, -1, -1, -1, -1, 0};
    std::memcpy(init.reserved_values, reserved, sizeof(reserved));
    init.image_num = ctrl->GetImageInfoNum();
    init.conv_num = conv_num;
    init.base_info = base;
    init.image_info = ctrl->GetImageInfo();
    init.convert_info = ctrl->GetConvertInfo();
    init.ht_conv_index = c;
    init.ccc_num = base->color_conv_ch_info_num;
    init.ccc_info = base->p_color_conv_ch_info;
    init.ht_input_img_is_white = ctrl->IsTintedWhite(c);
    init.log = m_log != nullptr ? m_log->GetLogPtr() : nullptr;
    init.ht_stacked = m_stacked;
    init.set_value_user = m_set->GetPRTInfo();
    init.set_value_func = &CPRTInfo::ElementSetingValue;
    init.mask_image_max = ctrl->GetMaskImageNum();
    init.reload_flag = &m_reload_flag;
    int32_t code = m_module->Initialize(&m_handles[c], &init);
    if (code != 0) return Fail(code | TVHD_STAGE_HALFTONE, "HTIF_Initialize error (conversion %d)\n", c);
    code = m_module->StartPage(m_handles[c], nullptr);
    if (code != 0) return Fail(code | TVHD_STAGE_HALFTONE, "HTIF_StartPage error (conversion %d)\n", c);
  }
  const CORVO_INK_SET& out = ctrl->GetHalftoneOutputInks();
  m_out_ink_num = out.count;
  std::memcpy(m_out_inks, out.codes, sizeof(m_out_inks));
  m_output.vPos = -1;
  m_output.line_count = 0;
  return m_output.ResizeMemberArray(conv_num, base->out_group_info_num, 1);
}

int32_t CHalftoneData::EndPage(int32_t) {
  int32_t result = 0;
  for (void* handle : m_handles) {
    if (handle == nullptr || m_module == nullptr) continue;
    const int32_t code = m_module->EndPage(handle);
    if (code != 0 && result == 0) result = code | TVHD_STAGE_HALFTONE;
  }
  return result;
}

int32_t CHalftoneData::GetHalftoneInkOrder(int32_t* count, int32_t* codes, int8_t* order, int32_t, const int32_t*) {
  if (count == nullptr || codes == nullptr || order == nullptr) return TVHD_ERR_PARAM;
  *count = m_out_ink_num;
  for (int32_t i = 0; i < m_out_ink_num; ++i) {
    codes[i] = m_out_inks[i];
    order[i] = static_cast<int8_t>(i);
  }
  return 0;
}

int32_t CHalftoneData::PrepareHalftone(int32_t, tagTVHD_AREA_INFO* areas, int32_t area_count,
                                       tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t bitmap_count,
                                       tagTVHD_IMAGE_INFO* images, int32_t conv_count, int32_t* produce, int32_t) {
  if (areas == nullptr || bitmaps == nullptr || images == nullptr || produce == nullptr || m_ctrl == nullptr) {
    return TVHD_ERR_PARAM;
  }
  *produce = 0;
  m_prepared.clear();
  const int32_t conversions = conv_count < kConvertMax ? conv_count : kConvertMax;
  try {
    for (int32_t c = 0; c < conversions; ++c) {
      const int32_t i = m_ctrl->GetConvertInfo()[c].image_index;
      if (i < 0 || i >= bitmap_count) continue;  // an image without a band bitmap
      const tagTVHD_BANDBMP_INFO_2& bitmap = bitmaps[i];
      const int32_t a = bitmap.area_info_index;
      if (a < 0 || a >= area_count || bitmap.pp_bits == nullptr) continue;
      const tagTVHD_RECT& band = areas[a].band_rect;
      // The clip is absolute here; it never reaches past its band.
      tagTVHD_RECT clip = areas[a].clip_rect;
      if (clip.left < band.left) clip.left = band.left;
      if (clip.top < band.top) clip.top = band.top;
      if (clip.right > band.right) clip.right = band.right;
      if (clip.bottom > band.bottom) clip.bottom = band.bottom;
      const int32_t width = clip.right - clip.left;
      const int32_t height = clip.bottom - clip.top;
      const int32_t pitch = images[i].bytes_for_next_pixel;
      const int32_t channels = images[i].data_ch_num < HT_INPUT_PLANE_MAX ? images[i].data_ch_num : HT_INPUT_PLANE_MAX;
      if (width <= 0 || height <= 0 || pitch <= 0 || channels <= 0) continue;
      Prepared p;
      p.conversion = c;
      p.channels = channels;
      const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
      p.planes.assign(plane * static_cast<size_t>(channels), 0);
      HT_DO_PARAM_ST& param = p.param;
      for (int32_t k = 0; k < channels; ++k) {
        uint8_t* dest_plane = p.planes.data() + static_cast<size_t>(k) * plane;
        param.inputData[k] = dest_plane;
        const unsigned char* source = bitmap.pp_bits[k];
        if (source == nullptr) continue;
        for (int32_t y = 0; y < height; ++y) {
          const unsigned char* row = source + static_cast<int64_t>(clip.top - band.top + y) * bitmap.bytes_for_next_line +
                                     static_cast<int64_t>(clip.left - band.left) * pitch;
          uint8_t* dest = dest_plane + static_cast<size_t>(y) * width;
          for (int32_t x = 0; x < width; ++x) dest[x] = row[static_cast<int64_t>(x) * pitch];
        }
      }
      param.inputChNum = channels;
      param.bpl = width;
      param.h_data_size = width;
      param.width = width;
      param.height = height;
      param.xOffset = clip.left;
      param.yOffset = clip.top;
      param.yExpand = 100;
      param.clipRect[0] = clip.left;
      param.clipRect[1] = clip.top;
      param.clipRect[2] = clip.right;
      param.clipRect[3] = clip.bottom;
      // Moving the record keeps its planes where the pointers lead.
      m_prepared.push_back(std::move(p));
    }
  } catch (const std::bad_alloc&) {
    m_prepared.clear();
    return TVHD_ERR_MEMORY | TVHD_STAGE_HALFTONE;
  }
  *produce = m_prepared.empty() ? 0 : 1;
  return 0;
}

int32_t CHalftoneData::Halftone() {
  if (m_module == nullptr || m_ctrl == nullptr) return TVHD_ERR_UNKNOWN;
  m_output.line_count = 0;
  CHTOutputLayerElement& layer = m_output.layers.front();
  for (Prepared& p : m_prepared) {
    void* handle = m_handles[p.conversion];
    if (handle == nullptr) return TVHD_ERR_UNKNOWN;
    int32_t inks = 0;
    signed char* order = nullptr;
    int32_t code = m_module->GetInkOrder(handle, &inks, &order);
    if (code != 0) return code;
    if (inks <= 0 || inks > TVHD_INK_NUM_MAX) return TVHD_ERR_DATA;
    unsigned size = 0;
    code = m_module->GetOutputBufferSize(handle, &size, p.param.height, inks);
    if (code != 0) return code;
    try {
      p.inks.assign(size, 0);
      p.output.assign(size, 0);
    } catch (const std::bad_alloc&) {
      return TVHD_ERR_MEMORY;
    }
    HT_DO_OUTPUT_ST converted{};
    converted.outputData = p.inks.data();
    converted.bufferHeight = p.param.height;
    code = m_module->DoConvertColor(handle, &p.param, &converted);
    if (code != 0) return code;
    if (converted.inkNum <= 0 || converted.inkNum > HT_INPUT_PLANE_MAX) return TVHD_ERR_DATA;
    // The converted planes are the input of the screening.
    HT_DO_PARAM_ST screen = p.param;
    for (int32_t k = 0; k < converted.inkNum; ++k) {
      screen.inputData[k] = p.inks.data() + static_cast<size_t>(k) * static_cast<size_t>(converted.inkOffset);
    }
    screen.inputChNum = converted.inkNum;
    screen.bpl = converted.outputLineSize / converted.inkNum;
    screen.h_data_size = screen.bpl;
    HT_DO_OUTPUT_ST& out = layer.handle_outputs[static_cast<size_t>(p.conversion)];
    out = HT_DO_OUTPUT_ST{};
    out.outputData = p.output.data();
    out.bufferHeight = p.param.height;
    code = m_module->DoHalftone(handle, &screen, &out);
    if (code != 0) return code;
    m_output.line_count = out.outputLineNum;
    m_output.vPos = out.vPos;
  }
  // Each output group takes the output of its first conversion.
  const tagTVHD_BASE_INFO* base = m_ctrl->GetBaseInfo();
  for (size_t g = 0; g < layer.group_outputs.size() && g < static_cast<size_t>(base->out_group_info_num); ++g) {
    const int32_t c = base->p_out_group_info[g].p_use_conv_index[0];
    if (c >= 0 && static_cast<size_t>(c) < layer.handle_outputs.size()) {
      layer.group_outputs[g] = layer.handle_outputs[static_cast<size_t>(c)];
      layer.group_buffers[g] = layer.group_outputs[g].outputData;
    }
  }
  return 0;
}

int32_t CHalftoneData::PostHalftone(int32_t, tagTVHD_AREA_INFO*, int32_t, tagTVHD_BANDBMP_INFO_2* bitmaps,
                                    int32_t bitmap_count, tagTVHD_IMAGE_INFO* images, int32_t) {
  if (bitmaps == nullptr || images == nullptr) return TVHD_ERR_PARAM;
  if (bitmap_count < 1) return TVHD_ERR_PARAM_OUTRANGE;
  return 0;
}

// The output set is refilled by every step: lines already handed to the
// writer are never handed again, and a remainder without lines carries no
// position of its own.
int32_t CHalftoneData::RemainData() {
  m_output.line_count = 0;
  m_output.vPos = -1;
  if (m_module == nullptr || m_output.layers.empty()) return 0;
  for (int32_t c = 0; c < kConvertMax; ++c) {
    if (m_handles[c] == nullptr) continue;
    HT_DO_OUTPUT_ST out{};
    const int32_t code = m_module->Remaind(m_handles[c], &out);
    if (code != 0) return code;
    if (out.outputLineNum > 0) {
      m_output.line_count = out.outputLineNum;
      m_output.vPos = out.vPos;
    }
  }
  return 0;
}

// No lines are held back for edge detection: nothing is left to flush.
int32_t CHalftoneData::FlushEdgeDetection() {
  m_output.line_count = 0;
  m_output.vPos = -1;
  return 0;
}

void* CHalftoneData::GetHalftoneHandle(int32_t conversion, int32_t) {
  if (conversion < 0 || conversion >= kConvertMax) return nullptr;
  return m_handles[conversion];
}

int32_t CHalftoneData::StartRepeatMode() {
  m_repeat = 1;
  const int32_t zero = 0;
  return m_set != nullptr ? m_set->SetValue(PARAM_LAYER_NUMBER, &zero, 1, 0) : TVHD_ERR_UNKNOWN;
}

int32_t CHalftoneData::EndRepeatMode() {
  m_repeat = 0;
  return 0;
}

int32_t CHalftoneData::GetColorConvertData(uint8_t* out, const void* colour) {
  if (m_module == nullptr || m_handles[0] == nullptr) return 0;
  return m_module->GetColorConvertData(m_handles[0], out, colour);
}

int32_t CHalftoneData::GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* at0, int32_t* at255, int32_t count) {
  if (m_module == nullptr || m_handles[0] == nullptr) return 0;
  return m_module->GetDoubleGamma(m_handles[0], lut0, lut255, at0, at255, count);
}
