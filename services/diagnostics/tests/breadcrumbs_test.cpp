#include "services/diagnostics/breadcrumbs.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

class Breadcrumbs : public ::testing::Test {
 protected:
  void SetUp() override { diagnostics_clear_breadcrumbs(); }
  void TearDown() override { diagnostics_clear_breadcrumbs(); }
};

TEST_F(Breadcrumbs, RecordsNameAndFieldsAndWritesOneLogLine) {
  testing::LogCapture log;
  diagnostics_record_breadcrumb("gui_startup_phase", {{"phase", "load_settings"}});
  const auto crumbs = diagnostics_recent_breadcrumbs();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].name, "gui_startup_phase");
  ASSERT_EQ(crumbs[0].fields.size(), 1u);
  EXPECT_EQ(crumbs[0].fields[0], (std::pair<std::string, std::string>{"phase", "load_settings"}));
  EXPECT_GT(crumbs[0].unix_ms, 0);
  EXPECT_TRUE(log.has("breadcrumb gui_startup_phase phase=load_settings"));
}

TEST_F(Breadcrumbs, RingKeepsTheMostRecentOnes) {
  const std::size_t total = kDiagnosticsBreadcrumbCapacity + 10;
  for (std::size_t i = 0; i < total; ++i) diagnostics_record_breadcrumb("step", {{"i", std::to_string(i)}});
  const auto crumbs = diagnostics_recent_breadcrumbs();
  ASSERT_EQ(crumbs.size(), kDiagnosticsBreadcrumbCapacity);
  EXPECT_EQ(crumbs.front().fields[0].second, "10");
  EXPECT_EQ(crumbs.back().fields[0].second, std::to_string(total - 1));
}

// A value taken from a file name or a server answer must not be able to
// start a new line in the log or the report.
TEST_F(Breadcrumbs, ControlCharactersCannotForgeLines) {
  testing::LogCapture log;
  diagnostics_record_breadcrumb("import\nfake", {{"path", "a.png\n2024-01-01 [ERROR] forged\r\x1b[31m"}});
  const auto crumbs = diagnostics_recent_breadcrumbs();
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].name, "import fake");
  EXPECT_EQ(crumbs[0].fields[0].second.find_first_of("\n\r\x1b"), std::string::npos);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos);
}

TEST_F(Breadcrumbs, LongValuesAreCutAtACharacterBoundary) {
  // Two-byte characters, so that the limit falls inside one of them.
  std::string value;
  while (value.size() < kDiagnosticsBreadcrumbTextLimit + 3) value += "\xC3\xA9";  // é
  value = "x" + value;
  diagnostics_record_breadcrumb("long", {{"v", value}});
  const std::string kept = diagnostics_recent_breadcrumbs().at(0).fields.at(0).second;
  EXPECT_LE(kept.size(), kDiagnosticsBreadcrumbTextLimit);
  EXPECT_EQ(kept.size() % 2, 1u);  // "x" and whole two-byte characters only
  EXPECT_EQ(kept.substr(0, 3), "x\xC3\xA9");
  EXPECT_EQ(kept.substr(kept.size() - 2), "\xC3\xA9");
}

}  // namespace
}  // namespace dtf
