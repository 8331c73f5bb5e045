// The instance's page start: the page's settings pushed into the
// parameters, the page structures validated and copied, the job control
// swapped when the print mode changes between stacked and normal screening,
// and the thumbnails of the job.

#include <cstring>
#include <new>
#include <vector>

#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/instance/corvo_handle.h"
#include "sdk/head_driver/parameters/param_ids.h"

namespace {

bool is_ink_direct(int32_t type) { return type == DATA_TYPE_INK || type == -DATA_TYPE_INK || type == DATA_TYPE_HALFTONE_DIRECT; }

bool list_has(const int32_t* codes, int32_t count, int32_t code) {
  if (codes == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (codes[i] == code) return true;
  }
  return false;
}

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int32_t CCorvoHandle::StartPage(tagTVHD_BASE_INFO* base, int32_t image_num, tagTVHD_IMAGE_INFO* images,
                                int32_t conv_num, tagTVHD_CONVERT_INFO* converts) {
  m_log.ClearErrMessage();
  TimeStamp("TVHD_StartPage \t In");
  int32_t code = m_state.CheckState(TVHD_API_START_PAGE);
  if (code != 0) return code;
  if (base == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "base_info = NULL\n");
  if (images == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "image_info = NULL\n");
  if (converts == nullptr) return Fail(TVHD_ERR_PARAM_NOT_SUPPORT, "conv_info = NULL\n");

  code = SetupInternalParameters(base, image_num, images, conv_num, converts);
  if (code != 0) return code;
  code = ReplaceJobControlIfNeeded();
  if (code != 0) return code;
  // Pages in geometric mode come with the geometric edge treatment; without
  // it every page runs through the instance's own job control.
  m_ctrl.SetGeometricMode(0);
  code = m_ctrl.CopyAPIStParams(base, image_num, images, conv_num, converts);
  LogText(m_ctrl.GetMessage());
  if (code != 0) return code;
  SetRenderingIntent(images, conv_num, converts);
  code = SetupInternalParameters(m_ctrl.GetBaseInfo(), image_num, images, conv_num, converts);
  if (code != 0) return code;
  m_table.DumpIDTable(&m_log, 0);
  if (!m_job) return Fail(TVHD_ERR_UNKNOWN, "JobCtrl is TV_NULL (Job Controler)\n");
  code = m_job->StartPage(&m_ctrl);
  if (code != 0) {
    if (TvhdClass(code) != TVHD_ERR_NOT_ALLOWED) LogText("(JOBCtrl StartPage error)\n");
    TimeStamp("TVHD_StartPage \t Out");
    return code;
  }
  m_state.ChangeNextState(TVHD_API_START_PAGE);
  TimeStamp("TVHD_StartPage \t Out");
  return 0;
}

int32_t CCorvoHandle::SetupInternalParameters(tagTVHD_BASE_INFO* base, int32_t image_num,
                                              const tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                                              const tagTVHD_CONVERT_INFO* converts) {
  int32_t code = m_set.SetMWParameters(base->out_group_info_num);
  if (code == TVHD_ERR_PARAM_OUTRANGE) {
    return Fail(TVHD_ERR_PARAM_OUTRANGE, "One pass layer print setting error(out_group_info_num=%d)\n",
                base->out_group_info_num);
  }
  if (code != 0) return Fail(code, "Internal parameter(Set MW Parameters) error\n");
  const struct {
    int32_t id;
    int32_t value;
    const char* message;
  } paper[] = {{PARAM_PAPER_SIZE_ID, base->paper_size_id, "base_info paper_size_id(%d) is not support\n"},
               {PARAM_PAPER_SIZE_X, base->paper_size_x, "base_info paper_size_x(%d) is not support\n"},
               {PARAM_PAPER_SIZE_Y, base->paper_size_y, "base_info paper_size_y(%d) is not support\n"}};
  for (const auto& p : paper) {
    code = m_set.SetValue(p.id, &p.value, 1, 0);
    if (code != 0) {
      char text[256];
      Str_Sprintf(text, sizeof(text), p.message, p.value);
      return Fail(code, "%s", text);
    }
  }
  SetWhiteUsageFlag(image_num, images, conv_num, converts);
  code = m_set.SetInternalParameters();
  if (code != 0) return Fail(code, "Internal parameter setting error\n");
  int32_t x = 0;
  int32_t y = 0;
  if (!m_set.GetInt(PARAM_PAPER_SIZE_X, &x) || !m_set.GetInt(PARAM_PAPER_SIZE_Y, &y)) {
    return Fail(TVHD_ERR_UNKNOWN, "Internal parameter(PaperSize) error\n");
  }
  base->paper_size_x = x;
  base->paper_size_y = y;
  code = m_set.ResetValue(PARAM_ESC_I_SENT, 0);
  if (code != 0) return Fail(code, "ESC i flag reset error\n");
  int32_t res_x = 0;
  int32_t res_y = 0;
  if (image_num > 0 && m_set.GetInt(PARAM_PRT_RES_X, &res_x) && m_set.GetInt(PARAM_PRT_RES_Y, &res_y)) {
    if (images[0].image_res_x == 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] image_res_x is ZERO.\n");
    if (images[0].image_res_y == 0) return Fail(TVHD_ERR_PARAM_OUTRANGE, "IMAGE_INFO[0] image_res_y is ZERO.\n");
    const auto scale = [](int64_t r, int64_t size, int64_t res) {
      const int64_t v = r * size / res;
      return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    };
    const int32_t width = scale(res_x, images[0].image_size_x, images[0].image_res_x);
    const int32_t height = scale(res_y, images[0].image_size_y, images[0].image_res_y);
    m_set.SetValue(PARAM_OUT_WIDTH, &width, 1, 0);
    m_set.SetValue(PARAM_OUT_HEIGHT, &height, 1, 0);
  }
  SplitThumbnails();
  return JoinThumbnails();
}

int32_t CCorvoHandle::SetWhiteUsageFlag(int32_t image_num, const tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                                        const tagTVHD_CONVERT_INFO* converts) {
  int32_t usage = 0;
  if (!m_set.GetInt(PARAM_WHITE_USAGE, &usage) || usage >= 0) return 0;
  int32_t colour[CPRTInfoSet::kInkListMax] = {};
  int32_t colour_count = 0;
  if (m_set.GetInkList(PARAM_INKSET_COLOR, colour, &colour_count) != 0) {
    return Fail(TVHD_ERR_UNKNOWN, "GetValue(INKSET_COLOR) can't get\n");
  }
  int32_t flag = 2;
  if (conv_num > 0) {
    bool white = false;
    bool coloured = false;
    for (int32_t c = 0; c < conv_num && !(white && coloured); ++c) {
      const tagTVHD_CONVERT_INFO& convert = converts[c];
      // The page is not validated yet: no list is read beyond what a valid
      // page can hold.
      const int32_t* inks = convert.p_out_ink_code;
      const int32_t n = convert.out_ink_num < TVHD_INK_NUM_MAX ? convert.out_ink_num : TVHD_INK_NUM_MAX;
      const bool names_white = list_has(inks, n, INK_CODE_WHITE) || list_has(inks, n, GROUP_CODE_ALL) ||
                               list_has(inks, n, GROUP_CODE_TINTED_WHITE);
      bool names_colour = list_has(inks, n, GROUP_CODE_ALL) || list_has(inks, n, GROUP_CODE_COLOR) ||
                          list_has(inks, n, GROUP_CODE_TINTED_WHITE);
      for (int32_t k = 0; k < colour_count; ++k) names_colour = names_colour || list_has(inks, n, colour[k]);
      if (!names_white && !names_colour) continue;
      if (convert.image_index < 0 || convert.image_index >= image_num) {
        return Fail(TVHD_ERR_PARAM_OUTRANGE, "TVHD_CONVERT_INFO[%d].image_index=%d(over image_info num(%d))\n", c,
                    convert.image_index, image_num);
      }
      const tagTVHD_IMAGE_INFO& image = images[convert.image_index];
      const int32_t* channels = image.p_data_ch_code;
      const int32_t m = image.data_ch_num < TVHD_INK_NUM_MAX ? image.data_ch_num : TVHD_INK_NUM_MAX;
      const bool direct = is_ink_direct(image.data_type);
      if (!white && names_white) {
        white = !direct || list_has(channels, m, INK_CODE_WHITE) || list_has(channels, m, GROUP_CODE_ALL) ||
                list_has(channels, m, GROUP_CODE_TINTED_WHITE);
      }
      if (!coloured && names_colour) {
        bool has_colour = list_has(channels, m, GROUP_CODE_ALL) || list_has(channels, m, GROUP_CODE_COLOR) ||
                          list_has(channels, m, GROUP_CODE_TINTED_WHITE);
        for (int32_t k = 0; k < colour_count; ++k) has_colour = has_colour || list_has(channels, m, colour[k]);
        coloured = !direct || has_colour;
      }
    }
    flag = white && coloured ? 2 : white ? 1 : coloured ? 0 : 2;
  }
  return m_set.SetValue(PARAM_WHITE_USAGE_FLAG, &flag, 1, 0);
}

void CCorvoHandle::SetRenderingIntent(const tagTVHD_IMAGE_INFO* images, int32_t conv_num,
                                      const tagTVHD_CONVERT_INFO* converts) {
  if (conv_num <= 0) return;
  int32_t colour = -1;
  int32_t ink = -1;
  for (int32_t c = 0; c < conv_num; ++c) {
    const int32_t type = images[converts[c].image_index].data_type;
    if (type == 1 || type == 2 || type == -1 || type == -2) colour = converts[c].color_reproduction;
    if (type == DATA_TYPE_INK || type == -DATA_TYPE_INK) ink = converts[c].color_reproduction;
  }
  const int32_t intent = colour >= 0 ? colour : ink >= 0 ? ink : converts[0].color_reproduction;
  m_set.SetValue(PARAM_INTENT, &intent, 1, 0);
}

// Two positive layer counts need no swap; a change between stacked and
// normal screening does.
int32_t CCorvoHandle::ReplaceJobControlIfNeeded() {
  int32_t wanted = 0;
  if (!m_job || !m_set.GetInt(PARAM_STACKED_LAYERS, &wanted)) return 0;
  const CHalftoneData* engine = m_job->GetHalftoneData();
  const int32_t current = engine != nullptr ? engine->GetStackedLayerNum() : 0;
  if ((current == 0 && wanted == 0) || (current > 0 && wanted > 0)) return 0;

  m_job->SetKeepPrintData(1);
  int32_t code = m_job->EndJob();
  if (code != 0) {
    m_job->SetKeepPrintData(0);
    return code;
  }
  m_job->DeleteInstance();
  std::unique_ptr<CPrintData> writer = m_job->TakePrintData();
  m_job.reset(IJobControl::CreateJobControl(m_spool_type, &wanted, m_series));
  if (!m_job) return Fail(TVHD_ERR_MEMORY, "new fail (Job Controler)\n");
  m_job->SetKeepPrintData(1);
  m_job->SetPrintData(std::move(writer));
  code = m_job->SetHalftoneData();
  if (code == 0) {
    m_job->SetPRTInfoSet(&m_set);
    m_job->SetDebugLog(&m_log);
    m_job->SetCorvoStruct(&m_ctrl);
    code = m_job->CreateInstance(m_spool_type, nullptr, nullptr);
  }
  if (code == 0) code = m_job->StartJob();
  m_job->SetKeepPrintData(0);
  return code;
}

// ---- thumbnails

// The container is the caller's bytes: every record is checked against the
// container's size in 64 bits before it is read.
int32_t CCorvoHandle::SplitThumbnails() {
  void* value = nullptr;
  int32_t n = 0;
  if (m_set.GetValue(PARAM_THUMBNAIL_CONTAINER, &value, 0) != 0 || value == nullptr ||
      m_set.GetValueNum(PARAM_THUMBNAIL_CONTAINER, &n, 0) != 0 || n <= 0) {
    return 0;
  }
  const auto* blob = static_cast<const uint8_t*>(value);
  const int64_t size = n;
  if (size >= 2 && blob[0] == 0xFF && blob[1] == 0xD8) {
    void* existing = nullptr;
    if (m_set.GetValue(PARAM_THUMBNAIL_1, &existing, 0) != 0) return m_set.SetValue(PARAM_THUMBNAIL_1, blob, n, 0);
    return 0;
  }
  const auto store = [&](int64_t kind_at, int64_t length_at, int64_t data_at) {
    if (length_at + 4 > size) return;
    const int64_t length = le32(blob + length_at);
    if (data_at + length > size) return;
    const uint8_t kind = blob[kind_at];
    const int32_t id = kind == 1 ? PARAM_THUMBNAIL_1 : kind == 2 ? PARAM_THUMBNAIL_2 : 0;
    if (id != 0) m_set.SetValue(id, blob + data_at, static_cast<int32_t>(length), 0);
  };
  if (size < 8) return 0;
  const int64_t first = le32(blob + 4);
  if (8 + first > size) return 0;
  store(0, 4, 8);
  store(12 + first, 16 + first, 20 + first);
  return 0;
}

int32_t CCorvoHandle::JoinThumbnails() {
  void* a = nullptr;
  void* b = nullptr;
  int32_t a_size = 0;
  int32_t b_size = 0;
  if (m_set.GetValue(PARAM_APP_THUMBNAIL_A, &a, 0) != 0 || m_set.GetValueNum(PARAM_APP_THUMBNAIL_A, &a_size, 0) != 0) {
    a_size = 0;
  }
  if (m_set.GetValue(PARAM_APP_THUMBNAIL_B, &b, 0) != 0 || m_set.GetValueNum(PARAM_APP_THUMBNAIL_B, &b_size, 0) != 0) {
    b_size = 0;
  }
  if (a_size <= 0) a_size = 0;
  if (b_size <= 0) b_size = 0;
  if (a_size == 0 && b_size == 0) return 0;
  const int64_t total = 4 + static_cast<int64_t>(a_size) + b_size;
  if (total > INT32_MAX) return TVHD_ERR_PARAM_OUTRANGE;
  std::vector<uint8_t> joined;
  try {
    joined.resize(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  for (int i = 0; i < 4; ++i) joined[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(a_size) >> (8 * i));
  if (a_size > 0) std::memcpy(joined.data() + 4, a, static_cast<size_t>(a_size));
  if (b_size > 0) std::memcpy(joined.data() + 4 + a_size, b, static_cast<size_t>(b_size));
  return m_set.SetValue(PARAM_THUMBNAIL_2, joined.data(), static_cast<int32_t>(total), 0);
}
