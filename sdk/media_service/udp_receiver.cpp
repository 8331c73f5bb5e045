#include "sdk/media_service/udp_receiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "sdk/media_service/library_state.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/thread_join.h"
#include "sdk/media_service/web_api.h"

namespace msc {
namespace {

[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

UDPRecvHandler::UDPRecvHandler(uint16_t port) {
  try {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw_errno("pipe");
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) throw_errno("socket");
    const int on = 1;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) throw_errno("SO_REUSEADDR");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) throw_errno("bind");
    ip_mreq group{};
    ::inet_pton(AF_INET, udp_header::MEDIA_UPDATE_ADDR.c_str(), &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof(group)) != 0) throw_errno("join group");
  } catch (...) {
    if (m_fd >= 0) ::close(m_fd);
    for (int& fd : m_wake) {
      if (fd >= 0) ::close(fd);
    }
    throw;
  }
}

UDPRecvHandler::~UDPRecvHandler() {
  Stop();
  if (m_fd >= 0) ::close(m_fd);
  for (int& fd : m_wake) {
    if (fd >= 0) ::close(fd);
  }
}

void UDPRecvHandler::Run() { m_io = std::thread(&UDPRecvHandler::IoLoop, this); }

void UDPRecvHandler::IoLoop() {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    const ssize_t n = ::recvfrom(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                 &size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      // A broken socket would fail at once again: pause rather than spin.
      ::poll(fds + 1, 1, 50);
      continue;
    }
    Push(UdpEndpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, buffer.data(), static_cast<size_t>(n));
  }
}

void UDPRecvHandler::Push(const UdpEndpoint& sender, const char* bytes, size_t count) {
  std::shared_ptr<std::vector<char>> data;
  try {
    data = std::make_shared<std::vector<char>>(count + 1, '\0');
  } catch (const std::bad_alloc&) {
    return;
  }
  if (bytes != nullptr && count != 0) std::copy(bytes, bytes + count, data->begin());
  std::lock_guard<std::mutex> lock(m_queue_mutex);
  if (m_queue.size() >= kQueueLimit) {
    ++m_dropped;
    return;
  }
  m_queue.emplace_back(sender, std::move(data));
  m_queue_cv.notify_one();
}

UDPRecvHandler::Item UDPRecvHandler::Pop(bool wait) {
  std::unique_lock<std::mutex> lock(m_queue_mutex);
  if (wait) m_queue_cv.wait(lock, [this] { return !m_queue.empty() || m_stopped; });
  if (m_queue.empty() || m_stopped) return Item{};
  Item item = std::move(m_queue.front());
  m_queue.pop_front();
  return item;
}

void UDPRecvHandler::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_queue_mutex);
    m_stopped = true;
    m_queue.clear();
    m_queue_cv.notify_all();
  }
  if (m_wake[1] >= 0) {
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
  }
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
  if (m_io.joinable() && m_io.get_id() != std::this_thread::get_id()) m_io.join();
}

bool UDPRecvHandler::Stopped() const {
  std::lock_guard<std::mutex> lock(m_queue_mutex);
  return m_stopped;
}

size_t UDPRecvHandler::DroppedCount() const {
  std::lock_guard<std::mutex> lock(m_queue_mutex);
  return m_dropped;
}

UDPReceiver& UDPReceiver::Get() { return LibraryState::Instance().receiver; }

UDPReceiver::~UDPReceiver() { Shutdown(); }

void UDPReceiver::SetRecvCallback(RecvCallback callback) {
  std::lock_guard<std::mutex> lock(m_callback_mutex);
  m_callback = std::move(callback);
}

int UDPReceiver::Begin() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return !m_stopping; });
  if (m_shut_down) return -9999;
  if (m_use_count > 0) {
    ++m_use_count;
    return 0;
  }
  if (m_leftover.joinable() && m_leftover.get_id() != std::this_thread::get_id()) {
    // The callback thread of the previous period ended that period itself
    // and has left its loop; it needs none of the locks held here.
    std::thread leftover = std::move(m_leftover);
    m_stopping = true;
    lock.unlock();
    leftover.join();
    lock.lock();
    m_stopping = false;
    m_cv.notify_all();
  }
  std::shared_ptr<UDPRecvHandler> handler;
  try {
    handler = std::make_shared<UDPRecvHandler>(NotificationPort());
    handler->Run();
    m_callback_thread = std::thread(&UDPReceiver::CallbackThread, this, handler);
  } catch (...) {
    if (handler) handler->Stop();
    return -9999;
  }
  m_handler = std::move(handler);
  m_use_count = 1;
  return 0;
}

int UDPReceiver::End() {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_use_count <= 0) return 0;
  if (--m_use_count > 0) return 0;
  std::shared_ptr<UDPRecvHandler> handler = std::move(m_handler);
  std::thread thread = std::move(m_callback_thread);
  m_stopping = true;
  lock.unlock();

  if (handler) handler->Stop();
  std::thread older;
  if (thread.joinable() && thread.get_id() == std::this_thread::get_id()) {
    lock.lock();
    older = std::move(m_leftover);
    m_leftover = std::move(thread);
    lock.unlock();
  } else if (thread.joinable()) {
    thread.join();
  }
  JoinUnlessSelf(older);
  handler.reset();

  lock.lock();
  m_stopping = false;
  m_cv.notify_all();
  return 0;
}

void UDPReceiver::Shutdown() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return !m_stopping; });
  m_shut_down = true;
  m_use_count = 0;
  std::shared_ptr<UDPRecvHandler> handler = std::move(m_handler);
  std::thread thread = std::move(m_callback_thread);
  std::thread leftover = std::move(m_leftover);
  lock.unlock();
  if (handler) handler->Stop();
  JoinUnlessSelf(thread);
  JoinUnlessSelf(leftover);
}

int UDPReceiver::UseCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_use_count;
}

void UDPReceiver::CallbackThread(const std::shared_ptr<UDPRecvHandler>& handler) {
  std::shared_ptr<UDPRecvHandler> own = handler;
  while (!own->Stopped()) {
    UDPRecvHandler::Item item = own->Pop(true);
    if (!item.second || item.second->size() < 2) continue;
    RecvCallback callback;
    {
      std::lock_guard<std::mutex> lock(m_callback_mutex);
      callback = m_callback;
    }
    if (!callback) continue;
    try {
      callback(item.first, *item.second);
    } catch (...) {
      // A notification that cannot be delivered is dropped; the listener
      // keeps running.
    }
  }
}

}  // namespace msc
