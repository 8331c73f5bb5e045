#pragma once

// COutputBuffer: the ring between the plug-in and the caller's spool
// callback. The interface thread writes records into free space; a sender
// thread of its own hands committed records to the callback, so the plug-in
// can run ahead of a slow caller.
//
// Records are a 32-bit length in host order followed by that many bytes;
// length -1 is the API-entry marker and 0 an empty record, neither carrying
// bytes. A record may wrap around the end of the ring, its length field as
// well as its bytes. Only positions, count, phase and the four flags are
// shared, always under the lock; the copying happens outside it.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/common/ht_thread.h"
#include "sdk/head_driver/tvhd_interface.h"

class COutputBuffer {
 public:
  // A ring of 2048 MB would not fit the 32-bit ring size.
  static constexpr int32_t kMaxMegabytes = 2047;
  static constexpr int32_t kMarkerApiEntry = -1;
  // Allocates the ring; the tests replace it to see allocation fail.
  using RingAllocator = uint8_t* (*)(size_t bytes);

  COutputBuffer() = default;
  ~COutputBuffer();
  COutputBuffer(const COutputBuffer&) = delete;
  COutputBuffer& operator=(const COutputBuffer&) = delete;

  void SetSpoolInfo(uint32_t type, TVHD_SPOOL_FUNC data, TVHD_SPOOL_PHASE_FUNC phase, void* context);

  // Size in megabytes in, the size allocated out (0 on failure). Sizes are
  // lowered by 50 after a failed allocation while they were above 50.
  int32_t AllocateMemory(int32_t* megabytes);
  void ReleaseBuffer();
  int32_t BeginThread();
  int32_t EndThread();
  // 1 done, 0 the sender failed.
  int32_t WriteMarker(int32_t value);
  int32_t WriteToBuffer(const void* bytes, int32_t length);
  int32_t Flush();
  int32_t Cancel();
  int32_t SetPhase(uint32_t phase);

  bool HasRing() const { return m_ring != nullptr; }
  bool IsRunning() const { return m_running != 0; }
  int32_t GetRingSize() const { return m_size; }

  // The entries the spooler hands out as its callbacks while the sender
  // runs: write into the ring, or call the caller's callbacks directly when
  // no ring exists.
  static int SpoolFunc(void* buffer, signed char* data, int length);
  static int SpoolFuncCommand(void* buffer, signed char* data, int length, int phase);

  static void SetRingAllocator(RingAllocator allocator);

 private:
  static void CallBackThread(void* self);
  void SenderLoop();
  // Waits for room for `needed` bytes; false when the sender failed.
  bool GetSpoolInfo(int32_t needed);
  void WriteData(uint8_t* at, const void* bytes, int32_t length, uint8_t** next);
  void UpdatePushBufferInfo(uint8_t* position, int32_t added);
  void SendFromBuffer();
  void DropPending();
  int32_t Send(const uint8_t* bytes, int32_t length);
  // Waits until the ring is empty; false when the sender failed.
  bool WaitEmpty();
  // Reads and re-arms the sender-ok flag: false when a failure was pending.
  bool TakeSenderOk();

  uint32_t m_type = 0;
  TVHD_SPOOL_FUNC m_data = nullptr;
  TVHD_SPOOL_PHASE_FUNC m_phase_func = nullptr;
  void* m_context = nullptr;
  std::unique_ptr<uint8_t[]> m_ring;
  int32_t m_size = 0;
  uint8_t* m_write = nullptr;
  int32_t m_count = 0;
  uint8_t* m_read = nullptr;
  CTHREAD_STRUCT m_thread;
  uint32_t m_stop = 0;
  uint32_t m_running = 0;
  uint32_t m_cancel = 0;
  uint32_t m_sender_ok = 1;
  uint32_t m_phase = 0;
  std::mutex m_lock;
  std::condition_variable m_changed;
};
