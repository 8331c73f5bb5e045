#include "sdk/media_service/udp_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "sdk/media_service/printer_if.h"

namespace msc {

bool ParseIPv4(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  if (text.empty() || ::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

std::string IPv4Text(uint32_t address) {
  in_addr a{};
  a.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, text, sizeof(text));
  return text;
}

std::string UdpEndpoint::AddressText() const { return IPv4Text(address); }

namespace {

using Clock = std::chrono::steady_clock;

class Socket {
 public:
  Socket() {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  }
  ~Socket() { Close(); }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int fd() const { return m_fd; }
  // Options whose result is ignored, as the request goes out either way.
  void Option(int level, int name, int value) { (void)::setsockopt(m_fd, level, name, &value, sizeof(value)); }

 private:
  int m_fd = -1;
};

bool is_group_destination(uint32_t address) {
  const uint32_t first = address >> 24;
  return address == INADDR_BROADCAST || (first >= 224 && first <= 239);
}

// Waits for one datagram until the deadline. 0 bytes and ECANCELED when the
// deadline passed first, the way a cancelled receive reports itself.
size_t receive(int fd, std::vector<char>& buffer, Clock::time_point deadline, uint32_t& sender, int& error) {
  error = 0;
  for (;;) {
    // Rounded up, so that a wait never ends before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 1 << 30)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return 0;
    }
    if (ready == 0) {
      error = ECANCELED;
      return 0;
    }
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      error = errno;
      return 0;
    }
    sender = ntohl(from.sin_addr.s_addr);
    return static_cast<size_t>(n);
  }
}

void call_quietly(const UDPSender::ReplyHandler& handler, const std::vector<char>& buffer, const char* error) {
  try {
    (void)handler(std::string(), buffer, 0, error);
  } catch (...) {
    // The exchange is over; nothing may leave send.
  }
}

}  // namespace

void UDPSender::send(const std::string& message, uint32_t address, unsigned port, unsigned timeout_ms,
                     const ReplyHandler& handler) {
  if (!handler) return;
  std::vector<char> buffer(kBufferSize, '\0');
  try {
    Socket socket;
    const bool group = is_group_destination(address);
    if (group) {
      socket.Option(SOL_SOCKET, SO_BROADCAST, 1);
      socket.Option(IPPROTO_IP, IP_MULTICAST_LOOP, 1);
    }
    socket.Option(SOL_SOCKET, SO_REUSEADDR, 1);
    socket.Option(IPPROTO_IP, IP_PKTINFO, 1);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    to.sin_addr.s_addr = htonl(address);
    if (::sendto(socket.fd(), message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) <
        0) {
      const std::string error = std::strerror(errno);
      socket.Close();
      call_quietly(handler, buffer, error.c_str());
      return;
    }
    // One deadline covers the whole exchange, from the moment the request
    // has gone out.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      uint32_t sender = 0;
      int error = 0;
      const size_t count = receive(socket.fd(), buffer, deadline, sender, error);
      buffer[std::min(count, kBufferSize - 1)] = '\0';
      const std::string error_text = error != 0 ? std::strerror(error) : std::string();
      const bool more = handler(IPv4Text(sender), buffer, count, error != 0 ? error_text.c_str() : nullptr);
      if (!more || !group || error == ECANCELED || Clock::now() >= deadline) break;
    }
  } catch (const std::exception& e) {
    call_quietly(handler, buffer, e.what());
  } catch (...) {
    call_quietly(handler, buffer, "Unknown Exception");
  }
}

void UDPSender::send(const std::string& message, const std::string& address, unsigned port, unsigned timeout_ms,
                     const ReplyHandler& handler) {
  uint32_t parsed = 0;
  if (!ParseIPv4(address, parsed)) throw std::invalid_argument("not an IPv4 address: " + address);
  send(message, parsed, port, timeout_ms, handler);
}

void UDPSender::broadcast(const std::string& message, unsigned port, unsigned timeout_ms,
                          const ReplyHandler& handler) {
  send(message, INADDR_BROADCAST, port, timeout_ms, handler);
}

size_t UDPSender::send(const std::string& message, std::ostream& out, const std::string& address, unsigned port,
                       unsigned timeout_ms, std::string& sender) {
  size_t result = 0;
  send(message, address, port, timeout_ms,
       [&](const std::string& from, const std::vector<char>& buffer, size_t count, const char*) {
         if (count > 0) {
           sender = from;
           out.write(buffer.data(), static_cast<std::streamsize>(count));
         }
         result = count;
         return false;
       });
  return result;
}

size_t UDPSender::broadcast(const std::string& message, std::ostream& out, unsigned port, unsigned timeout_ms,
                            std::string& sender) {
  return send(message, out, IPv4Text(INADDR_BROADCAST), port, timeout_ms, sender);
}

}  // namespace msc
