#include "sdk/head_driver/spooler/output_spooler.h"

#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/time_measurement.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"

COutputSpooler::COutputSpooler(uint32_t spool_type, void* callback, void* context)
    : m_type(spool_type), m_context(context), m_caller_context(context) {
  switch (spool_type) {
    case 1:
      m_phase_func = reinterpret_cast<TVHD_SPOOL_PHASE_FUNC>(callback);
      break;
    case 2:
      m_ink_amount = reinterpret_cast<TVHD_SPOOL_PLANES_FUNC>(callback);
      break;
    case 3:
      m_halftone = reinterpret_cast<TVHD_SPOOL_PLANES_FUNC>(callback);
      break;
    default:
      m_data = reinterpret_cast<TVHD_SPOOL_FUNC>(callback);
      break;
  }
  if (spool_type != 2 && spool_type != 3) m_buffer.SetSpoolInfo(spool_type, m_data, m_phase_func, context);
}

COutputSpooler::~COutputSpooler() { m_reserved.clear(); }

int32_t COutputSpooler::Start(int32_t* megabytes) {
  if (m_type == 2 || m_type == 3 || megabytes == nullptr || *megabytes == 0 || m_buffer.IsRunning()) return 0;
  int32_t code = m_buffer.AllocateMemory(megabytes);
  if (code != 0) return code;
  code = m_buffer.BeginThread();
  if (code != 0) {
    // Delivery stays direct.
    m_buffer.ReleaseBuffer();
    return code;
  }
  if (m_type == 1) {
    m_phase_func = COutputBuffer::SpoolFuncCommand;
  } else {
    m_data = COutputBuffer::SpoolFunc;
  }
  m_context = &m_buffer;
  return 0;
}

int32_t COutputSpooler::SetPhase(uint32_t phase) {
  m_phase = phase;
  return m_buffer.SetPhase(phase) != 0 ? 1 : TVHD_ERR_DUMP;
}

void COutputSpooler::RecordTiming() {
  if (m_time == nullptr) return;
  if (m_first_command_mark == 0) {
    m_first_command_mark = 1;
    m_time->GetTime("Send 1st Command \t");
  }
  if (m_raster_seen != 0 && m_first_raster_mark == 0) {
    m_first_raster_mark = 1;
    m_time->GetTime("Send 1st Ht Data \t");
  }
}

int32_t COutputSpooler::SendTVRData(const void* bytes, int32_t length) {
  RecordTiming();
  auto* data = static_cast<signed char*>(const_cast<void*>(bytes));
  if (m_type == 1) return m_phase_func != nullptr ? m_phase_func(m_context, data, length, static_cast<int>(m_phase)) : 0;
  return m_data != nullptr ? m_data(m_context, data, length) : 0;
}

int32_t COutputSpooler::SpoolOut(const void* bytes, int32_t length) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  if (b != nullptr && length >= 2 && b[0] == 0x1B && b[1] == 0x69) {
    const int32_t one = 1;
    if (m_set != nullptr) m_set->SetValue(PARAM_ESC_I_SENT, &one, 1, 0);
    m_raster_seen = 1;
  }
  if (m_reserving == 0) return SendTVRData(bytes, length);
  if (length < 0 || (length > 0 && b == nullptr)) return 0;
  try {
    m_reserved.emplace_back(b, b + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int COutputSpooler::SpoolOut(void* spooler, signed char* bytes, int length) {
  if (spooler == nullptr) return 0;
  return static_cast<COutputSpooler*>(spooler)->SpoolOut(bytes, length);
}

int32_t COutputSpooler::ReserveMWCommand(int32_t on) {
  if (on != 0) {
    m_reserving = 1;
    return 1;
  }
  m_reserving = 0;
  return ReleaseReserved();
}

int32_t COutputSpooler::ReleaseReserved() {
  size_t sent = 0;
  int32_t result = 1;
  for (; sent < m_reserved.size(); ++sent) {
    const std::vector<uint8_t>& block = m_reserved[sent];
    result = SendTVRData(block.data(), static_cast<int32_t>(block.size()));
    if (result != 1) {
      ++sent;
      break;
    }
  }
  m_reserved.erase(m_reserved.begin(), m_reserved.begin() + static_cast<long>(sent));
  return result;
}

int32_t COutputSpooler::SendHalftoneData(unsigned char** planes, int32_t ink_num, int32_t* ink_codes, tagTVHD_RECT* rect,
                                         int32_t bits_per_pixel, int32_t bytes_for_next_line, int32_t layer) {
  if (rect == nullptr || m_halftone == nullptr) return 0;
  return m_halftone(m_caller_context, planes, ink_num, ink_codes, rect, bits_per_pixel, bytes_for_next_line, layer);
}

int32_t COutputSpooler::SendInkAmountData(unsigned char** planes, int32_t ink_num, int32_t* ink_codes,
                                          tagTVHD_RECT* rect, int32_t bits_per_pixel, int32_t bytes_for_next_line,
                                          int32_t layer) {
  if (rect == nullptr || m_ink_amount == nullptr) return 0;
  return m_ink_amount(m_caller_context, planes, ink_num, ink_codes, rect, bits_per_pixel, bytes_for_next_line,
                      layer);
}
