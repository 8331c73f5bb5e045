#include "platform/net/tcp_resolve.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/net/tcp_resolve_testing.h"

namespace dtf::platform {
namespace {

std::string text_of(const TcpResolvedAddress& address) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (address.family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address.address).sin_addr, buffer, sizeof buffer);
  } else {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address.address).sin6_addr, buffer, sizeof buffer);
  }
  return buffer;
}

std::uint16_t port_of(const TcpResolvedAddress& address) {
  return ntohs(address.family == AF_INET ? reinterpret_cast<const sockaddr_in&>(address.address).sin_port
                                         : reinterpret_cast<const sockaddr_in6&>(address.address).sin6_port);
}

std::string thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(TcpResolve, LiteralsNeedNoLookupAndNoWait) {
  int slices = 0;
  int lookups = 0;
  ScopedTcpNameLookup lookup([&](const std::string&) {
    ++lookups;
    return TcpNameLookupResult{};
  });
  const auto wait = [&] { return ++slices, std::int32_t{100}; };
  const auto v4 = resolve_tcp_hostname("192.168.127.10", 9100, wait);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].family, AF_INET);
  EXPECT_EQ(v4[0].address_length, 16u);
  EXPECT_EQ(v4[0].socket_type, SOCK_STREAM);
  EXPECT_EQ(v4[0].protocol, IPPROTO_TCP);
  EXPECT_EQ(text_of(v4[0]), "192.168.127.10");
  EXPECT_EQ(port_of(v4[0]), 9100);

  const auto v6 = resolve_tcp_hostname("fe80::1:2", 515, wait);
  ASSERT_EQ(v6.size(), 1u);
  EXPECT_EQ(v6[0].family, AF_INET6);
  EXPECT_EQ(v6[0].address_length, 28u);
  EXPECT_EQ(text_of(v6[0]), "fe80::1:2");
  EXPECT_EQ(port_of(v6[0]), 515);
  EXPECT_EQ(reinterpret_cast<const sockaddr_in6&>(v6[0].address).sin6_scope_id, 0u);
  EXPECT_EQ(slices, 0);
  EXPECT_EQ(lookups, 0);
}

TEST(TcpResolve, RefusesAnEmptyHostOrCallback) {
  EXPECT_THROW(resolve_tcp_hostname("", 1, [] { return 1; }), std::invalid_argument);
  EXPECT_EQ(thrown([] { resolve_tcp_hostname("", 1, [] { return 1; }); }), "TCP output: endpoint host is empty");
  EXPECT_EQ(thrown([] { resolve_tcp_hostname("board", 1, {}); }), "TCP output: DNS wait callback is empty");
}

TEST(TcpResolve, NamesKeepTheResolversOrderAndGetThePort) {
  ScopedTcpNameLookup lookup([](const std::string& host) {
    EXPECT_EQ(host, "board.local");
    return TcpNameLookupResult{0, {tcp_address_for_testing("10.0.0.7"), tcp_address_for_testing("fd00::7"),
                                   tcp_address_for_testing("10.0.0.7")}};
  });
  const auto addresses = resolve_tcp_hostname("board.local", 9100, [] { return 50; });
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(text_of(addresses[0]), "10.0.0.7");
  EXPECT_EQ(text_of(addresses[1]), "fd00::7");
  EXPECT_EQ(text_of(addresses[2]), "10.0.0.7");
  for (const auto& address : addresses) EXPECT_EQ(port_of(address), 9100);
}

TEST(TcpResolve, WaitsInTheSlicesTheCallerGives) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ScopedTcpNameLookup lookup([released](const std::string&) {
    released.wait();
    return TcpNameLookupResult{0, {tcp_address_for_testing("10.1.2.3")}};
  });
  std::atomic<int> slices{0};
  const auto addresses = resolve_tcp_hostname("slow.board", 80, [&] {
    if (++slices == 3) release.set_value();
    return 20;
  });
  EXPECT_GE(slices.load(), 3);
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(text_of(addresses[0]), "10.1.2.3");
}

TEST(TcpResolve, TheCallerEndsALookupByItsSliceOrByThrowing) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ScopedTcpNameLookup lookup([released](const std::string&) {
    released.wait();
    return TcpNameLookupResult{0, {tcp_address_for_testing("10.1.2.3")}};
  });
  EXPECT_EQ(thrown([] { resolve_tcp_hostname("hang.board", 80, [] { return 0; }); }),
            "TCP output: invalid DNS wait slice");
  int slices = 0;
  EXPECT_EQ(thrown([&] {
              resolve_tcp_hostname("hang.board", 80, [&]() -> std::int32_t {
                if (++slices > 2) throw std::runtime_error("operator stopped");
                return 5;
              });
            }),
            "operator stopped");
  // The abandoned lookups finish on their own threads.
  release.set_value();
}

TEST(TcpResolve, ResolverErrorsNameHostPortAndCode) {
  ScopedTcpNameLookup failing([](const std::string&) { return TcpNameLookupResult{-2, {}}; });
  EXPECT_EQ(thrown([] { resolve_tcp_hostname("printer.invalid", 9100, [] { return 100; }); }),
            "TCP output: cannot resolve endpoint printer.invalid:9100 (DNS error -2)");
}

TEST(TcpResolve, AnAnswerWithoutAddressesFails) {
  ScopedTcpNameLookup empty([](const std::string&) { return TcpNameLookupResult{}; });
  EXPECT_EQ(thrown([] { resolve_tcp_hostname("nothing.board", 9100, [] { return 100; }); }),
            "TCP output: endpoint resolution returned no addresses");
}

TEST(TcpResolve, TheSystemResolverFindsLocalhost) {
  const auto addresses = resolve_tcp_hostname("localhost", 4321, [] { return 1000; });
  ASSERT_FALSE(addresses.empty());
  for (const auto& address : addresses) {
    EXPECT_TRUE(text_of(address) == "127.0.0.1" || text_of(address) == "::1") << text_of(address);
    EXPECT_EQ(port_of(address), 4321);
    EXPECT_EQ(address.socket_type, SOCK_STREAM);
  }
}

}  // namespace
}  // namespace dtf::platform
