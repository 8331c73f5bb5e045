#include "sdk/halftone/resources/access/resource_edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sdk/common/result_code.h"
#include "sdk/halftone/resources/access/calib_file.h"
#include "sdk/halftone/resources/access/calib_wrapper.h"
#include "sdk/halftone/resources/access/resource_access.h"
#include "sdk/halftone/resources/gamma/ink_amount_customizer.h"

namespace {

constexpr int32_t kUvInk = 239;

// The values of an int parameter, empty when it is absent.
std::vector<int32_t> int_values(HtParamAccess& params, int32_t id) {
  void* values = nullptr;
  int32_t count = 0;
  if (params.GetValue(id, &values, &count) != 0 || values == nullptr || count <= 0) return {};
  const auto* ints = static_cast<const int32_t*>(values);
  return std::vector<int32_t>(ints, ints + count);
}

// The calibration data of parameter 1612 (bytes).
const uint8_t* calibration_data(HtParamAccess& params, int32_t* size) {
  void* values = nullptr;
  *size = 0;
  if (params.GetValue(HT_PARAM_CALIBRATION, &values, size) != 0 || values == nullptr || *size <= 0) {
    *size = 0;
    return nullptr;
  }
  return static_cast<const uint8_t*>(values);
}

void header_of(HtParamAccess& params, uint8_t out[768]) {
  std::memset(out, 0, 768);
  int32_t size = 0;
  const uint8_t* data = calibration_data(params, &size);
  if (data != nullptr && size >= 768) std::memcpy(out, data, 768);
}

int32_t* new_copy(const int32_t* values, int32_t count) {
  auto* copy = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(std::max(count, 1))));
  if (copy != nullptr && count > 0) std::memcpy(copy, values, sizeof(int32_t) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

CHTResourceEdit::CHTResourceEdit(CHTResourceBase* stored, HtParamAccess& params) : m_params(&params), m_stored(stored) {
  header_of(params, m_header);
  for (int32_t& duty : m_duty) duty = 1024;
}

CHTResourceEdit::~CHTResourceEdit() {
  if (m_cache == nullptr) return;
  void* held = nullptr;
  int32_t count = 0;
  if (m_params->GetValue(HT_PARAM_EDIT_CACHE, &held, &count) == 0 && held == m_cache) {
    ht::CLut::ClearSLut(m_cache);
    m_params->SetValue(HT_PARAM_EDIT_CACHE, nullptr, 0);
  }
}

int32_t CHTResourceEdit::IsEnableCalib(HtParamAccess& params) {
  int32_t size = 0;
  return calibration_data(params, &size) != nullptr && params.IntValue(HT_PARAM_CALIBRATION_STATUS, 0) != 0 ? 1 : 0;
}

int32_t CHTResourceEdit::GetTotalInkLimit(HtParamAccess& params) {
  const tagTVHD_IMAGE_INFO* image = params.GetImageInfo();
  if (image != nullptr && image->data_type == 3 && params.IntValue(HT_PARAM_OUTPUT_MODE, 0) == 5) return -1;
  return params.IntValue(HT_PARAM_TOTAL_INK_LIMIT, -1);
}

int32_t CHTResourceEdit::GetGeometicMode(HtParamAccess& params) { return params.IntValue(HT_PARAM_GEOMETRIC_MODE, 0); }

int32_t CHTResourceEdit::GetAdditionalInkCodeNum(HtParamAccess& params, int32_t* count) {
  const std::vector<int32_t> codes = int_values(params, HT_PARAM_ADDITIONAL_INKS);
  if (count != nullptr) *count = static_cast<int32_t>(std::count_if(codes.begin(), codes.end(), [](int32_t c) { return c != kUvInk; }));
  return static_cast<int32_t>(codes.size());
}

int32_t CHTResourceEdit::IsNeedInkAmountCustomizer(HtParamAccess& params) {
  const tagTVHD_IMAGE_INFO* image = params.GetImageInfo();
  if (image != nullptr && image->data_type == 3 && params.IntValue(HT_PARAM_OUTPUT_MODE, 0) == 5) return 0;
  if (GetTotalInkLimit(params) != -1) return 1;
  return params.Has(HT_PARAM_ADDITIONAL_INKS) ? 1 : 0;
}

int32_t CHTResourceEdit::IsEnableEditResource(HtParamAccess& params) {
  const tagTVHD_IMAGE_INFO* image = params.GetImageInfo();
  if (image != nullptr && (image->data_type == 0 || image->data_type < -2 || image->data_type > 2)) return 0;
  if (IsEnableCalib(params) != 0) return 1;
  if (GetTotalInkLimit(params) != -1 && GetGeometicMode(params) <= 0) return 1;
  int32_t others = 0;
  GetAdditionalInkCodeNum(params, &others);
  return others > 0 ? 1 : 0;
}

int32_t CHTResourceEdit::GetNeedInkDirectInkCode(HtParamAccess& params, int32_t count, const int32_t* codes,
                                                 int32_t capacity, int32_t* out) {
  int32_t total = 0;
  auto put = [&](int32_t code) {
    if (out != nullptr && total < capacity) out[total] = code;
    ++total;
  };
  for (int32_t i = 0; i < count && codes != nullptr; ++i) put(codes[i]);
  for (int32_t code : int_values(params, HT_PARAM_ADDITIONAL_INKS)) {
    const bool given = count > 0 && codes != nullptr && std::find(codes, codes + count, code) != codes + count;
    if (!given) put(code);
  }
  return total;
}

void CHTResourceEdit::SetDoubleGamma(int32_t count, const int32_t* g0, const int32_t* g255) {
  if (count <= 0 || g0 == nullptr || g255 == nullptr) return;
  count = std::min(count, kMaxInks);
  std::copy(g0, g0 + count, m_g0);
  std::copy(g255, g255 + count, m_g255);
  m_ink_count = count;
}

void CHTResourceEdit::SetInkOrder(int32_t count, const uint8_t* codes) {
  if (count <= 0 || codes == nullptr) return;
  count = std::min(count, kMaxInks);
  std::copy(codes, codes + count, m_ink_order);
  m_ink_count = count;
}

void CHTResourceEdit::SetMdf(int32_t count, const int32_t* values) {
  if (count <= 0 || values == nullptr) {
    std::fill(std::begin(m_duty), std::end(m_duty), 1024);
    return;
  }
  count = std::min(count, kMaxInks);
  std::copy(values, values + count, m_duty);
  m_ink_count = count;
}

int32_t CHTResourceEdit::IsLutResourceId(int32_t id) {
  for (int32_t parameter : {HT_PARAM_LUT_IDS_A, HT_PARAM_LUT_IDS_B, HT_PARAM_LUT_IDS_C}) {
    const std::vector<int32_t> ids = int_values(*m_params, parameter);
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return 1;
  }
  return 0;
}

int32_t CHTResourceEdit::IsEditLut(int32_t id) {
  if (IsLutResourceId(id) == 0) return 0;
  if (IsEnableCalib(*m_params) != 0) {
    m_calibration = 1;
    return 1;
  }
  m_calibration = 0;
  int32_t others = 0;
  GetAdditionalInkCodeNum(*m_params, &others);
  if (others > 0) return 1;
  return GetTotalInkLimit(*m_params) >= 0 ? 1 : 0;
}

int32_t CHTResourceEdit::GetResInfo() {
  void* held = nullptr;
  int32_t count = 0;
  if (m_params->GetValue(HT_PARAM_EDIT_CACHE, &held, &count) == 0 && held != nullptr && count > 0) {
    m_cache = static_cast<ht::CLut*>(held);
    return 0;
  }
  ht::CLut fresh{};
  fresh.totalInkLimit = GetTotalInkLimit(*m_params);
  fresh.param1613 = m_params->IntValue(HT_PARAM_EDIT_1613, 0);
  int32_t size = 0;
  const uint8_t* data = calibration_data(*m_params, &size);
  if (data != nullptr) {
    ht::CTCalibFile file;
    file.SetCalibDataPtr(data, static_cast<uint32_t>(size));
    const uint8_t* resource = nullptr;
    int32_t resource_size = 0;
    if (file.GetCalibResource(&resource, &resource_size) == 0) {
      fresh.calibration = resource;
      fresh.calibrationSize = resource_size;
    }
  }
  m_params->SetValue(HT_PARAM_EDIT_CACHE, &fresh, static_cast<int32_t>(sizeof(fresh)));
  held = nullptr;
  if (m_params->GetValue(HT_PARAM_EDIT_CACHE, &held, &count) != 0 || held == nullptr) return TVHD_ERR_MEMORY;
  m_cache = static_cast<ht::CLut*>(held);
  return 0;
}

void CHTResourceEdit::WriteBackCache() {
  if (m_cache != nullptr) m_params->SetValue(HT_PARAM_EDIT_CACHE, m_cache, static_cast<int32_t>(sizeof(ht::CLut)));
}

int32_t CHTResourceEdit::SetResInfoEditParam(ht::CLut* cache) {
  if (cache == nullptr) return TVHD_ERR_PARAM;
  if (IsNeedInkAmountCustomizer(*m_params) != 0) {
    if (m_ink_count == 0) return TVHD_ERR_UNKNOWN;
    int32_t order[kMaxInks];
    for (int32_t i = 0; i < m_ink_count; ++i) order[i] = m_ink_order[i];
    int32_t* arrays[4] = {new_copy(order, m_ink_count), new_copy(m_duty, m_ink_count), new_copy(m_g0, m_ink_count),
                          new_copy(m_g255, m_ink_count)};
    if (std::any_of(std::begin(arrays), std::end(arrays), [](int32_t* a) { return a == nullptr; })) {
      for (int32_t* a : arrays) std::free(a);
      return TVHD_ERR_MEMORY;
    }
    ht::ResourceEditParam& edit = cache->edit;
    for (int32_t* old : {edit.inkOrder, edit.duty, edit.g0, edit.g255}) std::free(old);
    edit.inkCount = m_ink_count;
    edit.inkOrder = arrays[0];
    edit.dutyCount = m_ink_count;
    edit.duty = arrays[1];
    edit.reserved1 = 0;
    edit.reserved2 = 0;
    edit.g0 = arrays[2];
    edit.g255 = arrays[3];
  }
  if (m_params->Has(HT_PARAM_LUT_IDS_A)) cache->edit.param1616 = m_params->IntValue(HT_PARAM_LUT_IDS_A, 0);
  if (m_params->Has(HT_PARAM_EDIT_1619)) cache->edit.param1619 = m_params->IntValue(HT_PARAM_EDIT_1619, 0);
  return 0;
}

int32_t CHTResourceEdit::EditColorConvertTable(ht::HTPARAMDATASET& out, const ht::HTPARAMDATASET& in) {
  if (in.size <= 0 || in.bytes == nullptr) return TVHD_ERR_PARAM;
  std::unique_ptr<TCALIB_Wrapper> wrapper(new (std::nothrow) TCALIB_Wrapper());
  if (wrapper == nullptr) return TVHD_ERR_MEMORY;
  if (const int32_t code = wrapper->CreateInstance(in.bytes, static_cast<uint32_t>(in.size), wrapper.get()); code != 0) {
    return code;
  }
  if (m_customizer != nullptr) {
    const std::vector<int32_t> inks = int_values(*m_params, HT_PARAM_HT_OUTPUT_INKS);
    const std::vector<int32_t> colours = int_values(*m_params, HT_PARAM_OUTPUT_INK_ORDER);
    if (!inks.empty() && inks.size() == colours.size()) {
      if (const int32_t code =
              wrapper->SetupConvertInkCodeTable(static_cast<int32_t>(inks.size()), inks.data(), colours.data());
          code != 0) {
        return code;
      }
    }
    wrapper->SetValue(WTCALIB_EDIT_VALUE, sizeof(m_cache->edit), &m_cache->edit);
    wrapper->SetValue(WTCALIB_CUSTOMIZER, sizeof(m_customizer), m_customizer);
  }
  if (m_cache->calibration != nullptr && m_calibration != 0) {
    if (const int32_t code = wrapper->SetValue(WTCALIB_CALIBRATION, static_cast<uint32_t>(m_cache->calibrationSize),
                                               m_cache->calibration);
        code != 0) {
      return code;
    }
  }
  uint32_t size = 0;
  if (const int32_t code = wrapper->GetValue(WTCALIB_LUT, &size, nullptr); code != 0) return code;
  // With nothing to apply the job's source, the stored bytes, is the result.
  uint32_t want = size != 0 ? size : static_cast<uint32_t>(in.size);
  auto* bytes = static_cast<uint8_t*>(std::realloc(out.bytes, want));
  if (bytes == nullptr) return TVHD_ERR_MEMORY;
  out.bytes = bytes;
  if (const int32_t code = wrapper->GetValue(WTCALIB_LUT, &want, out.bytes); code != 0) return code;
  out.id = in.id;
  out.size = static_cast<int32_t>(want);
  return 0;
}

void* CHTResourceEdit::GetResource(int32_t id, uint32_t* size) { return GetResource(kHalftoneResourceGroup, id, size); }

void* CHTResourceEdit::GetResource(int32_t group, int32_t id, uint32_t* size) {
  if (size == nullptr || GetResInfo() != 0) return nullptr;
  *size = 0;
  for (int32_t i = 0; i < m_cache->count && i < ht::kEditCacheEntries; ++i) {
    const ht::HTPARAMDATASET& entry = m_cache->entries[i];
    if (entry.id == id && entry.bytes != nullptr) {
      *size = static_cast<uint32_t>(entry.size);
      return entry.bytes;
    }
  }
  uint32_t stored_size = 0;
  void* stored = m_stored == nullptr ? nullptr : m_stored->GetResource(group, id, &stored_size);
  if (stored == nullptr || stored_size == 0) return nullptr;
  if (IsEditLut(id) == 0) {
    *size = stored_size;
    WriteBackCache();
    return stored;
  }
  // The cache has sixteen entries; a further LUT is not edited rather than
  // written past them.
  if (m_cache->count >= ht::kEditCacheEntries) {
    m_stored->ReleaseResource(stored);
    return nullptr;
  }
  ht::HTPARAMDATASET& slot = m_cache->entries[m_cache->count];
  const ht::HTPARAMDATASET in{id, static_cast<int32_t>(stored_size), static_cast<uint8_t*>(stored)};
  if (SetResInfoEditParam(m_cache) != 0 || EditColorConvertTable(slot, in) != 0) {
    std::free(slot.bytes);
    slot = ht::HTPARAMDATASET{};
    m_stored->ReleaseResource(stored);
    return nullptr;
  }
  ++m_cache->count;
  *size = static_cast<uint32_t>(slot.size);
  m_stored->ReleaseResource(stored);
  WriteBackCache();
  return slot.bytes;
}

void CHTResourceEdit::ReleaseResource(void* block) {
  if (block == nullptr) return;
  if (m_cache != nullptr) {
    for (const ht::HTPARAMDATASET& entry : m_cache->entries) {
      if (entry.bytes == block) return;
    }
  }
  if (m_stored != nullptr) m_stored->ReleaseResource(block);
}

int32_t CHTResourceEdit::DifferenceTCalibHeader(HtParamAccess& params) const {
  uint8_t now[768];
  header_of(params, now);
  return std::memcmp(now, m_header, sizeof(now)) != 0 ? 1 : 0;
}

int32_t CHTResourceEdit::DifferenceTotalInkLimit(HtParamAccess& params) const {
  const CTotalInkLimit2* limit = m_customizer != nullptr ? m_customizer->TotalInkLimit() : nullptr;
  const int32_t current = limit != nullptr ? limit->GetTotalInkLimit() : -1;
  return current != params.IntValue(HT_PARAM_TOTAL_INK_LIMIT, -1) ? 1 : 0;
}

int32_t CHTResourceEdit::DifferenceOpRatio(HtParamAccess& params) {
  if (m_customizer == nullptr) return m_ratios[0] != params.IntValue(HT_PARAM_RATIO_TYPE1, 0) ? 1 : 0;
  if (m_customizer->Creators().empty()) return 0;
  int32_t changed = 0;
  for (const auto& creator : m_customizer->Creators()) {
    int32_t slot = -1;
    int32_t parameter = 0;
    switch (creator->Type()) {
      case 1:
        slot = 0;
        parameter = HT_PARAM_RATIO_TYPE1;
        break;
      case 2:
        slot = 1;
        parameter = HT_PARAM_RATIO_TYPE2;
        break;
      case 3:
      case 10003:
        slot = 2;
        parameter = HT_PARAM_RATIO_TYPE3;
        break;
      case 4:
      case 10004:
        slot = 3;
        parameter = HT_PARAM_RATIO_TYPE4;
        break;
      case 5:
        slot = 4;
        parameter = HT_PARAM_RATIO_TYPE5;
        break;
      case 6:
        slot = 5;
        parameter = HT_PARAM_RATIO_TYPE6;
        break;
      default:
        continue;
    }
    m_ratios[slot] = creator->Ratio();
    if (m_ratios[slot] != params.IntValue(parameter, 0)) changed = 1;
  }
  return changed;
}
