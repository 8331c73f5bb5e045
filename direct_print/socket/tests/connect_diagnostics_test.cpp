#include "direct_print/socket/connect_diagnostics.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "direct_print/socket/direct_print_socket.h"
#include "direct_print/socket/network_path_internal.h"

namespace dtf::direct_print {
namespace {

using Details = std::vector<std::pair<std::string, std::string>>;

TEST(ConnectDiagnostics, AnEmptyRecordReadsAsNothingCaptured) {
  const Details details = build_direct_print_connect_diagnostics_details(DirectPrintConnectDiagnostics{});
  Details expected = {{"network_resolved_address_count", "0"},
                      {"network_attempted_address_count", "0"},
                      {"network_terminal_stage", ""},
                      {"network_terminal_socket_error_code", "0"}};
  for (const char* name : {"before_wait", "terminal"}) {
    const std::string p = std::string("network_") + name + "_";
    const Details snapshot = {{p + "route_source_selected", "false"}, {p + "address_family", ""},
                              {p + "interface_found", "false"},       {p + "interface_index", "0"},
                              {p + "interface_type", ""},             {p + "operational_status", ""},
                              {p + "up", "unavailable"},              {p + "running", "unavailable"},
                              {p + "mtu", "0"},                       {p + "receive_link_bps", "0"},
                              {p + "transmit_link_bps", "0"}};
    expected.insert(expected.end(), snapshot.begin(), snapshot.end());
  }
  EXPECT_EQ(details, expected);
  EXPECT_EQ(details.size(), 26u);
}

TEST(ConnectDiagnostics, RecordsWriteTheirValues) {
  DirectPrintConnectDiagnostics d;
  d.resolved_address_count = 3;
  d.attempted_address_count = 2;
  d.terminal_stage = "connect_error";
  d.terminal_socket_error_code = -5;
  d.terminal.up_available = true;
  d.terminal.up = true;
  d.terminal.running_available = true;
  d.terminal.running = false;
  d.terminal.operational_status = "up_no_carrier";
  d.terminal.mtu = 1500;
  const Details details = build_direct_print_connect_diagnostics_details(d);
  const auto value = [&](const std::string& key) {
    for (const auto& [k, v] : details) {
      if (k == key) return v;
    }
    return std::string("<missing>");
  };
  EXPECT_EQ(value("network_resolved_address_count"), "3");
  EXPECT_EQ(value("network_terminal_socket_error_code"), "-5");
  EXPECT_EQ(value("network_terminal_up"), "true");
  EXPECT_EQ(value("network_terminal_running"), "false");
  EXPECT_EQ(value("network_terminal_operational_status"), "up_no_carrier");
  EXPECT_EQ(value("network_terminal_mtu"), "1500");
  EXPECT_EQ(value("network_before_wait_up"), "unavailable");
  EXPECT_EQ(details.back().first, "network_terminal_transmit_link_bps");
}

TEST(ConnectDiagnostics, ALoopbackConnectionShowsTheLoopbackInterface) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  DirectPrintSocket socket;
  std::string error;
  ASSERT_TRUE(socket.connect(DirectPrintEndpoint{"127.0.0.1", ntohs(address.sin_port), ""}, 1000, &error)) << error;
  for (const DirectPrintNetworkPathSnapshot& s :
       {socket.last_connect_diagnostics().before_wait, socket.last_connect_diagnostics().terminal}) {
    EXPECT_TRUE(s.route_source_selected);
    EXPECT_EQ(s.address_family, "ipv4");
    EXPECT_TRUE(s.interface_found);
    EXPECT_GT(s.interface_index, 0u);
    EXPECT_EQ(s.interface_type, "loopback");
    EXPECT_EQ(s.operational_status, "up");
    EXPECT_TRUE(s.up_available && s.up);
    EXPECT_TRUE(s.running_available && s.running);
    EXPECT_GT(s.mtu, 0u);
    EXPECT_EQ(s.receive_link_bps, 0u);
  }
  ::close(listener);
}

TEST(ConnectDiagnostics, AnUnboundSocketReportsTheRouteSourceToTheRemote) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(9);
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const DirectPrintNetworkPathSnapshot s =
      capture_network_path(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  EXPECT_TRUE(s.route_source_selected);
  EXPECT_EQ(s.interface_type, "loopback");
  // Without a remote address an unbound socket has nothing to report.
  const DirectPrintNetworkPathSnapshot none = capture_network_path(fd, nullptr, 0);
  EXPECT_EQ(none.address_family, "ipv4");
  EXPECT_FALSE(none.route_source_selected);
  ::close(fd);
  EXPECT_EQ(capture_network_path(-1, nullptr, 0), DirectPrintNetworkPathSnapshot{});
}

}  // namespace
}  // namespace dtf::direct_print
