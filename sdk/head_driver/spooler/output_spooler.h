#pragma once

// COutputSpooler: every byte the plug-in produces for the printer leaves
// through one spooler, owned by the print-data writer. It hands bytes to the
// caller's spool callback, directly or through the ring buffer and its
// sender thread, carries the two callback kinds that replace printer data
// (halftone and ink-amount planes), tags every block with the output phase
// for the phase-aware callback, and holds back the microweave library's
// page-start output until the page commands have gone out.

#include <cstdint>
#include <vector>

#include "sdk/head_driver/spooler/output_buffer.h"

class CPRTInfoSet;
class CTimeMeasurement;

class COutputSpooler {
 public:
  COutputSpooler(uint32_t spool_type, void* callback, void* context);
  virtual ~COutputSpooler();
  COutputSpooler(const COutputSpooler&) = delete;
  COutputSpooler& operator=(const COutputSpooler&) = delete;

  void SetPRTInfoSet(CPRTInfoSet* set) { m_set = set; }
  void SetTimeMeasurement(CTimeMeasurement* time) { m_time = time; }
  // The marks of the first raster data of a page, cleared at each page.
  void ClearRasterMarks() {
    m_first_raster_mark = 0;
    m_raster_seen = 0;
  }
  uint32_t GetSpoolType() const { return m_type; }

  // Starts buffered delivery with the size in megabytes (parameter 300);
  // 0 also when buffering is not wanted.
  int32_t Start(int32_t* megabytes);
  int32_t End() { return m_buffer.EndThread(); }
  int32_t Flush() { return m_buffer.Flush(); }
  int32_t Cancel() { return m_buffer.Cancel(); }
  int32_t SetEnterApiMaker() { return m_buffer.WriteMarker(COutputBuffer::kMarkerApiEntry); }
  // 1, or 0xd000000 when the flush a phase change needs fails.
  int32_t SetPhase(uint32_t phase);
  uint32_t GetPhase() const { return m_phase; }

  // Delivers one block now; the callback's result, 0 without a callback.
  int32_t SendTVRData(const void* bytes, int32_t length);
  int32_t SpoolOut(const void* bytes, int32_t length);
  // The microweave library's output callback.
  static int SpoolOut(void* spooler, signed char* bytes, int length);
  // On: hold SpoolOut data back. Off: deliver what was held, in order; a
  // block the callback does not take with 1 ends it with that result.
  int32_t ReserveMWCommand(int32_t on);
  int32_t SendHalftoneData(unsigned char** planes, int32_t ink_num, int32_t* ink_codes, tagTVHD_RECT* rect,
                           int32_t bits_per_pixel, int32_t bytes_for_next_line, int32_t layer);
  int32_t SendInkAmountData(unsigned char** planes, int32_t ink_num, int32_t* ink_codes, tagTVHD_RECT* rect,
                            int32_t bits_per_pixel, int32_t bytes_for_next_line, int32_t layer);

  COutputBuffer& Buffer() { return m_buffer; }

 private:
  void RecordTiming();
  int32_t ReleaseReserved();

  uint32_t m_type;
  TVHD_SPOOL_FUNC m_data = nullptr;
  TVHD_SPOOL_PHASE_FUNC m_phase_func = nullptr;
  TVHD_SPOOL_PLANES_FUNC m_ink_amount = nullptr;
  TVHD_SPOOL_PLANES_FUNC m_halftone = nullptr;
  void* m_context;
  void* m_caller_context;
  CPRTInfoSet* m_set = nullptr;
  uint32_t m_phase = 0;
  COutputBuffer m_buffer;
  uint32_t m_reserving = 0;
  std::vector<std::vector<uint8_t>> m_reserved;
  CTimeMeasurement* m_time = nullptr;
  uint32_t m_first_command_mark = 0;
  uint32_t m_first_raster_mark = 0;
  uint32_t m_raster_seen = 0;
};
