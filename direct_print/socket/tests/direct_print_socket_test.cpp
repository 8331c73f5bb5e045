#include "direct_print/socket/direct_print_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/tcp_resolve_testing.h"

namespace dtf::direct_print {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A plain listening socket on 127.0.0.1. With a backlog of 0 and one
// connection already queued, further connects are never answered.
class Listener {
 public:
  explicit Listener(int backlog = 8) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd_, backlog), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    for (const int fd : accepted_) ::close(fd);
    for (const int fd : fillers_) ::close(fd);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  int accept_one() {
    const int fd = ::accept(fd_, nullptr, nullptr);
    accepted_.push_back(fd);
    return fd;
  }
  // Fills the accept queue so that the next connect hangs.
  void fill_queue() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fillers_.push_back(fd);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> accepted_;
  std::vector<int> fillers_;
};

DirectPrintEndpoint endpoint(std::uint16_t port, const std::string& host = "127.0.0.1") {
  return DirectPrintEndpoint{host, port, ""};
}

TEST(DirectPrintSocket, EndpointAndTimeoutMustBeExplicit) {
  DirectPrintSocket socket;
  std::string error;
  for (const auto& [ep, timeout] : {std::pair{endpoint(9100, ""), 1000u}, std::pair{endpoint(0), 1000u},
                                    std::pair{endpoint(9100), 0u}}) {
    EXPECT_FALSE(socket.connect(ep, timeout, &error));
    EXPECT_EQ(error, "Direct Print endpoint and connect timeout must be explicit.");
    EXPECT_EQ(socket.last_connect_diagnostics(), DirectPrintConnectDiagnostics{});
  }
  EXPECT_FALSE(socket.connect(endpoint(9100), 1000, &error, [] { return false; }, 0));
  EXPECT_EQ(error, "Direct Print connect stop polling requires a nonzero interval.");
}

TEST(DirectPrintSocket, AForcedDisconnectBeforeConnectingResolvesNothing) {
  int lookups = 0;
  platform::ScopedTcpNameLookup lookup([&](const std::string&) {
    ++lookups;
    return platform::TcpNameLookupResult{0, {platform::tcp_address_for_testing("127.0.0.1")}};
  });
  DirectPrintSocket socket;
  std::string error;
  EXPECT_FALSE(socket.connect(endpoint(9100, "board.local"), 1000, &error, [] { return true; }, 10));
  EXPECT_EQ(error, "Direct Print connection was stopped by the operator's forced disconnect request.");
  EXPECT_EQ(lookups, 0);
}

TEST(DirectPrintSocket, TriesEveryResolvedAddressInTurn) {
  Listener listener;
  // 127.0.0.2 is local but nothing listens there: refused at once.
  platform::ScopedTcpNameLookup lookup([](const std::string&) {
    return platform::TcpNameLookupResult{
        0, {platform::tcp_address_for_testing("127.0.0.2"), platform::tcp_address_for_testing("127.0.0.1")}};
  });
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port(), "board.local"), 2000, &error)) << error;
  const DirectPrintConnectDiagnostics& d = socket.last_connect_diagnostics();
  EXPECT_EQ(d.resolved_address_count, 2u);
  EXPECT_EQ(d.attempted_address_count, 2u);
  EXPECT_EQ(d.terminal_stage, "connected");
  EXPECT_EQ(d.terminal_socket_error_code, ECONNREFUSED);  // the first attempt's, kept
  EXPECT_TRUE(socket.connected());
}

TEST(DirectPrintSocket, WhenEveryAddressRefusesTheLastErrorIsReported) {
  Listener listener;
  platform::ScopedTcpNameLookup lookup([](const std::string&) {
    return platform::TcpNameLookupResult{
        0, {platform::tcp_address_for_testing("127.0.0.2"), platform::tcp_address_for_testing("127.0.0.3")}};
  });
  DirectPrintSocket socket;
  std::string error;
  EXPECT_FALSE(socket.connect(endpoint(listener.port(), "board.local"), 2000, &error));
  EXPECT_EQ(error, format_direct_print_socket_error("Cannot connect Direct Print socket", ECONNREFUSED));
  EXPECT_EQ(error, std::string("Cannot connect Direct Print socket: ") + std::strerror(ECONNREFUSED));
  const DirectPrintConnectDiagnostics& d = socket.last_connect_diagnostics();
  EXPECT_EQ(d.attempted_address_count, 2u);
  EXPECT_EQ(d.terminal_stage, "connect_error");
  EXPECT_EQ(d.terminal_socket_error_code, ECONNREFUSED);
  EXPECT_FALSE(socket.connected());
}

TEST(DirectPrintSocket, AnAddressThatNeverAnswersTimesOut) {
  Listener listener(0);
  listener.fill_queue();
  DirectPrintSocket socket;
  std::string error;
  const auto start = Clock::now();
  EXPECT_FALSE(socket.connect(endpoint(listener.port()), 300, &error));
  EXPECT_GE(Clock::now() - start, 290ms);
  EXPECT_EQ(error, "Direct Print connection timed out.");
  const DirectPrintConnectDiagnostics& d = socket.last_connect_diagnostics();
  EXPECT_EQ(d.terminal_stage, "timeout");
  EXPECT_EQ(d.terminal_socket_error_code, 0);
  EXPECT_EQ(d.attempted_address_count, 1u);
  EXPECT_EQ(d.before_wait.interface_type, "loopback");
}

TEST(DirectPrintSocket, AForcedDisconnectEndsAConnectWaitWithinItsPollInterval) {
  Listener listener(0);
  listener.fill_queue();
  DirectPrintSocket socket;
  std::string error;
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    std::this_thread::sleep_for(100ms);
    stop = true;
  });
  const auto start = Clock::now();
  EXPECT_FALSE(socket.connect(endpoint(listener.port()), 10000, &error, [&] { return stop.load(); }, 20));
  gui.join();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(error, "Direct Print connection was stopped by the operator's forced disconnect request.");
  EXPECT_FALSE(socket.connected());
}

TEST(DirectPrintSocket, ABindAddressMustMatchTheRemoteFamily) {
  DirectPrintSocket socket;
  std::string error;
  EXPECT_FALSE(socket.connect(DirectPrintEndpoint{"::1", 9100, "127.0.0.1"}, 1000, &error));
  EXPECT_EQ(error, "Direct Print local bind address is not a numeric IPv6 address: 127.0.0.1");
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "socket_prepare");
  EXPECT_FALSE(socket.connect(DirectPrintEndpoint{"127.0.0.1", 9100, "::1"}, 1000, &error));
  EXPECT_EQ(error, "Direct Print local bind address is not a numeric IPv4 address: ::1");

  Listener listener;
  ASSERT_TRUE(socket.connect(DirectPrintEndpoint{"127.0.0.1", listener.port(), "127.0.0.1"}, 1000, &error)) << error;
}

TEST(DirectPrintSocket, ResolutionFailuresAreNamed) {
  platform::ScopedTcpNameLookup lookup([](const std::string&) { return platform::TcpNameLookupResult{-2, {}}; });
  DirectPrintSocket socket;
  std::string error;
  EXPECT_FALSE(socket.connect(endpoint(9100, "printer.invalid"), 1000, &error));
  EXPECT_EQ(error,
            "Direct Print endpoint resolution failed: TCP output: cannot resolve endpoint printer.invalid:9100 (DNS "
            "error -2)");
  // Nothing was tried: no stage, empty snapshots.
  EXPECT_EQ(socket.last_connect_diagnostics(), DirectPrintConnectDiagnostics{});
}

TEST(DirectPrintSocket, SendsReadsAndSeesThePeerClose) {
  Listener listener;
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port()), 1000, &error)) << error;
  const int peer = listener.accept_one();

  std::uint64_t sent = 99;
  EXPECT_TRUE(socket.send_all(nullptr, 0, 1000, &error, {}, 0, &sent));
  EXPECT_EQ(sent, 0u);
  const std::vector<std::uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_TRUE(socket.send_all(hello.data(), hello.size(), 1000, &error, {}, 0, &sent)) << error;
  EXPECT_EQ(sent, 5u);
  char got[5] = {};
  ASSERT_EQ(::recv(peer, got, 5, MSG_WAITALL), 5);
  EXPECT_EQ(std::string(got, 5), "hello");

  const auto quiet_start = Clock::now();
  EXPECT_EQ(socket.receive_some(100, 50).status, SocketReadStatus::no_data);
  EXPECT_GE(Clock::now() - quiet_start, 45ms);

  ASSERT_EQ(::send(peer, "board", 5, 0), 5);
  SocketReadResult read = socket.receive_some(3, 1000);
  EXPECT_EQ(read.status, SocketReadStatus::received);
  EXPECT_EQ(read.bytes, (std::vector<std::uint8_t>{'b', 'o', 'a'}));
  read = socket.receive_some(100, 1000);
  EXPECT_EQ(read.bytes, (std::vector<std::uint8_t>{'r', 'd'}));

  socket.observe_protocol_timeout(DirectPrintTimeoutStage::outer_acceptance);
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "outer_acceptance_timeout");
  socket.observe_protocol_timeout(DirectPrintTimeoutStage::protocol_watchdog);
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "outer_acceptance_timeout");

  ::shutdown(peer, SHUT_RDWR);
  read = socket.receive_some(100, 1000);
  EXPECT_EQ(read.status, SocketReadStatus::closed);
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "read_closed");
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_socket_error_code, 0);
  EXPECT_EQ(read.error, "");

  socket.close();
  socket.close();
  EXPECT_FALSE(socket.connected());
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "read_closed");  // kept after close
  EXPECT_FALSE(socket.send_all(hello.data(), hello.size(), 1000, &error, {}, 0, &sent));
  EXPECT_EQ(error, "Direct Print send requires a connected socket, data, and timeout.");
  EXPECT_EQ(sent, 0u);
  read = socket.receive_some(100, 1000);
  EXPECT_EQ(read.status, SocketReadStatus::failed);
  EXPECT_EQ(read.error, "Direct Print receive requires a connected socket, buffer, and timeout.");
}

TEST(DirectPrintSocket, AProtocolTimeoutIsRecordedOnlyOnALiveConnection) {
  Listener listener;
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port()), 1000, &error)) << error;
  socket.observe_protocol_timeout(DirectPrintTimeoutStage::protocol_watchdog);
  EXPECT_EQ(socket.last_connect_diagnostics().terminal_stage, "protocol_watchdog_timeout");
  EXPECT_EQ(socket.last_connect_diagnostics().terminal.interface_type, "loopback");
}

TEST(DirectPrintSocket, WritesToAVanishedPeerFailWithoutASignal) {
  Listener listener;
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port()), 1000, &error)) << error;
  ::close(listener.accept_one());
  std::this_thread::sleep_for(20ms);
  const std::vector<std::uint8_t> data(1 << 20, 0x42);
  bool failed = false;
  // The first write may still be taken; a later one meets the reset. A
  // SIGPIPE would end the test program here.
  for (int i = 0; i < 20 && !failed; ++i) failed = !socket.send_all(data.data(), data.size(), 1000, &error);
  EXPECT_TRUE(failed);
  EXPECT_EQ(error.rfind("Direct Print socket write failed: ", 0), 0u) << error;
}

TEST(DirectPrintSocket, AWriteThatCannotDrainTimesOutOrStops) {
  Listener listener;
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port()), 1000, &error)) << error;
  listener.accept_one();  // never reads
  const std::vector<std::uint8_t> data(64 << 20, 0x17);
  std::uint64_t sent = 0;
  EXPECT_FALSE(socket.send_all(data.data(), data.size(), 200, &error, {}, 0, &sent));
  EXPECT_EQ(error, "Direct Print socket write timed out.");
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, data.size());

  std::atomic<bool> stop{false};
  std::thread gui([&] {
    std::this_thread::sleep_for(50ms);
    stop = true;
  });
  EXPECT_FALSE(socket.send_all(data.data(), data.size(), 10000, &error, [&] { return stop.load(); }, 10, &sent));
  gui.join();
  EXPECT_EQ(error, "Direct Print socket write was stopped by the operator's forced disconnect request.");
}

TEST(DirectPrintSocket, AMovedSocketCarriesItsConnection) {
  Listener listener;
  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(endpoint(listener.port()), 1000, &error)) << error;
  DirectPrintSocket moved(std::move(socket));
  EXPECT_TRUE(moved.connected());
  EXPECT_FALSE(socket.connected());  // NOLINT(bugprone-use-after-move): a moved-from socket is inert
  socket.close();
  EXPECT_EQ(socket.last_connect_diagnostics(), DirectPrintConnectDiagnostics{});
  EXPECT_EQ(socket.receive_some(10, 10).status, SocketReadStatus::failed);
  DirectPrintSocket other;
  other = std::move(moved);
  EXPECT_TRUE(other.connected());
}

}  // namespace
}  // namespace dtf::direct_print
