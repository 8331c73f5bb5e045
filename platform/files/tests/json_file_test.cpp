#include "platform/files/json_file.h"

#include <random>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using namespace dtf::testing;

TEST(JsonFile, ParsesAStrictDocument) {
  TempDir dir;
  write_file(dir / "doc.json", R"({"name": "Zuvra", "dpi": [720, 1440]})");
  nlohmann::json value = 5;
  const BoundedReadResult r = parse_json_file_bounded_checked((dir / "doc.json").string(), 1 << 20, value);
  ASSERT_EQ(r.status, BoundedReadStatus::ok) << r.message;
  EXPECT_EQ(value["dpi"][1], 1440);
}

TEST(JsonFile, RejectsWhatIsNotOneStrictDocument) {
  TempDir dir;
  const char* texts[] = {"", "{\"a\": 1} // note", "/* c */ {}", "[1, 2,]", "{\"a\": 1,}", "{} {}", "{\"a\": tru}"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const fs::path path = dir / "bad.json";
    write_file(path, text);
    nlohmann::json value = 5;
    const BoundedReadResult r = parse_json_file_bounded_checked(path.string(), 0, value);
    EXPECT_EQ(r.status, BoundedReadStatus::parse_failed);
    EXPECT_EQ(r.message, "Cannot parse JSON: " + path.string());
    EXPECT_TRUE(value.is_null());
  }
}

TEST(JsonFile, ReadStatusesPassThrough) {
  TempDir dir;
  nlohmann::json value = 5;
  BoundedReadResult r = parse_json_file_bounded_checked((dir / "missing.json").string(), 0, value);
  EXPECT_EQ(r.status, BoundedReadStatus::not_found);
  EXPECT_TRUE(value.is_null());

  write_file(dir / "big.json", "[" + std::string(100, ' ') + "]");
  r = parse_json_file_bounded_checked((dir / "big.json").string(), 50, value);
  EXPECT_EQ(r.status, BoundedReadStatus::too_large);

  std::string error;
  bool not_found = false;
  EXPECT_FALSE(parse_json_file_bounded((dir / "missing.json").string(), 0, value, &error, &not_found));
  EXPECT_TRUE(not_found);
  EXPECT_TRUE(error.empty());
  write_file(dir / "ok.json", "[1]");
  EXPECT_TRUE(parse_json_file_bounded((dir / "ok.json").string(), 0, value, &error, &not_found));
  EXPECT_FALSE(not_found);
  EXPECT_EQ(value, nlohmann::json::array({1}));
}

TEST(JsonFile, WritesTheLibraryFormWithoutFinalNewline) {
  TempDir dir;
  const nlohmann::json value = {{"b", {1, 2}}, {"a", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}};
  const std::string path = (dir / "sub" / "out.json").string();
  std::string error = "stale";
  ASSERT_TRUE(write_json_file_atomic(path, value, 2, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(read_file(path),
            "{\n  \"a\": \"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\",\n  \"b\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(mode_bits(path), 0600u);
  ASSERT_TRUE(write_json_file_atomic(path, value, -1, nullptr));
  EXPECT_EQ(read_file(path), "{\"a\":\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\",\"b\":[1,2]}");
}

// A value holding bytes that are not UTF-8 cannot be written as JSON: the
// writer reports it instead of throwing, and the old file stays.
TEST(JsonFile, InvalidUtf8IsRefusedWithAMessage) {
  TempDir dir;
  const std::string path = (dir / "settings.json").string();
  write_file(path, "{}");
  std::string error;
  LogCapture log;
  EXPECT_FALSE(write_json_file_atomic(path, nlohmann::json{{"name", "bad \xFF byte"}}, 2, &error));
  EXPECT_EQ(error.rfind("Cannot serialize JSON for atomic write: ", 0), 0u) << error;
  EXPECT_EQ(read_file(path), "{}");
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
  EXPECT_TRUE(log.has("JsonFileIo JSON serialization failed: std::exception"));
  EXPECT_FALSE(write_json_file_atomic(path, nlohmann::json("\xC3"), -1, nullptr));
}

TEST(JsonFile, WriteFailureGivesTheMessageAndLogsTheCode) {
  TempDir dir;
  const std::string path = (dir / "out.json").string();
  platform::ScopedFileSyscalls sys;
  sys->write = [](int, const void*, std::size_t) -> ssize_t { return fail_with(ENOSPC); };
  std::string error;
  LogCapture log;
  EXPECT_FALSE(write_text_file_atomic_utf8(path, "{}", &error));
  EXPECT_EQ(error, "Cannot write temp file for atomic write: " + std::system_category().message(ENOSPC));
  EXPECT_TRUE(log.has("[WARN ] [diagnostics] JsonFileIo atomic write failed: disk_full"));
  EXPECT_FALSE(fs::exists(path));
}

TEST(JsonFileRobustness, HostileBytesNeverCrashTheReader) {
  TempDir dir;
  const fs::path path = dir / "fuzz.json";
  std::mt19937 rng(20240601);
  const std::string seeds[] = {R"({"a":[1,2,{"b":"c"}],"d":1.5e10})", "[[[[[[[[[[]]]]]]]]]]", "\"\\u00e9\\ud83d\\ude00\""};
  for (int i = 0; i < 400; ++i) {
    std::string bytes = seeds[i % 3];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng()); break;
        case 1: bytes.erase(at, 1); break;
        default: bytes.insert(at, 1, static_cast<char>(rng())); break;
      }
    }
    if (i % 50 == 0) bytes = std::string(2000, '[');
    write_file(path, bytes);
    nlohmann::json value;
    const std::uint64_t cap = (i % 2 == 0) ? 0 : 1 + rng() % 64;
    const BoundedReadResult r = parse_json_file_bounded_checked(path.string(), cap, value);
    if (r.status == BoundedReadStatus::ok) {
      // The parser admits only valid UTF-8, so whatever it read writes
      // back and reads back the same.
      ASSERT_TRUE(write_json_file_atomic(path.string(), value, 1, nullptr));
      nlohmann::json again;
      ASSERT_EQ(parse_json_file_bounded_checked(path.string(), 0, again).status, BoundedReadStatus::ok);
      EXPECT_EQ(again, value);
    } else {
      EXPECT_TRUE(value.is_null());
      EXPECT_FALSE(r.message.empty());
    }
  }
}

}  // namespace
}  // namespace dtf
