// A printer behind the simulated management service, through the C
// interface: media lists and settings with their cache, ICC profiles and
// their files, MDX information, notifications and their callbacks, status
// and communication control, MDX uploads.

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/media_service/printer_lock.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/pseudo_printer.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/tests/msc_test_support.h"

namespace {

using msc_sim::Fault;
using msc_test::read_text;

class MscPrinter : public msc_test::SimulatedService {
 protected:
  void SetUp() override {
    SimulatedService::SetUp();
    handle = open(serial);
    ASSERT_GT(handle, 0);
    sim.ClearRequests();
  }
  std::pair<int, std::string> list(int id, const char* lang = "en") {
    return read_text([&](int* size, char* buf) { return MSC_GetMPSList(handle, id, size, buf, lang); });
  }
  std::pair<int, std::string> data(int bank, int pmi, int id, const char* lang = "en") {
    return read_text([&](int* size, char* buf) { return MSC_GetMPSData(handle, bank, pmi, id, size, buf, lang); });
  }
  std::string media_path() const { return "/api/v1/printers/" + serial + "/media"; }
  int handle = 0;
};

TEST_F(MscPrinter, MediaListIsAskedOnceWithinFiveSeconds) {
  EXPECT_EQ(list(5), (std::pair<int, std::string>{0, "Printer " + serial}));
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, media_path() + "?format=xml&type=media");
  EXPECT_EQ(list(4).second, "TK-F210");
  EXPECT_EQ(list(5, "ja").second, "\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF");
  EXPECT_EQ(list(5, nullptr).second, "Printer " + serial);  // NULL lang is "en"
  EXPECT_EQ(sim.RequestCount(), 1u);
  EXPECT_EQ(list(1).first, -10);  // no tag
  const auto xml = read_text([&](int* size, char* buf) { return MSC_GetMPSListXML(handle, size, buf); });
  EXPECT_EQ(xml.first, 0);
  EXPECT_NE(xml.second.find("<cps><bankNo>2</bankNo>"), std::string::npos);
}

TEST_F(MscPrinter, MediaSettingsByBankModeAndLanguage) {
  EXPECT_EQ(data(1, 2, 1016).second, "1440");
  EXPECT_EQ(data(1, 1, 1022, "ja").second, "\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x89 1");
  EXPECT_EQ(data(1, 0, 204, "ja").second, "\xE3\x83\x95\xE3\x82\xA3\xE3\x83\xAB\xE3\x83\xA0" "A");
  EXPECT_EQ(data(1, 0, 301).second, "ABC");  // WW empty, JP answers
  EXPECT_EQ(data(1, 0, 302).first, -11);
  EXPECT_EQ(data(1, 0, 150).first, -10);
  EXPECT_EQ(data(1, 9, 1022).first, -11);
  EXPECT_EQ(data(2, 0, 2001).second, "3.0");
  size_t mecha = 0;
  for (const auto& r : sim.Requests()) mecha += r.query.count("type") != 0 && r.query.at("type") == "mecha" ? 1 : 0;
  EXPECT_EQ(mecha, 1u);
  EXPECT_EQ(data(7, 0, 204).first, -11);  // no such bank on the server
  const auto raw = read_text([&](int* size, char* buf) { return MSC_GetMPSDataXML(handle, 2, 2, size, buf); });
  EXPECT_EQ(raw.second, msc_sim::SampleCatalog(serial).settings.at({2, 2}));
  EXPECT_EQ(read_text([&](int* size, char* buf) { return MSC_GetMPSDataXML(handle, 1, 3, size, buf); }).first, -2);
}

TEST_F(MscPrinter, FailuresOfTheMediaListRequest) {
  sim.SetFault(media_path(), Fault{Fault::kStatus, 0, 0, 500, "broken"});
  EXPECT_EQ(list(5).first, -12);
  sim.ClearFaults();
  sim.SetFault(media_path(), Fault{Fault::kRaw, 0, 0, 200, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<data><x>"});
  EXPECT_EQ(list(5).first, -9999);  // a document that does not parse
  sim.ClearFaults();
  EXPECT_EQ(list(5).first, 0);
}

TEST_F(MscPrinter, StaleAfterFiveSecondsOnTheMonotonicClock) {
  ASSERT_EQ(list(5).first, 0);
  EXPECT_EQ(sim.RequestCount(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5100));
  ASSERT_EQ(list(5).first, 0);
  EXPECT_EQ(sim.RequestCount(), 2u);
}

TEST_F(MscPrinter, IccProfilesAreWrittenWhole) {
  const auto folder = temp / "icc";
  ASSERT_EQ(MSC_WriteIccProfileToFile(handle, 1, 2, 1, folder.c_str()), 0);
  EXPECT_EQ(sim.Requests().back().target, media_path() + "?bank=1&pmi=2&profile_type=1&type=icc");
  EXPECT_EQ(sdk_test::read_text(folder / "profile_2_rgb.icc"),
            msc_sim::SampleCatalog(serial).profiles.at({1, 2, 1}).bytes);
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 0, 2, 1, folder.c_str()), -2);  // bank 0 with a serial
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, -1, 2, 1, folder.c_str()), -2);
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, -1, 1, folder.c_str()), -2);
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 9, 1, folder.c_str()), -11);
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 2, 1, nullptr), -2);
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 2, 1, ""), -2);
  sdk_test::write_text(temp / "plain", "x");
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 2, 1, (temp / "plain").c_str()), -3);
}

TEST_F(MscPrinter, ProfileNamesFromTheReplyStayInsideTheFolder) {
  const auto folder = temp / "names";
  sim.EditCatalog(serial, [](msc_sim::SimCatalog& c) {
    c.profiles[{1, 1, 0}].file_name = "../../escaped.icc";
    c.profiles[{1, 1, 1}].file_name = "";
  });
  ASSERT_EQ(MSC_WriteIccProfileToFile(handle, 1, 1, 0, folder.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "escaped.icc"));
  EXPECT_FALSE(std::filesystem::exists(temp / "escaped.icc"));
  ASSERT_EQ(MSC_WriteIccProfileToFile(handle, 1, 1, 1, folder.c_str()), 0);
  size_t random_names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    random_names += std::regex_match(entry.path().filename().string(),
                                     std::regex("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\\.icc"))
                        ? 1
                        : 0;
  }
  EXPECT_EQ(random_names, 1u);
}

// A download that breaks off, or a write that cannot complete, leaves the
// previous profile as it was: never a truncated one.
TEST_F(MscPrinter, AFailedProfileDownloadKeepsThePreviousFile) {
  const auto folder = temp / "keep";
  ASSERT_EQ(MSC_WriteIccProfileToFile(handle, 1, 1, 0, folder.c_str()), 0);
  const std::string good = sdk_test::read_text(folder / "profile_1_cmyk.icc");
  sim.SetFault(media_path(), Fault{Fault::kRaw, 0, 0, 200,
                                   "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=profile_1_cmyk.icc\r\n"
                                   "Content-Length: 1000\r\n\r\ntruncated"});
  EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 1, 0, folder.c_str()), -11);
  EXPECT_EQ(sdk_test::read_text(folder / "profile_1_cmyk.icc"), good);
  sim.ClearFaults();
  // A folder that cannot take the new file: no partial file either.
  std::filesystem::permissions(folder, std::filesystem::perms(0500));
  if (::access(folder.c_str(), W_OK) != 0) {
    EXPECT_EQ(MSC_WriteIccProfileToFile(handle, 1, 1, 0, folder.c_str()), -3);
    EXPECT_EQ(sdk_test::read_text(folder / "profile_1_cmyk.icc"), good);
  }
  std::filesystem::permissions(folder, std::filesystem::perms(0700));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

TEST_F(MscPrinter, AllProfilesIntoOneSubfolderPerBank) {
  sim.EditCatalog(serial, [](msc_sim::SimCatalog& c) { c.profiles.erase({2, 3, 1}); });
  const auto folder = temp / "all";
  ASSERT_EQ(MSC_WriteAllIccProfilesToFile(handle, folder.c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "1/profile_1_cmyk.icc"));
  EXPECT_TRUE(std::filesystem::exists(folder / "1/profile_2_rgb.icc"));
  EXPECT_TRUE(std::filesystem::exists(folder / "2/profile_3_cmyk.icc"));
  EXPECT_FALSE(std::filesystem::exists(folder / "2/profile_3_rgb.icc"));  // 404 counts as nothing to write
  EXPECT_EQ(MSC_WriteAllIccProfilesToFile(handle, nullptr), -2);
  EXPECT_EQ(MSC_WriteAllIccProfilesToFile(handle, ""), -2);
}

TEST_F(MscPrinter, MdxInformationDocuments) {
  const auto mdx = [&](int bank, int id) {
    return read_text([&](int* size, char* buf) { return MSC_GetMDXData(handle, bank, id, size, buf); });
  };
  EXPECT_EQ(mdx(1, 1004).first, -2);
  EXPECT_EQ(mdx(1, 1002).second, msc_sim::SampleCatalog(serial).mdx_info.at({1, 1002}));
  EXPECT_EQ(sim.Requests().back().target, media_path() + "/1/cpb");
  EXPECT_EQ(mdx(1, 1003).first, 0);
  EXPECT_EQ(mdx(1, 1001).first, 0);
  EXPECT_EQ(mdx(2, 1001).first, -11);
}

TEST_F(MscPrinter, SerialsAreEncodedInRequestPaths) {
  const std::string odd = "SN 1/../x?y";
  sim.AddPrinter(msc_test::sample_printer(odd), msc_sim::SampleCatalog(odd));
  const int other = open(odd);
  ASSERT_GT(other, 0);
  const auto name = read_text([&](int* size, char* buf) { return MSC_GetMPSList(other, 5, size, buf, "en"); });
  EXPECT_EQ(name.second, "Printer " + odd);
  EXPECT_EQ(sim.Requests().back().target, "/api/v1/printers/SN%201%2f..%2fx%3fy/media?format=xml&type=media");
}

TEST_F(MscPrinter, StatusText) {
  const auto status = read_text([&](int* size, char* buf) { return MSC_GetPrinterStatus(handle, 3, size, buf); });
  EXPECT_EQ(status.second, "status 3 of " + serial);
  EXPECT_EQ(sim.Requests().back().target, "/api/v1/printers/" + serial + "/status?type=3");
  sim.SetFault("/api/v1/printers/" + serial + "/status", Fault{Fault::kStatus, 0, 0, 404, ""});
  EXPECT_EQ(read_text([&](int* size, char* buf) { return MSC_GetPrinterStatus(handle, 3, size, buf); }).first, -11);
  sim.Stop();
  EXPECT_EQ(read_text([&](int* size, char* buf) { return MSC_GetPrinterStatus(handle, 3, size, buf); }).first, -7);
}

// ---- notifications

struct Received {
  std::mutex mutex;
  std::vector<std::tuple<int, int, std::string, const void*>> calls;
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
};

void record(int handle, int kind, const char* text, const void* context) {
  auto* received = static_cast<Received*>(const_cast<void*>(context));
  std::lock_guard<std::mutex> lock(received->mutex);
  received->calls.emplace_back(handle, kind, text, context);
}

void record_too(int handle, int kind, const char* text, const void* context) { record(handle, kind, text, context); }

void throws(int, int, const char*, const void*) { throw std::runtime_error("caller's failure"); }

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST_F(MscPrinter, NotificationsReachTheCallbacks) {
  Received received;
  ASSERT_EQ(MSC_AddReceiver(handle, record, &received), 0);
  EXPECT_EQ(MSC_AddReceiver(handle, record, &received), -9);
  EXPECT_EQ(MSC_AddReceiver(handle, nullptr, &received), -2);
  ASSERT_EQ(MSC_AddReceiver(handle, throws, nullptr), 0);
  ASSERT_EQ(MSC_AddReceiver(handle, record_too, &received), 0);
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "12")));
  ASSERT_TRUE(msc_test::wait_until([&] { return received.size() == 2; }));
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::BankChange(serial, "3")));
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::BankChange(serial, "2.5")));
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::BankChange(serial, "x")));
  ASSERT_TRUE(msc_test::wait_until([&] { return received.size() == 8; }));
  std::lock_guard<std::mutex> lock(received.mutex);
  EXPECT_EQ(received.calls[0], std::make_tuple(handle, 0,
                                               std::string(kDeclaration) + "<data><updatedMediaNo>12</updatedMediaNo></data>",
                                               static_cast<const void*>(&received)));
  EXPECT_EQ(std::get<1>(received.calls[2]), 1);
  EXPECT_EQ(std::get<2>(received.calls[2]), std::string(kDeclaration) + "<data><currentBankNo>3</currentBankNo></data>");
  EXPECT_EQ(std::get<2>(received.calls[4]), std::string(kDeclaration) + "<data><currentBankNo>2.5</currentBankNo></data>");
  EXPECT_EQ(std::get<1>(received.calls[6]), 0);
  EXPECT_EQ(std::get<2>(received.calls[6]), "");
}

TEST_F(MscPrinter, NotificationTextsAreEscaped) {
  Received received;
  ASSERT_EQ(MSC_AddReceiver(handle, record, &received), 0);
  ASSERT_TRUE(notify("<data><serial>" + serial +
                     "</serial><updatedMediaNo>1&lt;/updatedMediaNo&gt;&lt;injected/&gt;&amp;</updatedMediaNo></data>"));
  ASSERT_TRUE(msc_test::wait_until([&] { return received.size() == 1; }));
  std::lock_guard<std::mutex> lock(received.mutex);
  EXPECT_EQ(std::get<2>(received.calls[0]),
            std::string(kDeclaration) +
                "<data><updatedMediaNo>1&lt;/updatedMediaNo&gt;&lt;injected/&gt;&amp;</updatedMediaNo></data>");
}

TEST_F(MscPrinter, NotificationsMakeTheCacheStaleOnlyWithCallbacks) {
  ASSERT_EQ(list(5).first, 0);
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(list(5).first, 0);
  EXPECT_EQ(sim.RequestCount(), 1u);  // nobody listens: nothing changes
  Received received;
  ASSERT_EQ(MSC_AddReceiver(handle, record, &received), 0);
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1")));
  ASSERT_TRUE(msc_test::wait_until([&] { return received.size() == 1; }));
  ASSERT_EQ(list(5).first, 0);
  EXPECT_EQ(sim.RequestCount(), 2u);
}

TEST_F(MscPrinter, NotificationsFromAnotherHostAreDropped) {
  Received received;
  ASSERT_EQ(MSC_AddReceiver(handle, record, &received), 0);
  ASSERT_EQ(list(5).first, 0);
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1"), "127.0.0.2"));
  ASSERT_TRUE(notify("<data><serial>nobody</serial><updatedMediaNo>1</updatedMediaNo></data>"));
  ASSERT_TRUE(notify("not xml"));
  // A marker from the real server shows the earlier ones were processed.
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "marker")));
  ASSERT_TRUE(msc_test::wait_until([&] { return received.size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> lock(received.mutex);
  ASSERT_EQ(received.calls.size(), 1u);
  EXPECT_NE(std::get<2>(received.calls[0]).find("marker"), std::string::npos);
}

// A flood of notifications costs bounded queues and one worker thread; the
// callbacks that are run see every printer alive.
TEST_F(MscPrinter, AFloodOfNotificationsIsBounded) {
  std::atomic<int> calls{0};
  static std::atomic<int>* counter;
  counter = &calls;
  ASSERT_EQ(MSC_AddReceiver(
                handle, [](int, int, const char*, const void*) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  ++*counter;
                },
                nullptr),
            0);
  const auto threads_before = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                            std::filesystem::directory_iterator());
  for (int i = 0; i < 3000; ++i) notify(msc_sim::MediadeskSim::MediaUpdate(serial, std::to_string(i)));
  const auto threads_during = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                            std::filesystem::directory_iterator());
  EXPECT_LE(threads_during, threads_before + 1);
  ASSERT_TRUE(msc_test::wait_until([&] {
    const int before = calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return calls == before;
  }, 20000));
  EXPECT_GT(calls.load(), 0);
  EXPECT_LT(calls.load(), 3000);
}

// A callback that takes its time: 1 while it runs, 2 once it has finished.
std::atomic<int> g_slow_state{0};
void slow_callback(int, int, const char*, const void*) {
  g_slow_state = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g_slow_state = 2;
}

class MscSlowCallback : public MscPrinter {
 protected:
  // Registers the slow callback and returns once a notification runs it.
  void StartSlowCallback() {
    g_slow_state = 0;
    ASSERT_EQ(MSC_AddReceiver(handle, slow_callback, nullptr), 0);
    ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1")));
    ASSERT_TRUE(msc_test::wait_until([] { return g_slow_state == 1; }));
  }
};

TEST_F(MscSlowCallback, RemoveReceiverWaitsForItsRunningCallback) {
  StartSlowCallback();
  const auto slow = slow_callback;
  auto& state = g_slow_state;
  EXPECT_EQ(MSC_RemoveReceiver(handle, slow), 0);
  EXPECT_EQ(state.load(), 2);
  EXPECT_EQ(MSC_RemoveReceiver(handle, slow), 0);  // not registered: still 0
  EXPECT_EQ(MSC_RemoveReceiver(handle, nullptr), -2);
}

TEST_F(MscSlowCallback, CloseWaitsForARunningCallbackAndDropsTheReceivers) {
  StartSlowCallback();
  auto& state = g_slow_state;
  EXPECT_EQ(MSC_Close(handle), 0);
  EXPECT_EQ(state.load(), 2);
  // Reopened: the same handle, and no receivers any more.
  ASSERT_EQ(MSC_Open(serial.c_str(), MSC_OPEN_BY_SERIAL), handle);
  state = 0;
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "2")));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(state.load(), 0);
}

// ---- communication control

class MscCommunication : public MscPrinter {
 protected:
  void TearDown() override {
    ::sem_unlink(("/" + msc::PrinterSemaphoreName(serial)).c_str());
    MscPrinter::TearDown();
  }
};

TEST_F(MscCommunication, WithoutTheControlBitEverythingIsUnsupported) {
  sim.SetAttributes({"16"});
  EXPECT_EQ(MSC_StartMonitoring(handle), -6);
  EXPECT_EQ(MSC_StopMonitoring(handle), -6);
  EXPECT_EQ(MSC_Update(handle), -6);
  sim.SetFault("/api/v1/printers/" + serial + "/attributes", Fault{Fault::kStatus, 0, 0, 404, ""});
  EXPECT_EQ(MSC_StartMonitoring(handle), -6);
  sim.Stop();
  EXPECT_EQ(MSC_StartMonitoring(handle), -7);
}

TEST_F(MscCommunication, StartPollStopAndStartAgain) {
  sim.SetAttributes({"48"});
  ASSERT_EQ(MSC_StartMonitoring(handle), 0);
  EXPECT_EQ(MSC_StartMonitoring(handle), -9);
  // Check: polls until bit 16 is set, then waits for the permits.
  sim.SetAttributes({"32", "48"});
  EXPECT_EQ(MSC_Update(handle), 0);
  // Stop: releases, then polls every half second until bit 16 clears.
  sim.SetAttributes({"48", "48", "48", "32"});
  sim.ClearRequests();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(requests_to("/api/v1/printers/" + serial + "/attributes"), 4u);
  EXPECT_EQ(MSC_StopMonitoring(handle), -5);
  EXPECT_EQ(MSC_Update(handle), -5);
  EXPECT_EQ(MSC_StartMonitoring(handle), 0);
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
}

TEST_F(MscCommunication, PollsEndAtTheirLimits) {
  struct Limits {
    Limits() {
      msc::CurrentLimits().forbid_poll_ms = 700;
      msc::CurrentLimits().check_poll_ms = 300;
    }
    ~Limits() {
      msc::CurrentLimits().forbid_poll_ms = 30000;
      msc::CurrentLimits().check_poll_ms = 60000;
    }
  } limits;
  sim.SetAttributes({"32"});
  ASSERT_EQ(MSC_StartMonitoring(handle), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MSC_Update(handle), -9999);  // bit 16 never comes
  sim.SetAttributes({"48"});
  EXPECT_EQ(MSC_StopMonitoring(handle), -9999);  // bit 16 never goes
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  sim.SetAttributes({"32"});
  EXPECT_EQ(MSC_StartMonitoring(handle), 0);  // the lock was released all the same
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
}

TEST_F(MscCommunication, TheModelFlagRefusesControl) {
  // A model of this test alone: the flag is system-wide.
  const std::string model = "Model" + serial;
  const std::string other = serial + "m";
  sim.AddPrinter({"Q", "192.0.2.11", other, "TAVIK " + model + " Comm Driver", "1"}, msc_sim::SampleCatalog(other));
  const int handle = open(other);
  ASSERT_GT(handle, 0);
  msc::PrinterModelLock flag(model);
  ASSERT_EQ(flag.AllowCommunication(), 0);
  sim.SetAttributes({"48"});
  EXPECT_EQ(MSC_StartMonitoring(handle), -13);
  EXPECT_EQ(flag.ForbidCommunication(), 0);
  EXPECT_EQ(MSC_StartMonitoring(handle), 0);
  sim.SetAttributes({"32"});
  EXPECT_EQ(MSC_StopMonitoring(handle), 0);
  ::sem_unlink(("/" + msc::PrinterSemaphoreName(other)).c_str());
}

// ---- MDX upload to a bank

TEST_F(MscPrinter, MdxUploadToABank) {
  const auto file = temp / "media.mdx";
  sdk_test::write_text(file, "MDX");
  EXPECT_EQ(MSC_SetMDXToPrinter(handle, 2, (temp / "missing.mdx").c_str()), -4);
  EXPECT_EQ(MSC_SetMDXToPrinter(handle, 2, nullptr), -2);
  EXPECT_EQ(sim.RequestCount(), 0u);
  ASSERT_EQ(list(5).first, 0);
  ASSERT_EQ(MSC_SetMDXToPrinter(handle, 2, file.c_str()), 0);
  const auto upload = sim.Requests().back();
  EXPECT_EQ(upload.method, "POST");
  EXPECT_EQ(upload.path, "/api/v2/printers/" + serial + "/media/2");
  EXPECT_NE(upload.body.find("filename=\"media.mdx\""), std::string::npos);
  // A successful upload makes the cache stale.
  ASSERT_EQ(list(5).first, 0);
  EXPECT_EQ(requests_to(media_path()), 2u);
  sim.SetFault("/api/v2/printers", Fault{Fault::kStatus, 0, 0, 400, ""});
  EXPECT_EQ(MSC_SetMDXToPrinter(handle, 2, file.c_str()), -2);
  sim.ClearFaults();
  sim.SetFault("/api/v2/printers", Fault{Fault::kStatus, 0, 0, 500, ""});
  EXPECT_EQ(MSC_SetMDXToPrinter(handle, 2, file.c_str()), -12);
}

class MscOldServer : public msc_test::SimulatedService,
                     public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(MscOldServer, MdxUploadNeedsVersionTwo) {
  if (GetParam().first != nullptr) {
    sim.SetVersion(std::string(GetParam().first));
  } else {
    sim.SetVersion(std::nullopt);
  }
  const int handle = open(serial);
  ASSERT_GT(handle, 0);
  const auto file = temp / "m.mdx";
  sdk_test::write_text(file, "MDX");
  EXPECT_EQ(MSC_SetMDXToPrinter(handle, 1, file.c_str()), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Versions, MscOldServer,
                         ::testing::Values(std::pair<const char*, int>{"1.1.0", -14},
                                           std::pair<const char*, int>{"1.9.9", -14},
                                           std::pair<const char*, int>{"2.0.0", 0},
                                           std::pair<const char*, int>{"2.46.0", 0},
                                           std::pair<const char*, int>{"2.x", -14},
                                           std::pair<const char*, int>{nullptr, -14}),
                         [](const auto& info) {
                           const char* v = info.param.first;
                           std::string name = v != nullptr ? v : "none";
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
