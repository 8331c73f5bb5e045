// The C interface: the caller-buffer rule, parameter checks, server
// identity, MDX transfers, the exported symbols of libMSC_MIL, unloading it
// under a running callback, and the library against the service program.

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/media_service/tests/msc_test_support.h"

namespace {

using msc_sim::Fault;
using msc_test::read_text;

class MscCInterface : public msc_test::SimulatedService {};

TEST_F(MscCInterface, CallerBufferRule) {
  const int handle = open(serial);
  ASSERT_GT(handle, 0);
  const std::string name = "Printer " + serial;
  int size = 0;
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, nullptr, "en"), -8);
  EXPECT_EQ(size, static_cast<int>(name.size()) + 1);
  std::vector<char> buffer(name.size() + 8, 'z');
  size = static_cast<int>(name.size());  // one short: nothing is written
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, buffer.data(), "en"), -8);
  EXPECT_EQ(size, static_cast<int>(name.size()) + 1);
  EXPECT_EQ(buffer[0], 'z');
  size = static_cast<int>(buffer.size());
  EXPECT_EQ(MSC_GetMPSList(handle, 5, &size, buffer.data(), "en"), 0);
  EXPECT_EQ(size, static_cast<int>(buffer.size()));
  EXPECT_EQ(std::string(buffer.data()), name);
  for (size_t i = name.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\0');
  EXPECT_EQ(MSC_GetMPSList(handle, 5, nullptr, buffer.data(), "en"), -2);
  // A failed operation empties the text.
  size = 10;
  EXPECT_EQ(MSC_GetMPSList(handle, 1, &size, buffer.data(), "en"), -10);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(MscCInterface, UnknownHandles) {
  for (const int handle : {0, -1, 999999}) {
    EXPECT_EQ(MSC_Close(handle), 0);
    int size = 5;
    EXPECT_EQ(MSC_GetMPSListXML(handle, &size, nullptr), -5);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(MSC_AddReceiver(handle, [](int, int, const char*, const void*) {}, nullptr), -5);
    EXPECT_EQ(MSC_SetMDXToPrinter(handle, 1, "/nonexistent"), -5);
    EXPECT_EQ(MSC_WriteAllIccProfilesToFile(handle, "/tmp"), -5);
  }
}

TEST_F(MscCInterface, ServerIdentityAsOneJsonLine) {
  const auto info = read_text([](int* size, char* buf) { return MSC_GetServerInfo(nullptr, size, buf); });
  ASSERT_EQ(info.first, 0);
  EXPECT_EQ(info.second, "{ \"ip\": \"127.0.0.1\", \"version\": \"2.46.0\", \"port\": " +
                             std::to_string(sim.http_port()) + " }");
  // A version from the network cannot break out of its string.
  sim.SetVersion(std::string("2.46.0\", \"port\": 1, \"x\": \"\\"));
  const auto odd = read_text([](int* size, char* buf) { return MSC_GetServerInfo("127.0.0.1", size, buf); });
  ASSERT_EQ(odd.first, 0);
  const nlohmann::json parsed = nlohmann::json::parse(odd.second);
  EXPECT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed.at("version"), "2.46.0\", \"port\": 1, \"x\": \"\\");
  EXPECT_EQ(parsed.at("port"), sim.http_port());
  int size = 3;
  char buf[3] = "ab";
  EXPECT_EQ(MSC_GetServerInfo(nullptr, &size, buf), -8);
  EXPECT_GT(size, 3);
  size = 3;
  EXPECT_EQ(MSC_GetServerInfo("no address", &size, buf), -2);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::string(buf), "ab");
  EXPECT_EQ(MSC_GetServerInfo(nullptr, nullptr, buf), -2);
  sim.SetDiscoverySilent(true);
  EXPECT_EQ(MSC_GetServerInfo(nullptr, &size, buf), -7);
  EXPECT_EQ(size, 3);
}

// ---- MDX transfers

TEST_F(MscCInterface, MdxDownload) {
  sim.SetMdxDownload("abc", 17, {"MDX BYTES", "../escaped.mdx"});
  sim.SetMdxDownload("a b", 18, {"", ""});
  const auto folder = temp / "new/sub";
  EXPECT_EQ(MSC_GetMDXFile("abc", 17, folder.c_str()), 0);
  EXPECT_EQ(sim.Requests().back().target, "/api/v1/server/media/abc/17");
  EXPECT_EQ(sdk_test::read_text(folder / "escaped.mdx"), "MDX BYTES");
  EXPECT_FALSE(std::filesystem::exists(temp / "new/escaped.mdx"));
  // No name in the reply: a random one; an empty body is a file too.
  EXPECT_EQ(MSC_GetMDXFileFromServer("127.0.0.1", "a b", 18, folder.c_str()), 0);
  EXPECT_EQ(sim.Requests().back().target, "/api/v1/server/media/a%20b/18");
  size_t random = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), std::regex("[0-9a-f-]{19}\\.mdx"))) {
      ++random;
      EXPECT_EQ(std::filesystem::file_size(entry.path()), 0u);
    }
  }
  EXPECT_EQ(random, 1u);
  EXPECT_EQ(MSC_GetMDXFile("abc", 99, (temp / "other").c_str()), -11);
  EXPECT_FALSE(std::filesystem::exists(temp / "other"));  // nothing created for a refused download
}

TEST_F(MscCInterface, MdxDownloadRefusals) {
  sim.ClearRequests();
  EXPECT_EQ(MSC_GetMDXFile("abc", 0, temp.str().c_str()), -2);
  sdk_test::write_text(temp / "plain", "x");
  EXPECT_EQ(MSC_GetMDXFile("abc", 1, (temp / "plain").c_str()), -3);
  EXPECT_TRUE(sim.DiscoveryRequests().empty());
  EXPECT_EQ(MSC_GetMDXFile(nullptr, 1, temp.str().c_str()), -2);
  EXPECT_EQ(MSC_GetMDXFileFromServer(nullptr, "abc", 1, temp.str().c_str()), -2);
  EXPECT_EQ(MSC_GetMDXFileFromServer("", "abc", 1, temp.str().c_str()), -2);
  EXPECT_EQ(MSC_GetMDXFileFromServer("bad", "abc", 1, temp.str().c_str()), -2);
  sim.SetVersion(std::nullopt);
  EXPECT_EQ(MSC_GetMDXFile("abc", 1, temp.str().c_str()), -14);
  sim.SetVersion(std::string("1.0.0"));
  EXPECT_EQ(MSC_GetMDXFile("abc", 1, temp.str().c_str()), -7);  // refused by discovery already
  sim.SetVersion(std::string("1.1.0"));
  sim.SetMdxDownload("abc", 1, {"x", "x.mdx"});
  EXPECT_EQ(MSC_GetMDXFile("abc", 1, temp.str().c_str()), 0);
}

TEST_F(MscCInterface, MdxUpload) {
  const auto file = temp / "up.mdx";
  sdk_test::write_text(file, "MDX");
  uint64_t id = 5;
  EXPECT_EQ(MSC_SetMDXFile("unused", file.c_str(), &id), 0);
  EXPECT_EQ(id, 42u);
  EXPECT_EQ(sim.Requests().back().path, "/api/v2/server/media");
  EXPECT_EQ(MSC_SetMDXFileToServer("127.0.0.1", "unused", file.c_str(), nullptr), 0);  // sent all the same
  EXPECT_EQ(sim.RequestCount(), 2u);
  EXPECT_EQ(MSC_SetMDXFileToServer("127.0.0.1", nullptr, file.c_str(), &id), -2);
  EXPECT_EQ(MSC_SetMDXFile(nullptr, file.c_str(), &id), -2);
  EXPECT_EQ(MSC_SetMDXFile("u", temp.str().c_str(), &id), -4);  // a folder
  EXPECT_EQ(MSC_SetMDXFile("u", (temp / "missing").c_str(), &id), -4);
  sim.SetVersion(std::string("1.9.9"));
  EXPECT_EQ(MSC_SetMDXFile("u", file.c_str(), &id), -14);
}

class MscUploadReplies : public msc_test::SimulatedService,
                         public ::testing::WithParamInterface<std::pair<const char*, std::string>> {};

// Only a whole media id in range counts as accepted; anything else is a
// failed upload, and the caller's id stays as it was.
TEST_P(MscUploadReplies, WithoutAMediaIdTheUploadFails) {
  sim.SetFault("/api/v2/server/media", Fault{Fault::kStatus, 0, 0, 200, GetParam().second});
  const auto file = temp / "up.mdx";
  sdk_test::write_text(file, "MDX");
  uint64_t id = 5;
  EXPECT_EQ(MSC_SetMDXFile("u", file.c_str(), &id), -12);
  EXPECT_EQ(id, 5u);
}

INSTANTIATE_TEST_SUITE_P(Replies, MscUploadReplies,
                         ::testing::Values(std::pair<const char*, std::string>{"ErrorPage", "<html>oops</html>"},
                                           std::pair<const char*, std::string>{"BadJson", "{\"media_id\": "},
                                           std::pair<const char*, std::string>{"TextId", "{\"media_id\": \"42\"}"},
                                           std::pair<const char*, std::string>{"NegativeId", "{\"media_id\": -42}"},
                                           std::pair<const char*, std::string>{"FractionalId", "{\"media_id\": 4.2}"},
                                           std::pair<const char*, std::string>{"HugeId", "{\"media_id\": 1e20}"},
                                           std::pair<const char*, std::string>{"NoId", "{}"}),
                         [](const auto& info) { return std::string(info.param.first); });

TEST_F(MscCInterface, UploadRefusedByTheServer) {
  sim.SetFault("/api/v2/server/media", Fault{Fault::kStatus, 0, 0, 413, ""});
  const auto file = temp / "up.mdx";
  sdk_test::write_text(file, "MDX");
  uint64_t id = 0;
  EXPECT_EQ(MSC_SetMDXFile("u", file.c_str(), &id), -12);
  sim.SetFault("/", Fault{Fault::kBadJson});
  EXPECT_EQ(MSC_SetMDXFile("u", file.c_str(), &id), -12);
}

// ---- the shared library

// The defined global symbols of the library's dynamic symbol table, read
// from the ELF file itself.
std::set<std::string> exported_symbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof(header));
  const auto section = [&](size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof(s));
    return s;
  };
  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynsym = section(i);
    if (dynsym.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr strtab = section(dynsym.sh_link);
    for (size_t k = 1; k < dynsym.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + dynsym.sh_offset + k * sizeof(Elf64_Sym), sizeof(symbol));
      const int binding = ELF64_ST_BIND(symbol.st_info);
      if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      names.insert(bytes.data() + strtab.sh_offset + symbol.st_name);
    }
  }
  return names;
}

TEST(MscLibrary, ExportsOnlyTheCInterface) {
  const std::set<std::string> expected = {
      "MSC_Open", "MSC_OpenFile", "MSC_Close", "MSC_GetMPSList", "MSC_GetMPSListXML", "MSC_GetMPSData",
      "MSC_GetMPSDataXML", "MSC_WriteIccProfileToFile", "MSC_WriteAllIccProfilesToFile", "MSC_AddReceiver",
      "MSC_RemoveReceiver", "MSC_StartMonitoring", "MSC_StopMonitoring", "MSC_Update", "MSC_GetPrinterStatus",
      "MSC_SetMDXToPrinter", "MSC_GetMDXData", "MSC_GetPrinters", "MSC_GetServerInfo", "MSC_UpdatePrinterList",
      "MSC_SearchServers", "MSC_DeleteSearchedInfo", "MSC_GetMDXFileFromServer", "MSC_GetMDXFile",
      "MSC_SetMDXFileToServer", "MSC_SetMDXFile"};
  const std::string path = (sdk_test::bin_dir() / "libMSC_MIL.so").string();
  std::set<std::string> exported = exported_symbols(path);
  // The sanitizer runtime's interceptors are not the library's.
  for (auto it = exported.begin(); it != exported.end();) {
    it = it->rfind("__", 0) == 0 ? exported.erase(it) : std::next(it);
  }
  EXPECT_EQ(exported, expected);
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  EXPECT_EQ(::dlsym(library, "MSC_ExportMDXFile"), nullptr);
  ::dlclose(library);
}

struct Binding {
  void* library = nullptr;
  int (*open)(const char*, int) = nullptr;
  int (*close)(int) = nullptr;
  int (*add_receiver)(int, MSC_ReceiverFunc, const void*) = nullptr;
  int (*get_list)(int, int, int*, char*, const char*) = nullptr;

  bool Load() {
    library = ::dlopen((sdk_test::bin_dir() / "libMSC_MIL.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    open = reinterpret_cast<decltype(open)>(::dlsym(library, "MSC_Open"));
    close = reinterpret_cast<decltype(close)>(::dlsym(library, "MSC_Close"));
    add_receiver = reinterpret_cast<decltype(add_receiver)>(::dlsym(library, "MSC_AddReceiver"));
    get_list = reinterpret_cast<decltype(get_list)>(::dlsym(library, "MSC_GetMPSList"));
    return open != nullptr && close != nullptr && add_receiver != nullptr && get_list != nullptr;
  }
};

std::atomic<int> g_callback_state{0};

// Unloading the library with a printer open and its callback running: the
// unload stops the listener and waits for the callback, and no thread of the
// library runs afterwards.
TEST_F(MscCInterface, UnloadWaitsForARunningCallback) {
  Binding lib;
  ASSERT_TRUE(lib.Load()) << ::dlerror();
  const int handle = lib.open(serial.c_str(), MSC_OPEN_BY_SERIAL_LOCAL);
  ASSERT_GT(handle, 0);
  g_callback_state = 0;
  ASSERT_EQ(lib.add_receiver(handle, [](int, int, const char*, const void*) {
              g_callback_state = 1;
              std::this_thread::sleep_for(std::chrono::milliseconds(300));
              g_callback_state = 2;
            }, nullptr), 0);
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
  };
  const auto before = threads();
  ASSERT_TRUE(notify(msc_sim::MediadeskSim::MediaUpdate(serial, "1")));
  ASSERT_TRUE(msc_test::wait_until([] { return g_callback_state == 1; }));
  EXPECT_EQ(::dlclose(lib.library), 0);
  EXPECT_EQ(g_callback_state.load(), 2);
  // The listener's two threads and the notification worker are gone.
  EXPECT_TRUE(msc_test::wait_until([&] { return threads() <= before - 2; }, 2000)) << threads() << " " << before;
}

// The library, loaded as the main program loads it, against the service
// program started on loopback.
TEST(MscEndToEnd, LibraryAgainstTheServiceProgram) {
  int out[2];
  int in[2];
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(in), 0);
  const std::string program = (sdk_test::bin_dir() / "msc_sim_server").string();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(in[0], STDIN_FILENO);
    ::close(out[0]);
    ::close(in[1]);
    ::execl(program.c_str(), program.c_str(), "--printer", "E2E1", "--mdx", "film,5,film.mdx,CONTENT",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  char line[128] = {};
  size_t got = 0;
  while (got < sizeof(line) - 1) {
    const ssize_t n = ::read(out[0], line + got, 1);
    if (n <= 0 || line[got] == '\n') break;
    ++got;
  }
  unsigned discovery = 0;
  unsigned http = 0;
  ASSERT_EQ(std::sscanf(line, "discovery %u http %u", &discovery, &http), 2) << line;
  sdk_test::TempDir dir;
  sdk_test::ScopedEnv port("ZUVRA_MSC_DISCOVERY_PORT", std::to_string(discovery).c_str());

  Binding lib;
  ASSERT_TRUE(lib.Load()) << ::dlerror();
  const int handle = lib.open("E2E1", MSC_OPEN_BY_SERIAL_LOCAL);
  ASSERT_GT(handle, 0);
  int size = 0;
  ASSERT_EQ(lib.get_list(handle, 5, &size, nullptr, "en"), -8);
  std::vector<char> buffer(static_cast<size_t>(size));
  ASSERT_EQ(lib.get_list(handle, 5, &size, buffer.data(), "en"), 0);
  EXPECT_STREQ(buffer.data(), "Printer E2E1");
  auto* download = reinterpret_cast<int (*)(const char*, uint64_t, const char*)>(::dlsym(lib.library, "MSC_GetMDXFile"));
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download("film", 5, dir.str().c_str()), 0);
  EXPECT_EQ(sdk_test::read_text(dir / "film.mdx"), "CONTENT");
  EXPECT_EQ(lib.close(handle), 0);
  ::dlclose(lib.library);

  ::close(in[1]);  // the program ends when its input closes
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(out[0]);
}

}  // namespace
