#include "sdk/head_driver/spooler/output_buffer.h"

#include <chrono>
#include <cstring>
#include <new>

#include "sdk/common/result_code.h"

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);

uint8_t* default_allocator(size_t bytes) { return new (std::nothrow) uint8_t[bytes]; }

COutputBuffer::RingAllocator g_allocator = default_allocator;

}  // namespace

void COutputBuffer::SetRingAllocator(RingAllocator allocator) {
  g_allocator = allocator != nullptr ? allocator : default_allocator;
}

COutputBuffer::~COutputBuffer() {
  EndThread();
  ReleaseBuffer();
}

void COutputBuffer::SetSpoolInfo(uint32_t type, TVHD_SPOOL_FUNC data, TVHD_SPOOL_PHASE_FUNC phase, void* context) {
  m_type = type;
  m_data = data;
  m_phase_func = phase;
  m_context = context;
}

int32_t COutputBuffer::AllocateMemory(int32_t* megabytes) {
  if (megabytes == nullptr || *megabytes <= 0) return 0;
  ReleaseBuffer();
  int32_t size = *megabytes > kMaxMegabytes ? kMaxMegabytes : *megabytes;
  while (size > 0) {
    uint8_t* ring = g_allocator(static_cast<size_t>(size) << 20);
    if (ring != nullptr) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_ring.reset(ring);
      m_size = size << 20;
      m_write = m_read = ring;
      m_count = 0;
      m_sender_ok = 1;
      *megabytes = size;
      return 0;
    }
    if (size <= 50) break;
    size -= 50;
  }
  *megabytes = 0;
  return TVHD_ERR_MEMORY;
}

void COutputBuffer::ReleaseBuffer() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_ring.reset();
  m_size = 0;
  m_write = m_read = nullptr;
  m_count = 0;
}

int32_t COutputBuffer::BeginThread() {
  // Cleared here, not by the new thread: a cancel asked for before that
  // thread first runs must not be lost.
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = 0;
    m_cancel = 0;
  }
  m_thread = CTHREAD_STRUCT{};
  m_thread.func = CallBackThread;
  m_thread.arg = this;
  const int32_t code = ht_begin_thread(&m_thread);
  m_running = code == 0 ? 1 : 0;
  return code;
}

int32_t COutputBuffer::EndThread() {
  if (m_running == 0) return 0;
  const bool flushed = WaitEmpty();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = 1;
  }
  m_changed.notify_all();
  const int32_t joined = ht_wait_multi_thread(&m_thread, 1);
  const int32_t closed = ht_close_handle(&m_thread, 1);
  if (closed != 0) return closed;
  ReleaseBuffer();
  m_running = 0;
  return flushed ? joined : TVHD_ERR_DUMP;
}

bool COutputBuffer::TakeSenderOk() {
  const bool ok = m_sender_ok != 0;
  m_sender_ok = 1;
  return ok;
}

bool COutputBuffer::GetSpoolInfo(int32_t needed) {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (!TakeSenderOk()) return false;
    if (m_size - m_count >= needed) return true;
    m_changed.wait_for(lock, kPoll);
  }
}

bool COutputBuffer::WaitEmpty() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (!TakeSenderOk()) return false;
    if (m_count == 0) return true;
    m_changed.wait_for(lock, kPoll);
  }
}

// Copies into the ring at `at`, wrapping to the base; `next` is where the
// following byte goes (the base again when the copy ends at the ring's end).
void COutputBuffer::WriteData(uint8_t* at, const void* bytes, int32_t length, uint8_t** next) {
  uint8_t* const base = m_ring.get();
  uint8_t* const end = base + m_size;
  const auto* src = static_cast<const uint8_t*>(bytes);
  const int64_t first = end - at < length ? end - at : length;
  std::memcpy(at, src, static_cast<size_t>(first));
  if (first < length) {
    std::memcpy(base, src + first, static_cast<size_t>(length - first));
    *next = base + (length - first);
  } else {
    *next = at + first == end ? base : at + first;
  }
}

void COutputBuffer::UpdatePushBufferInfo(uint8_t* position, int32_t added) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_write = position;
    m_count += added;
  }
  m_changed.notify_all();
}

int32_t COutputBuffer::WriteMarker(int32_t value) {
  if (m_running == 0 || m_ring == nullptr) return 1;
  if (!GetSpoolInfo(4)) return 0;
  uint8_t* at;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    at = m_write;
  }
  uint8_t* next = nullptr;
  WriteData(at, &value, 4, &next);
  UpdatePushBufferInfo(next, 4);
  return 1;
}

int32_t COutputBuffer::WriteToBuffer(const void* bytes, int32_t length) {
  if (length < 0 || (length > 0 && bytes == nullptr) || m_ring == nullptr) return 0;
  // A block the ring cannot hold would wait for room forever: what is
  // queued goes out first, then the block itself, in order.
  if (static_cast<int64_t>(length) + 4 > m_size) {
    if (!WaitEmpty()) return 0;
    return Send(static_cast<const uint8_t*>(bytes), length) != 0 ? 1 : 0;
  }
  if (!GetSpoolInfo(length + 4)) return 0;
  uint8_t* at;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    at = m_write;
  }
  uint8_t* next = nullptr;
  WriteData(at, &length, 4, &next);
  if (length > 0) WriteData(next, bytes, length, &next);
  UpdatePushBufferInfo(next, length + 4);
  return 1;
}

int32_t COutputBuffer::Flush() {
  if (m_ring == nullptr) return 1;
  return WaitEmpty() ? 1 : 0;
}

int32_t COutputBuffer::Cancel() {
  if (m_ring == nullptr) return 1;
  std::unique_lock<std::mutex> lock(m_lock);
  m_cancel = 1;
  int32_t result = 1;
  for (;;) {
    if (m_count == 0) {
      result = TakeSenderOk() ? 1 : 0;
      break;
    }
    m_changed.wait_for(lock, kPoll);
  }
  // Whether or not the sender reached a marker, the request ends here: a
  // request left armed would discard the valid data of a later page.
  m_cancel = 0;
  return result;
}

int32_t COutputBuffer::SetPhase(uint32_t phase) {
  if (m_running == 0) return 1;
  // Blocks already queued go out with the phase they were written under.
  if (phase != m_phase && !WaitEmpty()) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_phase = phase;
  return 1;
}

int32_t COutputBuffer::Send(const uint8_t* bytes, int32_t length) {
  auto* data = reinterpret_cast<signed char*>(const_cast<uint8_t*>(bytes));
  if (m_type == 1 && m_phase_func != nullptr) return m_phase_func(m_context, data, length, static_cast<int>(m_phase));
  if (m_data != nullptr) return m_data(m_context, data, length);
  return 0;
}

void COutputBuffer::CallBackThread(void* self) { static_cast<COutputBuffer*>(self)->SenderLoop(); }

void COutputBuffer::SenderLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      if (m_stop != 0) return;
      if (m_count == 0) {
        m_changed.wait_for(lock, kPoll);
        continue;
      }
    }
    SendFromBuffer();
  }
}

void COutputBuffer::DropPending() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_read = m_write;
    m_count = 0;
    m_cancel = 0;
    m_sender_ok = 0;
  }
  m_changed.notify_all();
}

void COutputBuffer::SendFromBuffer() {
  uint8_t* position;
  int32_t pending;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    position = m_read;
    pending = m_count;
  }
  uint8_t* const base = m_ring.get();
  uint8_t* const end = base + m_size;
  const auto advance = [&](uint8_t* p, int64_t n) {
    const int64_t left = end - p;
    return n < left ? p + n : base + (n - left);
  };
  while (pending > 0) {
    int32_t length = 0;
    {
      const int64_t first = end - position < 4 ? end - position : 4;
      std::memcpy(&length, position, static_cast<size_t>(first));
      if (first < 4) std::memcpy(reinterpret_cast<uint8_t*>(&length) + first, base, static_cast<size_t>(4 - first));
      position = advance(position, 4);
    }
    bool stop = false;
    if (length == kMarkerApiEntry || length == 0) {
      bool cancel = false;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_read = position;
        m_count -= 4;
        pending -= 4;
        cancel = m_cancel != 0;
        stop = m_stop != 0;
        if (cancel) {
          // Everything queued after the marker belongs to the abandoned page.
          m_read = m_write;
          m_count = 0;
          m_cancel = 0;
          m_sender_ok = 1;
        }
      }
      m_changed.notify_all();
      if (cancel || stop) return;
      continue;
    }
    if (length < 1 || length > m_size || static_cast<int64_t>(length) + 4 > pending) {
      DropPending();
      return;
    }
    const int64_t first = end - position < length ? end - position : length;
    bool delivered = Send(position, static_cast<int32_t>(first)) != 0;
    if (delivered && first < length) delivered = Send(base, static_cast<int32_t>(length - first)) != 0;
    if (!delivered) {
      DropPending();
      return;
    }
    position = advance(position, length);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_read = position;
      m_count -= length + 4;
      pending -= length + 4;
      stop = m_stop != 0;
    }
    m_changed.notify_all();
    if (stop) return;
  }
}

int COutputBuffer::SpoolFunc(void* buffer, signed char* data, int length) {
  auto* b = static_cast<COutputBuffer*>(buffer);
  if (b == nullptr) return 1;
  if (b->m_ring != nullptr) return b->WriteToBuffer(data, length);
  return b->m_data != nullptr ? b->m_data(b->m_context, data, length) : 0;
}

int COutputBuffer::SpoolFuncCommand(void* buffer, signed char* data, int length, int phase) {
  auto* b = static_cast<COutputBuffer*>(buffer);
  if (b == nullptr) return 1;
  if (b->m_ring != nullptr) return b->WriteToBuffer(data, length);
  return b->m_phase_func != nullptr ? b->m_phase_func(b->m_context, data, length, phase) : 0;
}
