// The printer manager and server discovery against the simulated service:
// handles, open types, discovery requests and replies, MDX files opened as
// printers, model-only printers, server-level calls, and the locking that
// keeps lookups, notifications and closes independent of slow opens.

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/media_service/printer_lock.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/server_discovery.h"
#include "sdk/media_service/tests/msc_test_support.h"
#include "sdk/media_service/udp_sender.h"

namespace {

using msc_sim::Fault;
using msc_test::read_text;

class MscManager : public msc_test::SimulatedService {};

TEST_F(MscManager, OneHandlePerPrinterAcrossCloseAndReopen) {
  const int handle = open(serial);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(open(serial), handle);
  EXPECT_EQ(MSC_Close(handle), 0);
  const auto closed = read_text([&](int* size, char* buf) { return MSC_GetMPSList(handle, 5, size, buf, "en"); });
  EXPECT_EQ(closed.first, -5);
  int size = 99;
  char buf[4] = "abc";
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, buf, "en"), -5);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(MSC_StartMonitoring(handle), -5);
  EXPECT_EQ(MSC_Close(handle), 0);  // closed twice: still 0
  EXPECT_EQ(open(serial), handle);
  EXPECT_EQ(read_text([&](int* s, char* b) { return MSC_GetMPSList(handle, 5, s, b, "en"); }).first, 0);
}

TEST_F(MscManager, OpenTypesMatchTheirMember) {
  const int by_serial = open(serial, MSC_OPEN_BY_SERIAL_LOCAL);
  ASSERT_GT(by_serial, 0);
  EXPECT_EQ(open("Queue " + serial, MSC_OPEN_BY_NAME), by_serial);
  const std::string other = serial + "b";
  sim.AddPrinter({"Second", "192.0.2.77", other, "TAVIK TK-F210 Series Comm Driver", "2"},
                 msc_sim::SampleCatalog(other));
  const int by_ip = open("192.0.2.77", MSC_OPEN_BY_IP);
  ASSERT_GT(by_ip, 0);
  EXPECT_NE(by_ip, by_serial);
  EXPECT_EQ(open(other, MSC_OPEN_BY_SERIAL), by_ip);
  EXPECT_EQ(open("no such serial", MSC_OPEN_BY_SERIAL_LOCAL), -7);
}

TEST_F(MscManager, BadOpenTypesNeedNoNetwork) {
  EXPECT_EQ(MSC_Open(serial.c_str(), 5), -2);
  EXPECT_EQ(MSC_Open(serial.c_str(), -1), -2);
  EXPECT_EQ(MSC_Open(nullptr, MSC_OPEN_BY_SERIAL), -2);
  EXPECT_TRUE(sim.DiscoveryRequests().empty());
  EXPECT_EQ(sim.RequestCount(), 0u);
}

TEST_F(MscManager, DiscoveryRequestsCarryTheKeyAsJson) {
  const std::string key = "x\",\"KMD\":\"0.0.1";
  EXPECT_EQ(open(key, MSC_OPEN_BY_SERIAL_LOCAL), -7);
  const auto requests = sim.DiscoveryRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].from, "127.0.0.1");
  const nlohmann::json request = nlohmann::json::parse(requests[0].text);
  EXPECT_EQ(request.at("KMD"), "2.46.0");
  EXPECT_EQ(request.at("PRN"), key);
  EXPECT_EQ(msc::getDiscoverRequest(), "{\"KMD\":\"2.46.0\"}");
  EXPECT_EQ(msc::getDiscoverRequest().size(), 16u);
}

struct ReplyCase {
  const char* name;
  std::string reply;  // "PORT" stands for the service's HTTP port
  bool found;
};

class MscDiscoveryReplies : public msc_test::SimulatedService, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(MscDiscoveryReplies, AcceptedOnlyWhenSoundAndSupported) {
  std::string reply = GetParam().reply;
  const size_t at = reply.find("PORT");
  if (at != std::string::npos) reply.replace(at, 4, std::to_string(sim.http_port()));
  sim.SetDiscoveryReply(reply);
  const auto start = std::chrono::steady_clock::now();
  msc::ServerInfo server;
  server.version = "kept";
  const bool found = msc::PseudoPrinterManager::findServer(msc::getDiscoverRequest(), server, true);
  EXPECT_EQ(found, GetParam().found);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  if (found) {
    EXPECT_EQ(server.ip, "127.0.0.1");
    EXPECT_EQ(server.port, sim.http_port());
  } else {
    EXPECT_EQ(server.ip, "");
  }
}

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Replies, MscDiscoveryReplies,
    ::testing::Values(ReplyCase{"Sound", "{\"KMD\":\"2.46.0\",\"Port\":PORT}", true},
                      ReplyCase{"NoVersionKeepsTheOldOne", "{\"Port\":PORT}", true},
                      ReplyCase{"OldestSupported", "{\"KMD\":\"1.1.0\",\"Port\":PORT}", true},
                      ReplyCase{"TooOld", "{\"KMD\":\"1.0.9\",\"Port\":PORT}", false},
                      ReplyCase{"UnreadableVersion", "{\"KMD\":\"1.x\",\"Port\":PORT}", false},
                      ReplyCase{"FractionalPort", "{\"KMD\":\"2.46.0\",\"Port\":8080.9}", false},
                      ReplyCase{"NegativePort", "{\"KMD\":\"2.46.0\",\"Port\":-1}", false},
                      ReplyCase{"PortZero", "{\"KMD\":\"2.46.0\",\"Port\":0}", false},
                      ReplyCase{"HugePort", "{\"KMD\":\"2.46.0\",\"Port\":4294975392}", false},
                      ReplyCase{"PortAsText", "{\"KMD\":\"2.46.0\",\"Port\":\"80\"}", false},
                      ReplyCase{"NotAnObject", "[1,2]", false},
                      ReplyCase{"NotJson", "KMD 2.46.0", false}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(MscManager, ThisMachineOnlyWaitsOnceAndSendsNoBroadcast) {
  sim.SetDiscoverySilent(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open(serial, MSC_OPEN_BY_SERIAL_LOCAL), -7);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(390));
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_EQ(sim.DiscoveryRequests().size(), 1u);
}

TEST(MscBroadcast, AddressesOfMasks) {
  struct Case {
    const char* address;
    const char* mask;
    const char* broadcast;
  } cases[] = {
      {"10.1.2.3", "", "10.255.255.255"},          {"172.16.5.9", "", "172.16.255.255"},
      {"192.168.7.20", "", "192.168.7.255"},       {"192.168.7.20", "255.255.252.0", "192.168.7.255"},
      {"10.1.2.3", "255.255.255.255", "10.1.2.3"}, {"10.1.2.3", "0.0.0.0", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    uint32_t address = 0;
    ASSERT_TRUE(msc::ParseIPv4(c.address, address));
    uint32_t broadcast = 0;
    bool stop = false;
    std::string error;
    ASSERT_TRUE(msc::BroadcastAddressOf(address, c.mask, broadcast, stop, error)) << c.address << " " << c.mask;
    EXPECT_EQ(msc::IPv4Text(broadcast), c.broadcast);
  }
  uint32_t broadcast = 0;
  bool stop = false;
  std::string error;
  EXPECT_FALSE(msc::BroadcastAddressOf(0x0A000001, "255.0.255.0", broadcast, stop, error));
  EXPECT_TRUE(stop);
  EXPECT_EQ(error, "non-contiguous netmask");
  EXPECT_FALSE(msc::BroadcastAddressOf(0x0A000001, "mask", broadcast, stop, error));
  EXPECT_FALSE(stop);
}

// ---- MDX files opened as printers

TEST_F(MscManager, MdxFilesOpenAsPrintersOfTheirParseId) {
  const auto file = temp / "media.mdx";
  sdk_test::write_text(file, "MDX content");
  const int first = MSC_OpenFile(file.c_str());
  ASSERT_GT(first, 0);
  handles.push_back(first);
  const int second = MSC_OpenFile(file.c_str());
  ASSERT_GT(second, first);
  handles.push_back(second);
  const auto upload = sim.Requests().at(0);
  EXPECT_EQ(upload.path, "/api/v1/server/parse");
  EXPECT_NE(upload.body.find("MDX content------------0123456789--\r\n"), std::string::npos);
  sim.ClearRequests();
  const auto name = read_text([&](int* size, char* buf) { return MSC_GetMPSList(first, 5, size, buf, "en"); });
  EXPECT_EQ(name.first, 0);
  EXPECT_EQ(sim.Requests().at(0).target, "/api/v1/server/parse/7?format=xml&type=media");
  // No serial: bank 0 leaves the bank out of a profile request.
  EXPECT_EQ(MSC_WriteIccProfileToFile(first, 0, 1, 0, (temp / "icc").c_str()), -11);
  EXPECT_EQ(sim.Requests().back().target, "/api/v1/server/parse/7?pmi=1&profile_type=0&type=icc");
  EXPECT_EQ(MSC_OpenFile((temp / "missing.mdx").c_str()), -4);
  EXPECT_EQ(MSC_OpenFile(nullptr), -4);
}

TEST_F(MscManager, OldServersGetTheCompatibleUpload) {
  sim.SetVersion(std::string("2.0.0"));
  const auto file = temp / "media.mdx";
  sdk_test::write_text(file, "MDX");
  const int handle = MSC_OpenFile(file.c_str());
  ASSERT_GT(handle, 0);
  handles.push_back(handle);
  EXPECT_NE(sim.Requests().at(0).body.find("MDX\r\n------------0123456789--\r\n"), std::string::npos);
}

class MscParseReplies : public msc_test::SimulatedService,
                        public ::testing::WithParamInterface<std::pair<const char*, std::string>> {};

// Only a reply that names a whole, non-negative parse id opens a printer: an
// error page answered with 200 is no parsed file.
TEST_P(MscParseReplies, RefusedWithoutANumericId) {
  sim.SetFault("/api/v1/server/parse", Fault{Fault::kStatus, 0, 0, 200, GetParam().second});
  const auto file = temp / "media.mdx";
  sdk_test::write_text(file, "MDX");
  EXPECT_EQ(MSC_OpenFile(file.c_str()), -12);
}

INSTANTIATE_TEST_SUITE_P(Replies, MscParseReplies,
                         ::testing::Values(std::pair<const char*, std::string>{"ErrorPage", "<html>error</html>"},
                                           std::pair<const char*, std::string>{"BadJson", "{\"id\": "},
                                           std::pair<const char*, std::string>{"Array", "[7]"},
                                           std::pair<const char*, std::string>{"NoId", "{\"other\": 7}"},
                                           std::pair<const char*, std::string>{"TextId", "{\"id\": \"7\"}"},
                                           std::pair<const char*, std::string>{"NegativeId", "{\"id\": -7}"},
                                           std::pair<const char*, std::string>{"FractionalId", "{\"id\": 7.5}"},
                                           std::pair<const char*, std::string>{"HugeId", "{\"id\": 1e30}"}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(MscManager, UploadRefusedByTheParseService) {
  sim.SetFault("/api/v1/server/parse", Fault{Fault::kStatus, 0, 0, 500, ""});
  const auto file = temp / "media.mdx";
  sdk_test::write_text(file, "MDX");
  EXPECT_EQ(MSC_OpenFile(file.c_str()), -12);
}

// ---- model-only printers (one test: the model's flag is system-wide)

TEST_F(MscManager, ModelOnlyPrinters) {
  const char* model = "TAVIK TK-F210 Series Comm Driver";
  ::sem_unlink("/_DeckAPI_TK-F210 Series");
  const int handle = open(model, MSC_OPEN_BY_MODEL);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(open("TK-F210 Series", MSC_OPEN_BY_MODEL), handle);
  EXPECT_EQ(MSC_Open("tk-f210 series", MSC_OPEN_BY_MODEL), -6);
  EXPECT_EQ(MSC_Open("Other Series", MSC_OPEN_BY_MODEL), -6);
  // A server printer of the same model is never taken for it.
  const int server_printer = open(serial);
  EXPECT_NE(server_printer, handle);
  EXPECT_TRUE(sim.DiscoveryRequests().size() == 1u);
  EXPECT_EQ(read_text([&](int* size, char* buf) { return MSC_GetMPSList(handle, 5, size, buf, "en"); }).first, -6);
  int size = 7;
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, nullptr, "en"), -6);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MSC_AddReceiver(handle, [](int, int, const char*, const void*) {}, nullptr), -6);
  EXPECT_EQ(MSC_Update(handle), -6);
  EXPECT_EQ(MSC_WriteAllIccProfilesToFile(handle, temp.str().c_str()), -6);

  EXPECT_EQ(MSC_StartMonitoring(handle), 0);
  EXPECT_TRUE(msc::PrinterModelLockChecker("TK-F210 Series").IsAllowedMonitoring());
  EXPECT_EQ(MSC_StartMonitoring(handle), -9);
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
  EXPECT_FALSE(msc::PrinterModelLockChecker("TK-F210 Series").IsAllowedMonitoring());
  // After a full cycle nothing is held: the flag can go up again.
  EXPECT_EQ(MSC_StartMonitoring(handle), 0);
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
  // Stop lowers a flag that someone else raised.
  msc::PrinterModelLock elsewhere("TK-F210 Series");
  ASSERT_EQ(elsewhere.AllowCommunication(), 0);
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
  EXPECT_FALSE(msc::PrinterModelLockChecker("TK-F210 Series").IsAllowedMonitoring());
  // Closing changes nothing; the model opens again under its handle.
  EXPECT_EQ(MSC_Close(handle), 0);
  EXPECT_EQ(open(model, MSC_OPEN_BY_MODEL), handle);
  ::sem_unlink("/_DeckAPI_TK-F210 Series");
}

// ---- server-level calls

TEST_F(MscManager, PrinterListOfThisMachinesServer) {
  const auto printers = read_text([](int* size, char* buf) { return MSC_GetPrinters(1, size, buf); });
  ASSERT_EQ(printers.first, 0);
  EXPECT_EQ(nlohmann::json::parse(printers.second).at("printers").at(0).at("serial"), serial);
  EXPECT_EQ(sim.Requests().back().target, "/api/v2/printers?type=1");
  sim.SetFault("/api/v2/printers", Fault{Fault::kStatus, 0, 0, 503, ""});
  EXPECT_EQ(read_text([](int* size, char* buf) { return MSC_GetPrinters(1, size, buf); }).first, -12);
}

TEST_F(MscManager, PrinterListNeedsVersionTwo) {
  int size = 0;
  for (const std::optional<std::string>& version : {std::optional<std::string>("1.1.0"), std::optional<std::string>()}) {
    sim.SetVersion(version);
    sim.ClearRequests();
    EXPECT_EQ(MSC_GetPrinters(0, &size, nullptr), -14);
    EXPECT_EQ(sim.RequestCount(), 0u);
  }
  sim.SetDiscoverySilent(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MSC_GetPrinters(0, &size, nullptr), -7);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(390));
  EXPECT_EQ(MSC_GetPrinters(0, nullptr, nullptr), -2);
}

TEST_F(MscManager, RefreshOfThePrinterList) {
  EXPECT_EQ(MSC_UpdatePrinterList(nullptr, ""), 0);
  EXPECT_EQ(sim.Requests().back().target, "/api/v2/printers/update");
  EXPECT_EQ(MSC_UpdatePrinterList("127.0.0.1", nullptr), 0);
  EXPECT_EQ(sim.Requests().back().target, "/api/v2/printers/update");
  EXPECT_EQ(MSC_UpdatePrinterList("127.0.0.1", "all&x=1"), 0);
  EXPECT_EQ(sim.Requests().back().query.at("option"), "all&x=1");
  EXPECT_EQ(MSC_UpdatePrinterList("not an address", ""), -7);
  EXPECT_EQ(MSC_UpdatePrinterList("0.0.0.0", ""), -7);
  sim.SetVersion(std::string("1.9.0"));
  EXPECT_EQ(MSC_UpdatePrinterList(nullptr, ""), -14);
}

TEST_F(MscManager, SearchParametersAndNoAnswer) {
  _ServerInfo_t* out = reinterpret_cast<_ServerInfo_t*>(1);
  EXPECT_EQ(MSC_SearchServers("x", 0, 0, &out), -2);
  EXPECT_EQ(MSC_SearchServers(nullptr, 0, 100, &out), -2);
  EXPECT_EQ(MSC_SearchServers("x", 0, 100, nullptr), -2);
  // The service listens on loopback only: a broadcast finds nobody.
  EXPECT_EQ(MSC_SearchServers("x", 0, 200, &out), -7);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(MSC_DeleteSearchedInfo(nullptr), 0);
}

TEST(MscSearch, ServersThatAnswerABroadcastFormOneList) {
  const uint16_t port = msc_test::free_port();
  msc_sim::MediadeskSim a;
  msc_sim::MediadeskSim b;
  ASSERT_TRUE(a.Start("0.0.0.0", port));
  ASSERT_TRUE(b.Start("0.0.0.0", port));
  b.SetVersion(std::string("2.1.0"));
  sdk_test::ScopedEnv env("ZUVRA_MSC_DISCOVERY_PORT", std::to_string(port).c_str());
  _ServerInfo_t* out = nullptr;
  const int result = MSC_SearchServers("info", 2, 500, &out);
  if (result == -7 && a.DiscoveryRequests().empty()) GTEST_SKIP() << "no interface delivers broadcasts locally";
  ASSERT_EQ(result, 0);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(out->next, nullptr);
  EXPECT_EQ(out->next->next, nullptr);
  EXPECT_EQ(out->reserved, 0u);
  const std::set<std::string> versions = {out->version, out->next->version};
  EXPECT_EQ(versions, (std::set<std::string>{"2.46.0", "2.1.0"}));
  EXPECT_EQ(nlohmann::json::parse(a.DiscoveryRequests().at(0).text).at("PRN"), "info");
  EXPECT_EQ(MSC_DeleteSearchedInfo(out), 0);
  EXPECT_EQ(MSC_DeleteSearchedInfo(out), 0);  // a second delete changes nothing
}

// ---- locking

// A server that takes its time while one printer opens holds up neither the
// handles of other printers nor their notifications.
TEST_F(MscManager, ASlowOpenDoesNotHoldUpLookupsOrNotifications) {
  const int handle = open(serial);
  ASSERT_GT(handle, 0);
  static std::atomic<int> notified;
  notified = 0;
  ASSERT_EQ(MSC_AddReceiver(handle, [](int, int, const char*, const void*) { ++notified; }, nullptr), 0);
  const std::string slow = serial + "slow";
  sim.AddPrinter(msc_test::sample_printer(slow), msc_sim::SampleCatalog(slow));
  sim.ClearRequests();
  sim.SetFault("/api/v1/printers$", Fault{Fault::kNeverAnswer});
  auto opening = std::async(std::launch::async, [&] { return MSC_Open(slow.c_str(), MSC_OPEN_BY_SERIAL_LOCAL); });
  ASSERT_TRUE(msc_test::wait_until([&] { return requests_to("/api/v1/printers") >= 1; }));
  const auto start = std::chrono::steady_clock::now();
  int size = 0;
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, nullptr, "en"), -8);
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1")));
  EXPECT_TRUE(msc_test::wait_until([&] { return notified == 1; }, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_EQ(opening.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(opening.get(), -7);  // the printer list never came: bounded by its time-out
}

// Closing the last open printer while another opens and notifications are
// in flight: the close waits for the listener's thread outside every lock
// that thread or the opener needs.
TEST_F(MscManager, CloseOpenAndNotificationsTogetherNeverDeadlock) {
  const std::string second = serial + "two";
  sim.AddPrinter(msc_test::sample_printer(second), msc_sim::SampleCatalog(second));
  sim.SetFault("/api/v1/printers", Fault{Fault::kSlow, 30});
  for (int round = 0; round < 15; ++round) {
    const int first = MSC_Open(serial.c_str(), MSC_OPEN_BY_SERIAL_LOCAL);
    ASSERT_GT(first, 0);
    ASSERT_EQ(MSC_AddReceiver(first, [](int, int, const char*, const void*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }, nullptr), 0);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      while (!stop) notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto opening = std::async(std::launch::async, [&] { return MSC_Open(second.c_str(), MSC_OPEN_BY_SERIAL_LOCAL); });
    auto closing = std::async(std::launch::async, [&] { return MSC_Close(first); });
    const bool finished = closing.wait_for(std::chrono::seconds(20)) == std::future_status::ready &&
                          opening.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop = true;
    flood.join();
    ASSERT_TRUE(finished) << "round " << round;
    EXPECT_EQ(closing.get(), 0);
    const int opened = opening.get();
    ASSERT_GT(opened, 0);
    EXPECT_EQ(MSC_Close(opened), 0);
  }
}

// Text results are copied while the store is locked: readers racing with
// refetches never see freed or half-replaced text.
TEST_F(MscManager, ConcurrentReadersAndRefetchesGetWholeTexts) {
  const int handle = open(serial);
  ASSERT_GT(handle, 0);
  ASSERT_EQ(MSC_AddReceiver(handle, [](int, int, const char*, const void*) {}, nullptr), 0);
  std::atomic<bool> stop{false};
  std::thread invalidate([&] {
    while (!stop) {
      notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1"));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 150; ++i) {
        const auto name = read_text([&](int* size, char* buf) { return MSC_GetMPSList(handle, 5, size, buf, "en"); });
        const auto mode = read_text([&](int* size, char* buf) { return MSC_GetMPSData(handle, 1, 2, 1022, size, buf, "en"); });
        if ((name.first == 0 && name.second != "Printer " + serial) || (mode.first == 0 && mode.second != "Mode 2")) ++wrong;
      }
    });
  }
  for (std::thread& t : readers) t.join();
  stop = true;
  invalidate.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
