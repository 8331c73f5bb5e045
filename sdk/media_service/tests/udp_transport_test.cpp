// The UDP transport: one request and its replies, and the notification
// listener with its bounded queue.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/media_service/tests/msc_test_support.h"
#include "sdk/media_service/udp_receiver.h"
#include "sdk/media_service/udp_sender.h"

namespace {

using namespace msc;

struct Call {
  std::string from;
  std::vector<char> buffer;
  size_t count;
  std::string error;
  bool has_error;
};

// A UDP peer on loopback that answers each request with fixed replies.
class Echo {
 public:
  explicit Echo(std::vector<std::string> replies) : m_replies(std::move(replies)) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t size = sizeof(a);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      char buffer[4096];
      sockaddr_in from{};
      socklen_t size = sizeof(from);
      const ssize_t n = ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n < 0) return;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.assign(buffer, static_cast<size_t>(n));
      }
      for (const std::string& r : m_replies) {
        ::sendto(m_fd, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      }
    });
  }
  ~Echo() {
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
  }
  uint16_t port = 0;
  std::string received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
  }

 private:
  std::mutex m_mutex;
  std::string m_received;
  std::vector<std::string> m_replies;
  int m_fd = -1;
  std::thread m_thread;
};

std::vector<Call> exchange(const std::string& to, uint16_t port, unsigned timeout_ms, bool keep_listening,
                           const std::string& message = "ping") {
  std::vector<Call> calls;
  UDPSender sender;
  sender.send(message, to, port, timeout_ms,
              [&](const std::string& from, const std::vector<char>& buffer, size_t count, const char* error) {
                calls.push_back({from, buffer, count, error != nullptr ? error : "", error != nullptr});
                return keep_listening;
              });
  return calls;
}

TEST(UdpSender, UnicastWithoutAnswerReportsTheTimeOutOnce) {
  const uint16_t silent = msc_test::free_port();
  const std::vector<Call> calls = exchange("127.0.0.1", silent, 100, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].from, "0.0.0.0");
  EXPECT_EQ(calls[0].count, 0u);
  EXPECT_TRUE(calls[0].has_error);
  EXPECT_EQ(calls[0].error, std::strerror(ECANCELED));
  EXPECT_EQ(calls[0].buffer.size(), 1024u);
  EXPECT_EQ(calls[0].buffer[0], '\0');
}

TEST(UdpSender, UnicastTakesTheFirstReplyWhateverTheHandlerAnswers) {
  Echo echo({"hello", "second"});
  const std::vector<Call> calls = exchange("127.0.0.1", echo.port, 1000, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(echo.received(), "ping");
  EXPECT_EQ(calls[0].from, "127.0.0.1");
  EXPECT_EQ(calls[0].count, 5u);
  EXPECT_FALSE(calls[0].has_error);
  EXPECT_EQ(std::string(calls[0].buffer.data()), "hello");
  EXPECT_EQ(calls[0].buffer[5], '\0');
}

TEST(UdpSender, LongRepliesAreCutTo1024Bytes) {
  Echo echo({std::string(3000, 'r')});
  const std::vector<Call> calls = exchange("127.0.0.1", echo.port, 1000, false);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].count, 1024u);
  EXPECT_EQ(calls[0].buffer[1023], '\0');
  EXPECT_EQ(calls[0].buffer[1022], 'r');
}

TEST(UdpSender, ZeroTimeOutAndEmptyHandler) {
  const std::vector<Call> calls = exchange("127.0.0.1", msc_test::free_port(), 0, true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].count, 0u);
  UDPSender sender;
  sender.send("x", "127.0.0.1", 9, 100, UDPSender::ReplyHandler());  // returns at once, sends nothing
  EXPECT_THROW(sender.send("x", "not an address", 9, 100, [](auto&&...) { return false; }), std::invalid_argument);
}

TEST(UdpSender, FirstReplyStreamForm) {
  Echo echo({"reply"});
  UDPSender sender;
  std::ostringstream out;
  std::string from;
  EXPECT_EQ(sender.send("ping", out, "127.0.0.1", echo.port, 1000, from), 5u);
  EXPECT_EQ(out.str(), "reply");
  EXPECT_EQ(from, "127.0.0.1");
}

// A broadcast reaches local listeners only where an interface carries it.
TEST(UdpSender, GroupDestinationCollectsUntilTheDeadline) {
  const int a = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(a, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  const uint16_t port = msc_test::free_port();
  any.sin_port = htons(port);
  ASSERT_EQ(::bind(a, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  std::atomic<int> answered{0};
  std::thread answer([&] {
    char buffer[64];
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    timeval tv{1, 0};
    ::setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (::recvfrom(a, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &size) > 0) {
      ::sendto(a, "one", 3, 0, reinterpret_cast<sockaddr*>(&from), size);
      ::sendto(a, "two", 3, 0, reinterpret_cast<sockaddr*>(&from), size);
      answered = 1;
    }
  });
  const std::vector<Call> calls = exchange("255.255.255.255", port, 500, true);
  answer.join();
  ::close(a);
  if (answered == 0) GTEST_SKIP() << "no interface delivers broadcasts locally";
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].count, 3u);
  EXPECT_EQ(calls[1].count, 3u);
  EXPECT_EQ(calls[2].count, 0u);
  EXPECT_EQ(calls[2].from, "0.0.0.0");
}

// ---- listener

TEST(UdpListener, QueueIsBoundedAndKeepsOrder) {
  UDPRecvHandler handler(msc_test::free_port());
  for (size_t i = 0; i < UDPRecvHandler::kQueueLimit + 100; ++i) {
    const std::string text = std::to_string(i);
    handler.Push(UdpEndpoint{0x7F000001, 1}, text.data(), text.size());
  }
  EXPECT_EQ(handler.DroppedCount(), 100u);
  for (size_t i = 0; i < UDPRecvHandler::kQueueLimit; ++i) {
    const auto item = handler.Pop(false);
    ASSERT_TRUE(item.second);
    EXPECT_EQ(std::string(item.second->data()), std::to_string(i));
    EXPECT_EQ(item.second->back(), '\0');
  }
  EXPECT_FALSE(handler.Pop(false).second);
  handler.Stop();
  EXPECT_FALSE(handler.Pop(true).second);  // a stopped queue never blocks
}

class UdpListenerPort : public ::testing::Test {
 protected:
  uint16_t port = msc_test::free_port();
  sdk_test::ScopedEnv env{"ZUVRA_MSC_NOTIFICATION_PORT", std::to_string(port).c_str()};
};

TEST_F(UdpListenerPort, DeliversDatagramsInOrderWithATerminator) {
  UDPReceiver receiver;
  std::mutex mutex;
  std::vector<std::vector<char>> got;
  receiver.SetRecvCallback([&](const UdpEndpoint& from, const std::vector<char>& bytes) {
    EXPECT_EQ(from.AddressText(), "127.0.0.1");
    std::lock_guard<std::mutex> lock(mutex);
    got.push_back(bytes);
  });
  ASSERT_EQ(receiver.Begin(), 0);
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("", port));  // never delivered
  for (const char* text : {"abc", "d", "efg"}) ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram(text, port));
  ASSERT_TRUE(msc_test::wait_until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return got.size() >= 3;
  }));
  EXPECT_EQ(receiver.End(), 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], (std::vector<char>{'a', 'b', 'c', '\0'}));
  EXPECT_EQ(got[1], (std::vector<char>{'d', '\0'}));
  EXPECT_EQ(got[2].size(), 4u);
}

TEST_F(UdpListenerPort, CountsItsUsersAndStartsAgain) {
  UDPReceiver receiver;
  std::atomic<int> delivered{0};
  receiver.SetRecvCallback([&](const UdpEndpoint&, const std::vector<char>&) { ++delivered; });
  ASSERT_EQ(receiver.Begin(), 0);
  ASSERT_EQ(receiver.Begin(), 0);
  receiver.End();
  EXPECT_EQ(receiver.UseCount(), 1);
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("x", port));
  ASSERT_TRUE(msc_test::wait_until([&] { return delivered == 1; }));
  receiver.End();
  EXPECT_EQ(receiver.UseCount(), 0);
  ASSERT_EQ(receiver.Begin(), 0);  // a new listening period on the same port
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("y", port));
  ASSERT_TRUE(msc_test::wait_until([&] { return delivered == 2; }));
  receiver.End();
  receiver.End();  // an End without a user changes nothing
  EXPECT_EQ(receiver.UseCount(), 0);
}

TEST_F(UdpListenerPort, ABusyCallbackDelaysButLosesNothingWithinTheBound) {
  UDPReceiver receiver;
  std::atomic<bool> release{false};
  std::mutex mutex;
  std::vector<std::string> got;
  receiver.SetRecvCallback([&](const UdpEndpoint&, const std::vector<char>& bytes) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard<std::mutex> lock(mutex);
    got.emplace_back(bytes.data());
  });
  ASSERT_EQ(receiver.Begin(), 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram(std::to_string(i), port));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release = true;
  ASSERT_TRUE(msc_test::wait_until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return got.size() == 20;
  }));
  receiver.End();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], std::to_string(i));
}

TEST_F(UdpListenerPort, ACallbackThatThrowsDoesNotStopTheListener) {
  UDPReceiver receiver;
  std::atomic<int> calls{0};
  receiver.SetRecvCallback([&](const UdpEndpoint&, const std::vector<char>&) {
    ++calls;
    throw std::runtime_error("callback failed");
  });
  ASSERT_EQ(receiver.Begin(), 0);
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("a", port));
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("b", port));
  EXPECT_TRUE(msc_test::wait_until([&] { return calls == 2; }));
  receiver.End();
}

TEST_F(UdpListenerPort, EndOnTheCallbackThreadItselfDoesNotDeadlock) {
  UDPReceiver receiver;
  std::atomic<bool> ended{false};
  receiver.SetRecvCallback([&](const UdpEndpoint&, const std::vector<char>&) {
    receiver.End();
    ended = true;
  });
  ASSERT_EQ(receiver.Begin(), 0);
  ASSERT_TRUE(msc_sim::MediadeskSim::SendDatagram("stop", port));
  ASSERT_TRUE(msc_test::wait_until([&] { return ended.load(); }));
  EXPECT_EQ(receiver.UseCount(), 0);
  // The next period joins the thread that ended the previous one.
  ASSERT_EQ(receiver.Begin(), 0);
  receiver.End();
}

}  // namespace
