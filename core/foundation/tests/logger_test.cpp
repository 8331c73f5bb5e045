#include "core/foundation/logger.h"

#include <cctype>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;

// Whether `text` is `prefix`, then `digits_pattern` (a 9 stands for any
// decimal digit, other characters for themselves), then `suffix`. (std::regex
// trips GCC 12's uninitialised-use warning under the sanitizers.)
bool matches_digits(const std::string& text, const std::string& prefix, const std::string& digits_pattern,
                    const std::string& suffix) {
  if (text.size() != prefix.size() + digits_pattern.size() + suffix.size()) return false;
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = 0; i < digits_pattern.size(); ++i) {
    const char c = text[prefix.size() + i];
    const bool ok = digits_pattern[i] == '9' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == digits_pattern[i];
    if (!ok) return false;
  }
  return text.compare(prefix.size() + digits_pattern.size(), suffix.size(), suffix) == 0;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = Logger::instance().add_sink([this](LogLevel, const std::string& line) { lines_.push_back(line); });
    Logger::instance().configure_category_filters("*:debug");
  }
  void TearDown() override {
    Logger::instance().remove_sink(sink_);
    Logger::instance().disable_file_logging();
    Logger::instance().configure_category_filters("*:debug");
  }
  std::uint64_t sink_ = 0;
  std::vector<std::string> lines_;
};

TEST_F(LoggerTest, LineFormat) {
  Logger::instance().log(LogLevel::WARN, "value=", 42);
  Logger::instance().log(LogCategory::updater, LogLevel::ERROR, "bad");
  Logger::instance().log(LogLevel::DEBUG, "filtered by the global minimum");
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_TRUE(matches_digits(lines_[0], "", "99:99:99", " [WARN ] value=42")) << lines_[0];
  EXPECT_TRUE(matches_digits(lines_[1], "", "99:99:99", " [ERROR] [updater] bad")) << lines_[1];
}

TEST_F(LoggerTest, FilterTexts) {
  auto& log = Logger::instance();
  struct Case {
    const char* text;
    bool accepted;
    LogLevel general, diagnostics, updater;
  };
  const Case cases[] = {
      {"diagnostics=debug", true, LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG},
      {" General = WARN ; updater:3", true, LogLevel::WARN, LogLevel::DEBUG, LogLevel::ERROR},
      {"*:warn,general:info", true, LogLevel::INFO, LogLevel::WARN, LogLevel::WARN},
      {"general:info,bogus:debug", false, LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG},
      {"general", false, LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG},
      {",;,", false, LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG},
      {"general:loud", false, LogLevel::DEBUG, LogLevel::DEBUG, LogLevel::DEBUG},
  };
  for (const auto& c : cases) {
    log.configure_category_filters("*:error");
    EXPECT_EQ(log.configure_category_filters(c.text), c.accepted) << c.text;
    EXPECT_EQ(log.category_min_level(LogCategory::general), c.general) << c.text;
    EXPECT_EQ(log.category_min_level(LogCategory::diagnostics), c.diagnostics) << c.text;
    EXPECT_EQ(log.category_min_level(LogCategory::updater), c.updater) << c.text;
  }
  // Accepted, but the global minimum still drops DEBUG.
  log.configure_category_filters("diagnostics=debug");
  EXPECT_FALSE(log.enabled(LogCategory::diagnostics, LogLevel::DEBUG));
}

TEST_F(LoggerTest, EnvironmentCategories) {
  ScopedEnv filter("ZUVRA_LOG_FILTER", "");
  ScopedEnv categories("ZUVRA_LOG_CATEGORIES", "diagnostics");
  EXPECT_TRUE(Logger::instance().configure_category_filters_from_env());
  Logger::instance().log(LogLevel::INFO, "hidden");
  Logger::instance().log(LogCategory::diagnostics, LogLevel::INFO, "shown");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("shown"), std::string::npos);
}

TEST_F(LoggerTest, FileNamingRotationAndBanner) {
  TempDir dir;
  auto& log = Logger::instance();
  ASSERT_TRUE(log.configure_file_logging(dir.path().string(), "My App"));
  const std::filesystem::path path = log.current_log_path();
  EXPECT_EQ(path.parent_path(), dir.path());
  EXPECT_TRUE(matches_digits(path.filename().string(), "My_App_", "99999999", ".log")) << path;
  log.log(LogLevel::INFO, "first");
  log.flush_file();
  log.disable_file_logging();

  // A file at exactly 50 MiB rotates to .1 when it is next opened; .5 drops off.
  std::filesystem::resize_file(path, Logger::kRotateBytes);
  for (int n = 1; n <= 5; ++n) dtf::testing::write_file(path.string() + "." + std::to_string(n), std::to_string(n));
  ASSERT_TRUE(log.configure_file_logging(dir.path().string(), "My App"));
  EXPECT_EQ(std::filesystem::file_size(path.string() + ".1"), Logger::kRotateBytes);
  for (int n = 2; n <= 5; ++n) {
    EXPECT_EQ(dtf::testing::read_file(path.string() + "." + std::to_string(n)), std::to_string(n - 1));
  }
  log.log(LogLevel::WARN, "after rotation");
  const std::string text = dtf::testing::read_file(path);
  EXPECT_NE(text.find("] ===== logging started: " + path.string() + " =====\n"), std::string::npos);
  EXPECT_NE(text.find("[WARN ] after rotation\n"), std::string::npos);
  log.disable_file_logging();

  // Just under the limit: appended to.
  std::filesystem::resize_file(path, Logger::kRotateBytes - 1);
  ASSERT_TRUE(log.configure_file_logging(dir.path().string(), ""));
  EXPECT_NE(log.current_log_path().find("zuvra_"), std::string::npos);
  log.disable_file_logging();
  ASSERT_TRUE(log.configure_file_logging(dir.path().string(), "My App"));
  EXPECT_GT(std::filesystem::file_size(path), Logger::kRotateBytes - 1);
}

TEST_F(LoggerTest, RingKeepsNewestWithinLimits) {
  auto& log = Logger::instance();
  for (std::size_t i = 0; i < Logger::kRingMaxLines + 1; ++i) log.record_line("ring " + std::to_string(i), false);
  auto all = log.recent_lines_snapshot(0);
  ASSERT_EQ(all.size(), Logger::kRingMaxLines);
  EXPECT_EQ(all.front(), "ring 1");
  EXPECT_EQ(all.back(), "ring 5000");
  EXPECT_EQ(log.recent_lines_snapshot(10000).size(), Logger::kRingMaxLines);
  EXPECT_EQ(log.recent_lines_snapshot(2), (std::vector<std::string>{"ring 4999", "ring 5000"}));

  const std::string long_line(70000, 'x');
  log.record_line(long_line, false);
  const std::string stored = log.recent_lines_snapshot(1).front();
  EXPECT_EQ(stored, std::string(Logger::kRingMaxLineBytes, 'x') + "... [truncated]");

  // 4 MiB cap: 100 lines of 64 KiB cannot all stay.
  for (int i = 0; i < 100; ++i) log.record_line(std::string(60000, 'y'), false);
  std::uint64_t total = 0;
  for (const auto& l : log.recent_lines_snapshot(0)) total += l.size() + 1;
  EXPECT_LE(total, Logger::kRingMaxBytes);
}

TEST_F(LoggerTest, ExternalLinesSkipSinksAndFlushWhenImportant) {
  TempDir dir;
  auto& log = Logger::instance();
  ASSERT_TRUE(log.configure_file_logging(dir.path().string(), "ext"));
  log.append_external_line("plain");
  log.append_external_line("boom [CRASH]");
  EXPECT_TRUE(lines_.empty());
  const std::string text = dtf::testing::read_file(log.current_log_path());
  EXPECT_NE(text.find(" [UI   ] boom [CRASH]\n"), std::string::npos);
  EXPECT_NE(text.find(" [UI   ] plain\n"), std::string::npos);  // flushed along with the later line
}

TEST_F(LoggerTest, SinkIdsIncreaseAndRemovalKeepsOrder) {
  auto& log = Logger::instance();
  EXPECT_EQ(log.add_sink({}), 0u);
  const auto a = log.add_sink([](LogLevel, const std::string&) {});
  const auto b = log.add_sink([](LogLevel, const std::string&) {});
  EXPECT_EQ(b, a + 1);
  EXPECT_TRUE(log.remove_sink(a));
  EXPECT_FALSE(log.remove_sink(a));
  EXPECT_TRUE(log.remove_sink(b));
}

struct ThrowingPiece {};
std::ostream& operator<<(std::ostream& out, const ThrowingPiece&) {
  throw std::runtime_error("cannot format");
  return out;
}

TEST_F(LoggerTest, LoggingNeverThrows) {
  EXPECT_NO_THROW(Logger::instance().log(LogLevel::ERROR, "before ", ThrowingPiece{}));
  EXPECT_NO_THROW(Logger::instance().log(LogCategory::updater, LogLevel::ERROR, ThrowingPiece{}));
  EXPECT_TRUE(lines_.empty());
  const auto failing =
      Logger::instance().add_sink([](LogLevel, const std::string&) { throw std::runtime_error("sink failed"); });
  EXPECT_NO_THROW(Logger::instance().log(LogLevel::WARN, "still delivered"));
  Logger::instance().remove_sink(failing);
  ASSERT_EQ(lines_.size(), 1u);
}

// While the folder cannot be made, file logging stays on without a file and
// every line tries again; the first line after the obstacle is gone opens
// the file.
TEST_F(LoggerTest, UnopenableFolderIsRetriedByEveryLine) {
  TempDir dir;
  const std::filesystem::path blocked = dir / "logs";
  dtf::testing::write_file(blocked, "a file where the folder should be");
  auto& log = Logger::instance();
  EXPECT_FALSE(log.configure_file_logging(blocked.string(), "app"));
  EXPECT_EQ(log.current_log_path(), "");
  log.log(LogLevel::INFO, "lost to the file, kept in the ring");
  EXPECT_EQ(log.current_log_path(), "");
  EXPECT_NE(log.recent_lines_snapshot(1).front().find("kept in the ring"), std::string::npos);

  std::filesystem::remove(blocked);
  log.log(LogLevel::WARN, "reaches the file");
  const std::string path = log.current_log_path();
  ASSERT_FALSE(path.empty());
  const std::string text = dtf::testing::read_file(path);
  EXPECT_NE(text.find("===== logging started: "), std::string::npos);
  EXPECT_NE(text.find("[WARN ] reaches the file\n"), std::string::npos);
  EXPECT_EQ(text.find("lost to the file"), std::string::npos);
}

}  // namespace
}  // namespace dtf
