#include "sdk/halftone/resources/access/calib_job.h"

#include <cstring>
#include <new>

namespace {

TCALIB_ApplyFunc g_apply = nullptr;

std::vector<uint8_t> decompressed(const std::vector<uint8_t>& bytes, int32_t* code) {
  CTKRPDecompress decompressor;
  CTKRPMemData out;
  *code = decompressor.Decompress(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), out);
  if (*code != 0) return {};
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

template <typename Operation>
int32_t guarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return TCALIB_ERR_MEMORY;
  } catch (...) {
    return TCALIB_ERR_UNKNOWN;
  }
}

}  // namespace

void TCALIB_SetApplyFunction(TCALIB_ApplyFunc apply) { g_apply = apply; }

int32_t CTCALIBJobCtrl::ReadLUTResource(const std::vector<uint8_t>& bytes, CTKRPLUTResource& lut) const {
  int32_t code = 0;
  const std::vector<uint8_t> plain = decompressed(bytes, &code);
  if (code != 0 || plain.empty()) return TCALIB_ERR_LUT;
  return lut.Read(static_cast<int>(plain.size()), reinterpret_cast<const signed char*>(plain.data())) == 1
             ? TCALIB_OK
             : TCALIB_ERR_LUT;
}

int32_t CTCALIBJobCtrl::Initailize(const uint8_t* bytes, uint32_t size, void* user) {
  Finalize();
  if (bytes == nullptr || size == 0) return TCALIB_ERR_LUT;
  const std::vector<uint8_t> source(bytes, bytes + size);
  CTKRPLUTResource lut;
  if (ReadLUTResource(source, lut) != 0) return TCALIB_ERR_LUT;
  m_source = source;
  m_outputs = lut.GetColorLUT_OutputChan();
  m_inputs = lut.GetColorLUT_InputChan();
  const uint8_t* colours = lut.GetColorLUT_InkColorPosition();
  if (m_outputs <= 0 || colours == nullptr) return TCALIB_ERR_LUT;
  for (int32_t k = 0; k < m_outputs; ++k) {
    m_functions.push_back({colours[k], static_cast<uint8_t>(k), nullptr});
  }
  m_user = user;
  return TCALIB_OK;
}

void CTCALIBJobCtrl::Finalize() {
  m_source.clear();
  m_result.clear();
  m_calibration.clear();
  m_functions.clear();
  m_outputs = 0;
  m_inputs = 0;
  m_uncompressed = 0;
  m_user = nullptr;
}

int32_t CTCALIBJobCtrl::GetValue(int32_t id, uint32_t* size, void* buffer) const {
  if (size == nullptr) return TCALIB_ERR_INSTANCE;
  const std::vector<uint8_t>* item = nullptr;
  uint32_t stored = 0;
  switch (id) {
    case TCALIB_ID_SOURCE:
      item = &m_source;
      break;
    case TCALIB_ID_UNCOMPRESSED:
      stored = 1;
      break;
    case TCALIB_ID_CALIBRATION:
      item = &m_calibration;
      break;
    case TCALIB_ID_RESULT:
      item = &m_result;
      break;
    default:
      return TCALIB_ERR_ID;
  }
  if (item != nullptr) stored = static_cast<uint32_t>(item->size());
  if (stored == 0) return TCALIB_ERR_MISSING;
  if (buffer == nullptr) {
    *size = stored;
    return TCALIB_OK;
  }
  if (*size != stored) return TCALIB_ERR_SIZE;
  if (item == nullptr) {
    *static_cast<uint8_t*>(buffer) = m_uncompressed;
  } else {
    std::memcpy(buffer, item->data(), stored);
  }
  return TCALIB_OK;
}

int32_t CTCALIBJobCtrl::SetValue(int32_t id, int32_t colour, uint32_t size, const void* data) {
  switch (id) {
    case TCALIB_ID_SOURCE: {
      if (size == 0) return TCALIB_ERR_SIZE;
      if (m_functions.empty()) return TCALIB_ERR_MISSING;
      if (data == nullptr) return TCALIB_ERR_LUT;
      const auto* bytes = static_cast<const uint8_t*>(data);
      std::vector<uint8_t> source(bytes, bytes + size);
      CTKRPLUTResource lut;
      if (ReadLUTResource(source, lut) != 0) return TCALIB_ERR_LUT;
      // The new source must have the shape of the old one.
      const uint8_t* colours = lut.GetColorLUT_InkColorPosition();
      if (lut.GetColorLUT_InputChan() != m_inputs || lut.GetColorLUT_OutputChan() != m_outputs || colours == nullptr) {
        return TCALIB_ERR_LUT;
      }
      for (const auto& f : m_functions) {
        if (colours[f.channel] != f.colour) return TCALIB_ERR_LUT;
      }
      m_source = std::move(source);
      return TCALIB_OK;
    }
    case TCALIB_ID_UNCOMPRESSED: {
      if (size != 1) return TCALIB_ERR_SIZE;
      if (data == nullptr) {
        m_uncompressed = 0;
        return TCALIB_OK;
      }
      const uint8_t flag = *static_cast<const uint8_t*>(data);
      if (flag > 1) return TCALIB_ERR_FLAG;
      m_uncompressed = flag;
      return TCALIB_OK;
    }
    case TCALIB_ID_CALIBRATION: {
      if (data == nullptr) {
        m_calibration.clear();
        return TCALIB_OK;
      }
      if (size == 0) return TCALIB_ERR_SIZE;
      const auto* bytes = static_cast<const uint8_t*>(data);
      m_calibration.assign(bytes, bytes + size);
      return TCALIB_OK;
    }
    case TCALIB_ID_INK_FUNCTION: {
      if (size != sizeof(TCALIB_InkValueFunc)) return TCALIB_ERR_SIZE;
      if (m_functions.empty()) return TCALIB_ERR_MISSING;
      TCALIB_InkValueFunc function = nullptr;
      if (data != nullptr) std::memcpy(&function, data, sizeof(function));
      for (auto& f : m_functions) {
        if (f.colour == colour) {
          f.function = function;
          return TCALIB_OK;
        }
      }
      return TCALIB_ERR_COLOUR;
    }
    default:
      return TCALIB_ERR_ID;
  }
}

int32_t CTCALIBJobCtrl::ApplyCalibResource(CTKRPLUTResource& lut) const {
  if (m_calibration.empty()) return TCALIB_ERR_MISSING;
  int32_t code = 0;
  const std::vector<uint8_t> profile = decompressed(m_calibration, &code);
  if (code != 0 || g_apply == nullptr) return TCALIB_ERR_APPLY;
  return g_apply(profile.data(), static_cast<uint32_t>(profile.size()), lut) == 0 ? TCALIB_OK : TCALIB_ERR_APPLY;
}

int32_t CTCALIBJobCtrl::ReCalcInkValue(CTKRPLUTResource& lut) const {
  bool any = false;
  for (const auto& f : m_functions) any = any || f.function != nullptr;
  if (!any) return TCALIB_ERR_MISSING;
  const uint8_t* colours = lut.GetColorLUT_InkColorPosition();
  const int* values = lut.GetColorLUT_clut();
  const int32_t outputs = lut.GetColorLUT_OutputChan();
  if (colours == nullptr || values == nullptr || outputs <= 0) return TCALIB_ERR_MISSING;
  const uint64_t count = lut.GetColorLUT_ValueCount();
  std::vector<int32_t> copy(values, values + count);
  // Functions for later channels of a node see the new values of earlier
  // ones.
  for (uint64_t node = 0; node < count / static_cast<uint64_t>(outputs); ++node) {
    int32_t* row = copy.data() + node * static_cast<uint64_t>(outputs);
    for (const auto& f : m_functions) {
      if (f.function == nullptr) continue;
      int32_t value = 0;
      if (f.function(f.colour, static_cast<uint8_t>(outputs), colours, row, &value, m_user) != 0) {
        return TCALIB_ERR_MISSING;
      }
      row[f.channel] = value;
    }
  }
  return lut.SetColorLUT_clut(copy.data()) == 1 ? TCALIB_OK : TCALIB_ERR_MISSING;
}

int32_t CTCALIBJobCtrl::CreateResultLUTResource(CTKRPLUTResource& lut) {
  int size = 0;
  if (lut.GetResourceSize(size) != 1 || size <= 0) return TCALIB_ERR_LUT;
  std::vector<uint8_t> result(static_cast<size_t>(size));
  if (lut.Write(reinterpret_cast<signed char*>(result.data()), size, 0) != 1) return TCALIB_ERR_LUT;
  m_result = std::move(result);
  return TCALIB_OK;
}

int32_t CTCALIBJobCtrl::CompressLUTResource() {
  if (m_result.empty()) return TCALIB_ERR_LUT;
  CTKRPCompress compressor;
  CTKRPMemData out;
  const int32_t code =
      compressor.Compress(reinterpret_cast<const char*>(m_result.data()), static_cast<int32_t>(m_result.size()), out);
  if (code == TKRP_COMP_ERR_MEMORY) return TCALIB_ERR_MEMORY;
  if (code != 0) return TCALIB_ERR_LUT;
  m_result.assign(out.Data(), out.Data() + out.Size());
  return TCALIB_OK;
}

int32_t CTCALIBJobCtrl::Create(int32_t flags) {
  if (flags < 0 || flags > 3) return TCALIB_ERR_ID;
  if (m_source.empty()) return TCALIB_ERR_MISSING;
  CTKRPLUTResource lut;
  if (ReadLUTResource(m_source, lut) != 0) return TCALIB_ERR_LUT;
  if (lut.GetColorLUT_InputChan() != 3 && lut.GetColorLUT_InputChan() != 4) return TCALIB_ERR_LUT;
  if ((flags & 1) != 0) {
    if (const int32_t code = ApplyCalibResource(lut); code != 0) return code;
  }
  if ((flags & 2) != 0) {
    if (const int32_t code = ReCalcInkValue(lut); code != 0) return code;
  }
  if (const int32_t code = CreateResultLUTResource(lut); code != 0) return code;
  return m_uncompressed != 0 ? TCALIB_OK : CompressLUTResource();
}

int32_t TCALIB_CreateInstance(TCALIB_Holder* holder, uint32_t size, const uint8_t* bytes, void* user) {
  if (holder == nullptr) return TCALIB_ERR_INSTANCE;
  return guarded([&]() -> int32_t {
    holder->job = new CTCALIBJobCtrl();
    const int32_t code = holder->job->Initailize(bytes, size, user);
    if (code != 0) {
      delete holder->job;
      holder->job = nullptr;
    }
    return code;
  });
}

int32_t TCALIB_DeleteInstance(TCALIB_Holder* holder) {
  if (holder == nullptr) return TCALIB_ERR_INSTANCE;
  if (holder->job != nullptr) {
    holder->job->Finalize();
    delete holder->job;
    holder->job = nullptr;
  }
  return TCALIB_OK;
}

int32_t TCALIB_GetValue(CTCALIBJobCtrl* job, int32_t id, uint32_t* size, void* buffer) {
  if (job == nullptr) return TCALIB_ERR_INSTANCE;
  return guarded([&] { return job->GetValue(id, size, buffer); });
}

int32_t TCALIB_SetValue(CTCALIBJobCtrl* job, int32_t id, int32_t colour, uint32_t size, const void* data) {
  if (job == nullptr) return TCALIB_ERR_INSTANCE;
  return guarded([&] { return job->SetValue(id, colour, size, data); });
}

int32_t TCALIB_Create(CTCALIBJobCtrl* job, int32_t flags) {
  if (job == nullptr) return TCALIB_ERR_INSTANCE;
  return guarded([&] { return job->Create(flags); });
}
