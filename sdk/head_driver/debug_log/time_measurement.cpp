#include "sdk/head_driver/debug_log/time_measurement.h"

#include <sys/time.h>

#include <cstring>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"

CTimeMeasurement::~CTimeMeasurement() {
  m_records.clear();
  if (m_enabled != 0) ht_cs_delete(&m_mutex);
}

void CTimeMeasurement::Initialize() {
  if (m_enabled != 0) ht_cs_delete(&m_mutex);
  m_records.clear();
  ht_cs_init(&m_mutex);
  m_enabled = 1;
}

void CTimeMeasurement::SetWriteFileName(const char* name) { Str_Strcpy(m_filename, sizeof(m_filename), name); }

int64_t CTimeMeasurement::GetTime(const char* name) {
  if (m_enabled == 0) return 0;
  ht_cs_enter(&m_mutex);
  timeval now{};
  ::gettimeofday(&now, nullptr);
  TIME_RECORD_ST record{};
  Str_Strcpy(record.label, sizeof(record.label), name);
  record.time = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
  try {
    m_records.push_back(record);
  } catch (...) {
    // A stamp that cannot be stored is dropped.
  }
  ht_cs_leave(&m_mutex);
  return record.time;
}

void CTimeMeasurement::WriteFile(const char* path) {
  const char* name = path != nullptr ? path : m_filename;
  if (m_enabled == 0 || name[0] == '\0' || m_records.empty()) return;
  COSFile file(name, OS_FILE_MODE_W);
  if (file.Open() == 0) return;
  const int64_t first = m_records.front().time;
  for (const TIME_RECORD_ST& record : m_records) {
    char line[512];
    Str_Sprintf(line, sizeof(line), "%s\t:\t%.2lf\t[ms]\n", record.label,
                static_cast<double>(record.time - first) / 1000.0);
    file.Write(line, std::strlen(line));
  }
}

void CTimeMeasurement::Terminate() {
  if (m_enabled == 0) return;
  ht_cs_delete(&m_mutex);
  m_enabled = 0;
}
