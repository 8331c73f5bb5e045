#pragma once

// CTimeMeasurement: the timing log of one plug-in instance. On only when the
// instance's modules.ini names a timing file ("Time"): every interface call
// then records a stamp on entry and exit, and the stamps are written, relative
// to the first, when the instance is deleted.

#include <pthread.h>

#include <cstdint>
#include <vector>

#include "sdk/common/ht_thread.h"

class CTimeMeasurement {
 public:
  CTimeMeasurement() = default;
  ~CTimeMeasurement();
  CTimeMeasurement(const CTimeMeasurement&) = delete;
  CTimeMeasurement& operator=(const CTimeMeasurement&) = delete;

  void Initialize();
  void SetWriteFileName(const char* name);
  // The stamp recorded (microseconds of the time of day), 0 when off. Any
  // thread of the instance may call it.
  int64_t GetTime(const char* name);
  // Writes the records to `path`, or to the stored file name when none.
  void WriteFile(const char* path);
  void Terminate();

  bool IsEnabled() const { return m_enabled != 0; }
  const std::vector<TIME_RECORD_ST>& GetRecords() const { return m_records; }

 private:
  std::vector<TIME_RECORD_ST> m_records;
  int32_t m_enabled = 0;
  char m_filename[1024] = {};
  pthread_mutex_t m_mutex{};
};
