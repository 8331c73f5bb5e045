#pragma once

// The process-wide notification listener. While at least one open printer
// uses it, it listens on the notification port as a member of the
// notification multicast group: an I/O thread queues every datagram, a
// callback thread hands each to the one receive callback (the printer
// manager's dispatch). The queue is bounded, so a host that floods the port
// costs a fixed amount of memory; datagrams beyond the bound are dropped.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/media_service/printer_if.h"

namespace msc {

// The socket, the I/O thread and the queue of one listening period.
class UDPRecvHandler {
 public:
  static constexpr size_t kBufferSize = 1024;
  static constexpr size_t kQueueLimit = 256;

  using Item = std::pair<UdpEndpoint, std::shared_ptr<std::vector<char>>>;

  // Opens, binds and joins the group; throws std::system_error on failure.
  explicit UDPRecvHandler(uint16_t port);
  virtual ~UDPRecvHandler();
  UDPRecvHandler(const UDPRecvHandler&) = delete;
  UDPRecvHandler& operator=(const UDPRecvHandler&) = delete;

  void Run();
  // Queues the datagram's bytes and a zero byte; dropped when the queue is
  // full or memory is short.
  void Push(const UdpEndpoint& sender, const char* bytes, size_t count);
  // The oldest item, or an empty one after Stop.
  Item Pop(bool wait);
  // Stops the I/O thread and wakes a waiting Pop. Never throws.
  void Stop();
  bool Stopped() const;
  size_t DroppedCount() const;

 private:
  void IoLoop();

  int m_fd = -1;
  int m_wake[2] = {-1, -1};
  std::thread m_io;
  mutable std::mutex m_queue_mutex;
  std::condition_variable m_queue_cv;
  std::deque<Item> m_queue;
  bool m_stopped = false;
  size_t m_dropped = 0;
};

class UDPReceiver {
 public:
  using RecvCallback = std::function<void(const UdpEndpoint&, const std::vector<char>&)>;

  // The process-wide instance, alive while the library is loaded.
  static UDPReceiver& Get();

  UDPReceiver() = default;
  virtual ~UDPReceiver();
  UDPReceiver(const UDPReceiver&) = delete;
  UDPReceiver& operator=(const UDPReceiver&) = delete;

  void SetRecvCallback(RecvCallback callback);
  // 0, or -9999 when the listener could not start.
  int Begin();
  // Always 0. The last user's End stops the listener and waits for its
  // threads without holding any lock, so a callback in flight can finish
  // whatever locks it needs; an End on the callback thread itself (a printer
  // released there) leaves the join to the next start or to the unload.
  int End();
  // Stops for good (unload): no Begin succeeds afterwards.
  void Shutdown();

  int UseCount() const;

 private:
  void CallbackThread(const std::shared_ptr<UDPRecvHandler>& handler);

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_use_count = 0;
  bool m_stopping = false;
  bool m_shut_down = false;
  std::shared_ptr<UDPRecvHandler> m_handler;
  std::thread m_callback_thread;
  std::thread m_leftover;
  std::mutex m_callback_mutex;
  RecvCallback m_callback;
};

}  // namespace msc
