#pragma once

// The threading layer under every parallel stage of the SDK: workers started
// with ht_begin_thread are joined with ht_wait_multi_thread before the stage
// returns, and shared state is guarded with the ht_cs_* critical sections.

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t HT_THREAD_MAX = 16;

// One worker-thread record; callers keep them in arrays of up to 16.
struct CTHREAD_STRUCT_tag {
  pthread_t thread{};
  void (*func)(void* arg) = nullptr;
  void* arg = nullptr;
  int32_t status = 0;
  // Set while a started thread waits to be joined, so that a record whose
  // start failed is never joined and no thread is joined twice.
  bool joinable = false;
};
using CTHREAD_STRUCT = CTHREAD_STRUCT_tag;

int32_t ht_begin_thread(CTHREAD_STRUCT_tag* record);
int32_t ht_wait_multi_thread(CTHREAD_STRUCT_tag* records, int32_t count);
int32_t ht_close_handle(CTHREAD_STRUCT_tag* records, int32_t count);

int ht_cs_init(pthread_mutex_t* mutex);
int ht_cs_delete(pthread_mutex_t* mutex);
int ht_cs_enter(pthread_mutex_t* mutex);
void ht_cs_leave(pthread_mutex_t* mutex);
void ht_sleep(uint32_t milliseconds);

// One timing-log entry: a label and a time value.
struct TIME_RECORD_ST {
  char label[256];
  int64_t time;
};

struct CTimeRecord {
  std::vector<TIME_RECORD_ST> records;
  char filename[1024] = {};
};

// The process-wide timing record, alive while the library is loaded.
extern CTimeRecord g_Timer;
