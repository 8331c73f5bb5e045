// The library's utilities, its trace log, and the checks and escapes that
// stand between texts from the network and structured text, paths and lock
// names.

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/media_service/atomic_file.h"
#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/tests/sim/mediadesk_sim.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/utility.h"

namespace {

using namespace msc;

TEST(MscUtility, ExtractPrinterModelNameStripsPrefixAndSuffix) {
  struct Case {
    const char* name;
    const char* model;
  } cases[] = {
      {"TAVIK TK-F210 Series Comm Driver", "TK-F210 Series"},
      {"TAVIK", "TAVIK"},                     // the prefix without its blank
      {" Comm Driver", " Comm Driver"},       // the suffix needs the prefix before it
      {"TAVIK  Comm Driver", " Comm Driver"},  // only the prefix goes: the suffix alone stays
      {"TAVIK TK-F210", "TK-F210"},
      {"Other TK Comm Driver", "Other TK Comm Driver"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractPrinterModelName(c.name), c.model) << c.name;
}

TEST(MscUtility, ToURLStringEncodesEverythingButUnreservedCharacters) {
  EXPECT_EQ(ToURLString("a b"), "a%20b");
  EXPECT_EQ(ToURLString("a/b"), "a%2fb");
  EXPECT_EQ(ToURLString("~x-y.z_"), "~x-y.z_");
  EXPECT_EQ(ToURLString("\n"), "%0a");
  EXPECT_EQ(ToURLString(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(ToURLString("\xC3\xA9"), "%c3%a9");
}

TEST(MscUtility, Utf8ToWideStringReplacesEveryNonAsciiByteOfAnInvalidText) {
  EXPECT_EQ(Utf8ToWideString("a\xC3\xA9", L"?"), std::wstring(L"a") + wchar_t(0xE9));
  // One invalid byte makes the valid é go too.
  EXPECT_EQ(Utf8ToWideString("a\xC3\xA9\xFF", L"?"), L"a???");
  EXPECT_EQ(Utf8ToWideString("\xC3", L"#"), L"#");
}

TEST(MscUtility, FormattedStrings) {
  EXPECT_EQ(stringFormatA("%s:%d", "x", 42), "x:42");
  EXPECT_EQ(stringFormatW(L"%ls-%d", L"ab", 7), L"ab-7");
  const std::wstring huge(600000, L'w');
  EXPECT_EQ(stringFormatW(L"%ls", huge.c_str()), L"");
}

TEST(MscUtility, TimeTexts) {
  struct tm t {};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 16;
  t.tm_hour = 15;
  t.tm_min = 4;
  t.tm_sec = 32;
  const Time time(t);
  EXPECT_EQ(time.ToString("/"), "2026/12/16 15:04:32");
  EXPECT_EQ(time.ToDateString("-"), "2026-12-16");
  EXPECT_EQ(time.ToStringW(L"/"), L"2026/12/16 15:04:32");
  // 24 characters at most: a long separator is cut.
  EXPECT_EQ(time.ToString("----").size(), 23u);
}

TEST(MscUtility, NumberConversionsNeverThrow) {
  size_t index = 99;
  EXPECT_EQ(msc::stoi(std::string("x"), &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(msc::stoi(std::string("12ab"), &index), 12);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(msc::stoul(std::string("ff"), nullptr, 16), 255u);
  EXPECT_EQ(msc::stoi(std::string("99999999999999999999")), 0);
  EXPECT_FLOAT_EQ(msc::stof(std::string("2.5")), 2.5f);
  EXPECT_EQ(msc::stoi(std::wstring(L"-7")), -7);
}

TEST(MscUtility, SubnetMaskOfLoopbackAndOfAnUnknownAddress) {
  EXPECT_EQ(GetSubnetMask("127.0.0.1"), "255.0.0.0");
  EXPECT_EQ(GetSubnetMask("203.0.113.77"), "");
}

TEST(MscUtility, CreateFolderMakesParents) {
  sdk_test::TempDir dir;
  EXPECT_TRUE(CreateFolder(dir / "a/b/c"));
  EXPECT_TRUE(CreateFolder(dir / "a/b/c"));
  sdk_test::write_text(dir / "file", "x");
  EXPECT_FALSE(CreateFolder(dir / "file"));
}

TEST(MscUtility, RandomFileNamesFollowThePattern) {
  const std::regex pattern("[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}\\.icc");
  const std::string a = RandomFileName(".icc");
  EXPECT_TRUE(std::regex_match(a, pattern)) << a;
  EXPECT_NE(a, RandomFileName(".icc"));
}

// ---- texts from the network

TEST(MscTextSafety, JsonStringsParseBackToTheSameText) {
  for (const std::string& text : {std::string("plain"), std::string("quote \" and \\ back"), std::string("line\nend\t\x01"),
                                 std::string("\",\"PRN\":\"injected")}) {
    const nlohmann::json parsed = nlohmann::json::parse("{\"k\":" + JsonString(text) + "}");
    EXPECT_EQ(parsed.at("k").get<std::string>(), text);
    EXPECT_EQ(parsed.size(), 1u);
  }
}

TEST(MscTextSafety, XmlTextEscapesMarkup) {
  EXPECT_EQ(XmlText("12"), "12");
  EXPECT_EQ(XmlText("<a>&'\""), "&lt;a&gt;&amp;&apos;&quot;");
}

TEST(MscTextSafety, NamesFromTheNetworkMustBeOneHarmlessComponent) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"SN12345", true},        {"TK-F210 Series", true}, {"a.b", true},
      {"", false},              {"../x", false},          {"..", false},
      {"a/b", false},           {"a\\b", false},          {"x..y", false},
      {"tab\there", false},     {"nl\n", false},          {std::string("nul\0x", 5), false},
      {"del\x7f", false},       {std::string(201, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeNameComponent(c.name), c.safe) << c.name;
}

TEST(MscTextSafety, DownloadNamesKeepOnlyTheirLastComponent) {
  EXPECT_EQ(FileNameForDownload("../x.icc", true, ".icc"), "x.icc");
  EXPECT_EQ(FileNameForDownload("/etc/passwd", true, ".icc"), "passwd");
  EXPECT_EQ(FileNameForDownload("\"profile 1.icc\"", true, ".icc"), "\"profile 1.icc\"");
  const std::regex random("[0-9a-f-]{19}\\.mdx");
  for (const char* name : {"", ".", "..", "dir/", "bad\x01name"}) {
    EXPECT_TRUE(std::regex_match(FileNameForDownload(name, true, ".mdx"), random)) << name;
  }
  EXPECT_TRUE(std::regex_match(FileNameForDownload("ignored.mdx", false, ".mdx"), random));
}

TEST(MscAtomicFile, ReplacesWholeOrNotAtAll) {
  sdk_test::TempDir dir;
  const auto target = dir / "profile.icc";
  sdk_test::write_text(target, "old");
  std::ifstream reader(target);  // a reader of the old file keeps it whole
  ASSERT_TRUE(WriteFileAtomically(target, "new content"));
  EXPECT_EQ(sdk_test::read_text(target), "new content");
  std::string old;
  std::getline(reader, old);
  EXPECT_EQ(old, "old");
  std::filesystem::create_directory(dir / "taken");
  sdk_test::write_text(dir / "taken" / "inside", "x");
  EXPECT_FALSE(WriteFileAtomically(dir / "taken", "bytes"));
  EXPECT_FALSE(WriteFileAtomically(dir / "missing-folder" / "f", "bytes"));
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // no temporary file left behind
}

// ---- the trace log

class MscLog : public ::testing::Test {
 protected:
  void SetUp() override { logger::Logger::Release(); }
  void TearDown() override { logger::Logger::Release(); }
  sdk_test::TempDir home;
  sdk_test::ScopedEnv env{"ZUVRA_LOG_HOME", home.str().c_str()};
  std::filesystem::path folder() const { return home / "ZUVRA/Tavik/deck-api-log"; }
};

TEST_F(MscLog, NoLoggerWithoutAUsableFolder) {
  logger::Logger::Initialize();
  EXPECT_EQ(logger::Logger::Get(), nullptr);
  // A plain file in its place, or a folder others can reach, switches nothing on.
  std::filesystem::create_directories(folder().parent_path());
  sdk_test::write_text(folder(), "x");
  logger::Logger::Initialize();
  EXPECT_EQ(logger::Logger::Get(), nullptr);
  std::filesystem::remove(folder());
  std::filesystem::create_directories(folder());
  std::filesystem::permissions(folder(), std::filesystem::perms(0755));
  logger::Logger::Initialize();
  EXPECT_EQ(logger::Logger::Get(), nullptr);
  std::filesystem::permissions(folder(), std::filesystem::perms(0500));
  logger::Logger::Initialize();
  EXPECT_EQ(logger::Logger::Get(), nullptr);
  std::filesystem::permissions(folder(), std::filesystem::perms(0700));
}

TEST_F(MscLog, LinesCarryTimeFunctionAndLine) {
  sdk_test::make_private_folder(folder());
  logger::Logger::Initialize();
  logger::Logger* log = logger::Logger::Get();
  ASSERT_NE(log, nullptr);
  log->LogTrace("MSC_Open", 42, std::string("handle 3"));
  log->LogTrace("Wide", 7, std::wstring(L"caf\u00e9"));
  const std::string name = std::filesystem::path(log->FilePath()).filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex("deck-log_\\d{4}-\\d{2}-\\d{2}_" + std::to_string(::getpid()) + "\\.log")))
      << name;
  const std::string text = sdk_test::read_text(log->FilePath());
  EXPECT_TRUE(std::regex_search(text, std::regex("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\tMSC_Open:42\thandle 3\n")))
      << text;
  EXPECT_NE(text.find("\tWide:7\tcaf\xC3\xA9\n"), std::string::npos) << text;
}

TEST_F(MscLog, TheClientTokenNeverReachesTheLog) {
  sdk_test::make_private_folder(folder());
  logger::Logger::Initialize();
  ASSERT_NE(logger::Logger::Get(), nullptr);
  msc_sim::MediadeskSim sim;
  ASSERT_TRUE(sim.Start());
  sim.SetToken("expected");
  std::ostringstream headers;
  HttpReceiver http;
  EXPECT_EQ(http.Get("127.0.0.1", sim.http_port(), "/api/v1/printers", {}, headers, nullptr, false, 2000), 401);
  const std::string text = sdk_test::read_text(logger::Logger::Get()->FilePath());
  EXPECT_NE(text.find("Error HTTP:401"), std::string::npos) << text;
  EXPECT_EQ(text.find("Mortevu"), std::string::npos) << text;
  EXPECT_NE(sim.Requests().at(0).head.find("Mortevu"), std::string::npos);
}

}  // namespace
