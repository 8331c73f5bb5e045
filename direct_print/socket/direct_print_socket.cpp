#include "direct_print/socket/direct_print_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

#include "direct_print/socket/network_path_internal.h"
#include "platform/net/tcp_resolve.h"

namespace dtf::direct_print {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMaxSingleTransfer = 2147483647;
constexpr const char* kForcedDisconnect =
    "Direct Print connection was stopped by the operator's forced disconnect request.";

// Whole milliseconds left; 1 while the deadline has not passed but less
// than a millisecond remains; 0 once it has passed.
std::int64_t remaining_ms(Clock::time_point deadline) {
  const Clock::time_point now = Clock::now();
  if (now >= deadline) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
  return std::max<std::int64_t>(left, 1);
}

// One wait on the descriptor. poll rather than select: a program with more
// than 1024 open descriptors would otherwise place a high descriptor in no
// set and wait out every deadline on a live connection. Errors and hang-ups
// are always reported, as select's exception set does.
int wait_socket(int fd, bool read, bool write, std::int64_t timeout_ms) {
  pollfd entry{fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
  return ::poll(&entry, 1, static_cast<int>(std::clamp<std::int64_t>(timeout_ms, 0, INT_MAX)));
}

bool stop_now(const DirectPrintSocket::StopPredicate& stop) { return stop && stop(); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string format_direct_print_socket_error(const std::string& text, int error_number) {
  return text + ": " + std::strerror(error_number);
}

struct DirectPrintSocket::State {
  int fd = -1;
  DirectPrintConnectDiagnostics diagnostics;

  ~State() { close_fd(fd); }

  void end(const char* stage, int error_number, DirectPrintNetworkPathSnapshot snapshot) {
    diagnostics.terminal = std::move(snapshot);
    diagnostics.terminal_stage = stage;
    diagnostics.terminal_socket_error_code = error_number;
  }
};

DirectPrintSocket::DirectPrintSocket() : state_(std::make_unique<State>()) {}
DirectPrintSocket::~DirectPrintSocket() = default;
DirectPrintSocket::DirectPrintSocket(DirectPrintSocket&& other) noexcept = default;
DirectPrintSocket& DirectPrintSocket::operator=(DirectPrintSocket&& other) noexcept = default;

bool DirectPrintSocket::connected() const { return state_ && state_->fd >= 0; }

void DirectPrintSocket::close() {
  if (state_) close_fd(state_->fd);
}

const DirectPrintConnectDiagnostics& DirectPrintSocket::last_connect_diagnostics() const {
  static const DirectPrintConnectDiagnostics kNone;
  return state_ ? state_->diagnostics : kNone;
}

bool DirectPrintSocket::connect(const DirectPrintEndpoint& endpoint, std::uint32_t connect_timeout_ms,
                                std::string* error, const StopPredicate& stop_requested,
                                std::uint32_t stop_poll_interval_ms) {
  if (!state_) state_ = std::make_unique<State>();
  State& s = *state_;
  close_fd(s.fd);
  s.diagnostics = DirectPrintConnectDiagnostics{};
  const auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (endpoint.host.empty() || connect_timeout_ms == 0 || endpoint.port == 0) {
    return fail("Direct Print endpoint and connect timeout must be explicit.");
  }
  if (stop_requested && stop_poll_interval_ms == 0) {
    return fail("Direct Print connect stop polling requires a nonzero interval.");
  }
  if (stop_now(stop_requested)) return fail(kForcedDisconnect);

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(connect_timeout_ms);
  // The single-wait length: the time left, shortened to the poll interval
  // while a stop predicate is set.
  const auto slice = [&]() -> std::int64_t {
    std::int64_t left = remaining_ms(deadline);
    if (stop_requested) left = std::min<std::int64_t>(left, stop_poll_interval_ms);
    return left;
  };

  std::vector<platform::TcpResolvedAddress> addresses;
  try {
    addresses = platform::resolve_tcp_hostname(endpoint.host, endpoint.port, [&]() -> std::int32_t {
      if (stop_now(stop_requested)) return -1;
      return static_cast<std::int32_t>(std::min<std::int64_t>(slice(), INT32_MAX));
    });
  } catch (const std::exception& e) {
    if (stop_now(stop_requested)) return fail(kForcedDisconnect);
    return fail(std::string("Direct Print endpoint resolution failed: ") + e.what());
  }
  s.diagnostics.resolved_address_count =
      static_cast<std::uint32_t>(std::min<std::size_t>(addresses.size(), UINT32_MAX));
  std::string last_error = "No compatible Direct Print endpoint address was resolved.";

  for (const platform::TcpResolvedAddress& address : addresses) {
    if (stop_now(stop_requested)) return fail(kForcedDisconnect);
    if (Clock::now() >= deadline) break;
    if (address.address_length < 1 || address.address_length > sizeof(sockaddr_storage)) continue;
    const auto* remote = reinterpret_cast<const sockaddr*>(&address.address);
    const auto remote_length = static_cast<socklen_t>(address.address_length);

    ++s.diagnostics.attempted_address_count;
    s.diagnostics.terminal_stage = "socket_create";
    int fd = ::socket(address.family, address.socket_type | SOCK_CLOEXEC, address.protocol);
    if (fd < 0) {
      last_error = format_direct_print_socket_error("Cannot create Direct Print socket", errno);
      continue;
    }
    // Linux has no per-socket no-SIGPIPE option: every send passes
    // MSG_NOSIGNAL instead, so a vanished board raises no signal.
    std::string prepare_error;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
      prepare_error = format_direct_print_socket_error("Cannot make Direct Print socket nonblocking", errno);
    } else if (!endpoint.local_bind_address.empty()) {
      sockaddr_storage local{};
      socklen_t local_length = 0;
      if (address.family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&local);
        v6->sin6_family = AF_INET6;
        local_length = sizeof(sockaddr_in6);
        if (inet_pton(AF_INET6, endpoint.local_bind_address.c_str(), &v6->sin6_addr) != 1) {
          prepare_error = "Direct Print local bind address is not a numeric IPv6 address: " + endpoint.local_bind_address;
        }
      } else if (address.family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&local);
        v4->sin_family = AF_INET;
        local_length = sizeof(sockaddr_in);
        if (inet_pton(AF_INET, endpoint.local_bind_address.c_str(), &v4->sin_addr) != 1) {
          prepare_error = "Direct Print local bind address is not a numeric IPv4 address: " + endpoint.local_bind_address;
        }
      } else {
        prepare_error = "Direct Print resolved an unsupported address family.";
      }
      if (prepare_error.empty() && ::bind(fd, reinterpret_cast<sockaddr*>(&local), local_length) != 0) {
        prepare_error =
            format_direct_print_socket_error("Cannot bind Direct Print socket to " + endpoint.local_bind_address, errno);
      }
    }
    if (!prepare_error.empty()) {
      close_fd(fd);
      s.diagnostics.terminal_stage = "socket_prepare";
      last_error = prepare_error;
      continue;
    }

    const int connect_result = ::connect(fd, remote, remote_length);
    const int connect_errno = connect_result == 0 ? 0 : errno;
    s.diagnostics.before_wait = capture_network_path(fd, remote, remote_length);
    if (connect_result == 0) {
      s.end("connected", s.diagnostics.terminal_socket_error_code, s.diagnostics.before_wait);
      s.fd = fd;
      return true;
    }
    if (connect_errno != EINPROGRESS && connect_errno != EAGAIN) {
      s.end("connect_error", connect_errno, capture_network_path(fd, remote, remote_length));
      close_fd(fd);
      last_error = format_direct_print_socket_error("Cannot connect Direct Print socket", connect_errno);
      continue;
    }

    // The asynchronous connect.
    const auto timed_out = [&] {
      // Only the stage changes: an earlier attempt's error number stays.
      s.diagnostics.terminal = capture_network_path(fd, remote, remote_length);
      s.diagnostics.terminal_stage = "timeout";
      close_fd(fd);
      last_error = "Direct Print connection timed out.";
    };
    for (;;) {
      if (stop_now(stop_requested)) {
        close_fd(fd);
        return fail(kForcedDisconnect);
      }
      if (Clock::now() >= deadline) {
        timed_out();
        break;
      }
      const int ready = wait_socket(fd, false, true, slice());
      if (ready == 0) {
        // Only a stop-polling wait ends early on purpose.
        if (stop_requested && deadline - Clock::now() >= std::chrono::milliseconds(1)) continue;
        timed_out();
        break;
      }
      if (ready < 0) {
        const int wait_errno = errno;
        if (wait_errno == EINTR) continue;
        s.end("wait_error", wait_errno, capture_network_path(fd, remote, remote_length));
        close_fd(fd);
        last_error = format_direct_print_socket_error("Direct Print connection wait failed", wait_errno);
        break;
      }
      int pending = 0;
      socklen_t pending_length = sizeof pending;
      const bool read_ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &pending_length) == 0;
      if (!read_ok || pending != 0) {
        const int number = read_ok ? pending : errno;
        s.end("connect_error", number, capture_network_path(fd, remote, remote_length));
        close_fd(fd);
        last_error = format_direct_print_socket_error("Cannot connect Direct Print socket", number);
        break;
      }
      s.end("connected", s.diagnostics.terminal_socket_error_code, capture_network_path(fd, remote, remote_length));
      s.fd = fd;
      return true;
    }
  }
  if (s.diagnostics.terminal_stage.empty()) {
    s.diagnostics.terminal_stage = addresses.empty() ? "resolution_empty" : "no_compatible_address";
  }
  return fail(last_error);
}

bool DirectPrintSocket::send_all(const std::uint8_t* data, std::uint64_t size, std::uint32_t timeout_ms,
                                 std::string* error, const StopPredicate& stop_requested,
                                 std::uint32_t stop_poll_interval_ms, std::uint64_t* bytes_sent) {
  if (bytes_sent) *bytes_sent = 0;
  const auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  if (!connected() || (data == nullptr && size != 0) || timeout_ms == 0 ||
      (stop_requested && stop_poll_interval_ms == 0)) {
    return fail("Direct Print send requires a connected socket, data, and timeout.");
  }
  const int fd = state_->fd;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::uint64_t sent = 0;
  while (sent < size) {
    if (stop_now(stop_requested)) {
      return fail("Direct Print socket write was stopped by the operator's forced disconnect request.");
    }
    std::int64_t wait = remaining_ms(deadline);
    if (wait == 0) return fail("Direct Print socket write timed out.");
    if (stop_requested) wait = std::min<std::int64_t>(wait, stop_poll_interval_ms);
    const int ready = wait_socket(fd, false, true, wait);
    if (ready == 0) {
      if (stop_requested && remaining_ms(deadline) > 0) continue;
      return fail("Direct Print socket write timed out.");
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(format_direct_print_socket_error("Direct Print socket write wait failed", errno));
    }
    const auto chunk = static_cast<std::size_t>(std::min(size - sent, kMaxSingleTransfer));
    const ssize_t written = ::send(fd, data + sent, chunk, MSG_NOSIGNAL);
    if (written > 0) {
      sent += static_cast<std::uint64_t>(written);
      if (bytes_sent) *bytes_sent = sent;
    } else if (written == 0) {
      return fail("Direct Print socket closed during write.");
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return fail(format_direct_print_socket_error("Direct Print socket write failed", errno));
    }
  }
  return true;
}

SocketReadResult DirectPrintSocket::receive_some(std::uint64_t max_bytes, std::uint32_t timeout_ms) {
  SocketReadResult result;
  if (!connected() || timeout_ms == 0 || max_bytes == 0) {
    result.error = "Direct Print receive requires a connected socket, buffer, and timeout.";
    return result;
  }
  State& s = *state_;
  const int ready = wait_socket(s.fd, true, false, timeout_ms);
  if (ready == 0 || (ready < 0 && errno == EINTR)) {
    result.status = SocketReadStatus::no_data;
    return result;
  }
  if (ready < 0) {
    const int wait_errno = errno;
    s.end("read_wait_error", wait_errno, capture_network_path(s.fd, nullptr, 0));
    result.error = format_direct_print_socket_error("Direct Print socket read wait failed", wait_errno);
    return result;
  }
  // Sized by what the socket holds, so a generous `max_bytes` allocates
  // nothing it does not fill; at least one byte, to see a peer close.
  int available = 0;
  std::uint64_t want = std::min(max_bytes, kMaxSingleTransfer);
  if (::ioctl(s.fd, FIONREAD, &available) == 0) {
    want = std::min<std::uint64_t>(want, std::max(available, 1));
  }
  result.bytes.resize(static_cast<std::size_t>(want));
  const ssize_t count = ::recv(s.fd, result.bytes.data(), result.bytes.size(), 0);
  if (count > 0) {
    result.bytes.resize(static_cast<std::size_t>(count));
    result.status = SocketReadStatus::received;
    return result;
  }
  result.bytes.clear();
  if (count == 0) {
    s.end("read_closed", 0, capture_network_path(s.fd, nullptr, 0));
    result.status = SocketReadStatus::closed;
    return result;
  }
  const int read_errno = errno;
  if (read_errno == EAGAIN || read_errno == EWOULDBLOCK || read_errno == EINTR) {
    result.status = SocketReadStatus::no_data;
    return result;
  }
  s.end("read_error", read_errno, capture_network_path(s.fd, nullptr, 0));
  result.error = format_direct_print_socket_error("Direct Print socket read failed", read_errno);
  return result;
}

void DirectPrintSocket::observe_protocol_timeout(DirectPrintTimeoutStage stage) {
  if (!connected() || state_->diagnostics.terminal_stage != "connected") return;
  state_->end(stage == DirectPrintTimeoutStage::outer_acceptance ? "outer_acceptance_timeout"
                                                                  : "protocol_watchdog_timeout",
              0, capture_network_path(state_->fd, nullptr, 0));
}

}  // namespace dtf::direct_print
