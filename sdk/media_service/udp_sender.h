#pragma once

// One UDP request and its replies: the message goes to an address (unicast,
// the IPv4 broadcast address or a multicast group), then every reply that
// arrives on the same socket before the deadline, or the reason none came,
// goes to a reply handler that decides whether to keep listening. Only group
// destinations listen on after the first reply.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace msc {

class UDPSender {
 public:
  static constexpr size_t kBufferSize = 1024;

  // (sender address, the 1024-byte buffer, bytes received, error text or
  // null) -> true to listen for further replies.
  using ReplyHandler = std::function<bool(const std::string&, const std::vector<char>&, size_t, const char*)>;

  UDPSender() = default;
  virtual ~UDPSender() = default;
  UDPSender(const UDPSender&) = delete;
  UDPSender& operator=(const UDPSender&) = delete;

  // address: IPv4 in host order.
  void send(const std::string& message, uint32_t address, unsigned port, unsigned timeout_ms,
            const ReplyHandler& handler);
  // Throws std::invalid_argument for a text that is no IPv4 address.
  void send(const std::string& message, const std::string& address, unsigned port, unsigned timeout_ms,
            const ReplyHandler& handler);
  void broadcast(const std::string& message, unsigned port, unsigned timeout_ms, const ReplyHandler& handler);

  // The first reply only: its bytes go to out, its sender to sender; the
  // byte count of that reply, 0 when none came.
  size_t send(const std::string& message, std::ostream& out, const std::string& address, unsigned port,
              unsigned timeout_ms, std::string& sender);
  size_t broadcast(const std::string& message, std::ostream& out, unsigned port, unsigned timeout_ms,
                   std::string& sender);
};

// Dotted IPv4 text to a host-order address; false for anything else.
bool ParseIPv4(const std::string& text, uint32_t& address);
std::string IPv4Text(uint32_t address);

}  // namespace msc
