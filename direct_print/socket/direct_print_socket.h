#pragma once

// The one TCP connection between the program and a Hoson board. It
// connects under a single deadline, trying every address the host resolves
// to in turn; writes whole buffers under a deadline; reads what is there
// within one bounded wait; and records how the connection came about and
// how it ended. The descriptor is always non-blocking, every wait is
// bounded, a forced disconnect is noticed through a polled predicate, and
// no operation raises a signal when the peer has gone. It knows nothing of
// frames. One thread at a time, no lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "direct_print/socket/connect_diagnostics.h"

namespace dtf::direct_print {

struct DirectPrintEndpoint {
  // Host name, or numeric IPv4 or IPv6 address; must not be empty.
  std::string host;
  // Must not be 0.
  std::uint16_t port = 0;
  // Empty: no local bind. Otherwise a numeric address of the remote
  // address's family, bound with port 0 before connecting.
  std::string local_bind_address;

  friend bool operator==(const DirectPrintEndpoint&, const DirectPrintEndpoint&) = default;
};

enum class SocketReadStatus : std::int32_t {
  received = 0,
  // The wait ended without data (timeout, interrupted wait, a read that
  // would block).
  no_data = 1,
  // The peer closed the connection.
  closed = 2,
  failed = 3,
};

struct SocketReadResult {
  SocketReadStatus status = SocketReadStatus::failed;
  std::vector<std::uint8_t> bytes;
  std::string error;
};

// Which protocol wait above the socket timed out on a live connection.
enum class DirectPrintTimeoutStage : std::int32_t {
  outer_acceptance = 0,
  protocol_watchdog = 1,
};

// `text` + ": " + the system's description of `error_number`.
std::string format_direct_print_socket_error(const std::string& text, int error_number);

class DirectPrintSocket {
 public:
  // Polled during waits; true asks the socket to give up (a forced
  // disconnect). May be empty.
  using StopPredicate = std::function<bool()>;

  DirectPrintSocket();
  ~DirectPrintSocket();
  DirectPrintSocket(const DirectPrintSocket&) = delete;
  DirectPrintSocket& operator=(const DirectPrintSocket&) = delete;
  DirectPrintSocket(DirectPrintSocket&& other) noexcept;
  DirectPrintSocket& operator=(DirectPrintSocket&& other) noexcept;

  // Closes a still open descriptor, resets the diagnostics and connects.
  // With a stop predicate every single wait lasts at most
  // `stop_poll_interval_ms`, which must then be nonzero.
  bool connect(const DirectPrintEndpoint& endpoint, std::uint32_t connect_timeout_ms, std::string* error = nullptr,
               const StopPredicate& stop_requested = {}, std::uint32_t stop_poll_interval_ms = 0);

  // Hands all `size` bytes to the system within `timeout_ms` for the whole
  // buffer. `bytes_sent` (when given) is set to 0 first and then to the
  // running total, so a failed call tells how far it came.
  bool send_all(const std::uint8_t* data, std::uint64_t size, std::uint32_t timeout_ms, std::string* error = nullptr,
                const StopPredicate& stop_requested = {}, std::uint32_t stop_poll_interval_ms = 0,
                std::uint64_t* bytes_sent = nullptr);

  // One wait of at most `timeout_ms` and at most one read of at most
  // `max_bytes`. A peer close or a failure is recorded in the diagnostics;
  // the caller closes the socket.
  SocketReadResult receive_some(std::uint64_t max_bytes, std::uint32_t timeout_ms);

  // A protocol wait above the socket timed out: recorded only while the
  // connection's recorded end is still "connected".
  void observe_protocol_timeout(DirectPrintTimeoutStage stage);

  // Harmless when closed; the diagnostics stay until the next connect.
  void close();
  bool connected() const;
  const DirectPrintConnectDiagnostics& last_connect_diagnostics() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace dtf::direct_print
