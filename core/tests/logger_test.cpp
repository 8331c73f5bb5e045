#include "core/foundation/logger.h"


#include <gtest/gtest.h>

#include "core/tests/test_support.h"

namespace dtf {
namespace {

using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;

bool all_digits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "HH:MM:SS" at the start of a line.
bool is_clock(const std::string& line) {
  return line.size() >= 8 && all_digits(line.substr(0, 2)) && line[2] == ':' && all_digits(line.substr(3, 2)) &&
         line[5] == ':' && all_digits(line.substr(6, 2));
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
  EXPECT_TRUE(is_clock(lines_[0]) && lines_[0].substr(8) == " [WARN ] value=42") << lines_[0];
  EXPECT_TRUE(is_clock(lines_[1]) && lines_[1].substr(8) == " [ERROR] [updater] bad") << lines_[1];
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
  const std::string name = path.filename().string();
  ASSERT_EQ(name.size(), std::string("My_App_20260305.log").size()) << name;
  EXPECT_EQ(name.substr(0, 7), "My_App_");
  EXPECT_TRUE(all_digits(name.substr(7, 8))) << name;
  EXPECT_EQ(name.substr(15), ".log");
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

}  // namespace
}  // namespace dtf
