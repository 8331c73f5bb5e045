#include "sdk/common/ht_thread.h"

#include <cerrno>
#include <ctime>

#include "sdk/common/result_code.h"

CTimeRecord g_Timer;

namespace {

void* thread_entry(void* argument) {
  auto* record = static_cast<CTHREAD_STRUCT_tag*>(argument);
  record->func(record->arg);
  return nullptr;
}

bool valid_count(const CTHREAD_STRUCT_tag* records, int32_t count) {
  return records != nullptr && count >= 1 && count <= HT_THREAD_MAX;
}

}  // namespace

int32_t ht_begin_thread(CTHREAD_STRUCT_tag* record) {
  if (record == nullptr || record->func == nullptr) return TVHD_ERR_PARAM;
  record->joinable = false;
  if (::pthread_create(&record->thread, nullptr, thread_entry, record) != 0) return TVHD_ERR_UNKNOWN;
  record->joinable = true;
  record->status = 0;
  return 0;
}

int32_t ht_wait_multi_thread(CTHREAD_STRUCT_tag* records, int32_t count) {
  if (!valid_count(records, count)) return TVHD_ERR_PARAM;
  for (int32_t i = 0; i < count; ++i) {
    if (!records[i].joinable) continue;
    ::pthread_join(records[i].thread, nullptr);
    records[i].joinable = false;
  }
  return 0;
}

int32_t ht_close_handle(CTHREAD_STRUCT_tag* records, int32_t count) {
  return valid_count(records, count) ? 0 : TVHD_ERR_PARAM;
}

int ht_cs_init(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return 0;
  *mutex = PTHREAD_MUTEX_INITIALIZER;
  ::pthread_mutex_init(mutex, nullptr);
  return 1;
}

int ht_cs_delete(pthread_mutex_t* mutex) {
  if (mutex == nullptr) return 0;
  return ::pthread_mutex_destroy(mutex);
}

int ht_cs_enter(pthread_mutex_t* mutex) {
  if (mutex != nullptr) ::pthread_mutex_lock(mutex);
  return 1;
}

void ht_cs_leave(pthread_mutex_t* mutex) {
  if (mutex != nullptr) ::pthread_mutex_unlock(mutex);
}

void ht_sleep(uint32_t milliseconds) {
  if (milliseconds == 0) return;
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
