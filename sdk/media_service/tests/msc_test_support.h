#pragma once

// Test support of the media-service tests: a simulated management service on
// loopback with the library pointed at it (discovery and notification ports,
// lock folder), free ports, and the two-call text rule of the C interface.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/media_service/msc_api.h"
#include "sdk/media_service/tests/sim/mediadesk_sim.h"

namespace msc_test {

// A port that nothing on loopback uses at the moment (the system's choice
// for a socket bound to port 0).
inline uint16_t free_port(int type = SOCK_DGRAM) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t size = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline msc_sim::SimPrinter sample_printer(const std::string& serial) {
  return {"Queue " + serial, "192.0.2.10", serial, "TAVIK TK-F210 Series Comm Driver", "1.00"};
}

// A simulated service with one printer, and the library's settings pointing
// at it for the test's lifetime. Every handle the test opens through open()
// is closed at the end.
class SimulatedService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    notification_port = free_port();
    discovery_env = std::make_unique<sdk_test::ScopedEnv>("ZUVRA_MSC_DISCOVERY_PORT",
                                                          std::to_string(sim.discovery_port()).c_str());
    notification_env = std::make_unique<sdk_test::ScopedEnv>("ZUVRA_MSC_NOTIFICATION_PORT",
                                                             std::to_string(notification_port).c_str());
    lock_env = std::make_unique<sdk_test::ScopedEnv>("ZUVRA_MSC_LOCK_FOLDER", (temp / "locks").c_str());
    serial = "SN" + std::to_string(::getpid()) + "x" + std::to_string(++s_counter);
    sim.AddPrinter(sample_printer(serial), msc_sim::SampleCatalog(serial));
  }
  void TearDown() override {
    for (const int handle : handles) MSC_Close(handle);
    sim.Stop();
  }

  int open(const std::string& key, int type = MSC_OPEN_BY_SERIAL) {
    const int handle = MSC_Open(key.c_str(), type);
    if (handle > 0) handles.push_back(handle);
    return handle;
  }

  // The number of HTTP requests whose path starts with the prefix.
  size_t requests_to(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& r : sim.Requests()) n += r.path.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }

  bool notify(const std::string& payload, const std::string& from = "127.0.0.1") {
    return msc_sim::MediadeskSim::SendDatagram(payload, notification_port, "127.0.0.1", from);
  }

  msc_sim::MediadeskSim sim;
  sdk_test::TempDir temp;
  uint16_t notification_port = 0;
  std::string serial;
  std::vector<int> handles;
  std::unique_ptr<sdk_test::ScopedEnv> discovery_env;
  std::unique_ptr<sdk_test::ScopedEnv> notification_env;
  std::unique_ptr<sdk_test::ScopedEnv> lock_env;
  static inline int s_counter = 0;
};

// The two calls of the caller-buffer rule: (result, text).
inline std::pair<int, std::string> read_text(const std::function<int(int*, char*)>& call) {
  int size = 0;
  int rc = call(&size, nullptr);
  if (rc != -8) return {rc, {}};
  std::vector<char> buffer(static_cast<size_t>(size), 'z');
  rc = call(&size, buffer.data());
  if (rc != 0) return {rc, {}};
  return {0, std::string(buffer.data())};
}

}  // namespace msc_test
