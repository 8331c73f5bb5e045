#include "services/updates/update_guard.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;

UpdateCheckResult successful(bool available, bool mandatory, const std::string& version = "99.1.0") {
  UpdateCheckResult result;
  result.request_ok = true;
  result.update_available = available;
  result.mandatory = mandatory;
  result.latest_version = version;
  result.latest_build_id = "b7";
  return result;
}

UpdateCheckResult failed(const std::string& error) {
  UpdateCheckResult result;
  result.error = error;
  return result;
}

nlohmann::json latch_document(const AppVersionInfo& app, std::int64_t schema, nlohmann::json usage, bool grace,
                              bool latched) {
  nlohmann::json doc = {{"current_version", app.version}, {"current_build_id", app.build_id},
                        {"channel", app.channel},         {"platform", app.platform},
                        {"arch", app.arch},               {"grace_active", grace},
                        {"active_usage_seconds", usage},  {"mandatory_latched", latched},
                        {"latest_version", "99.0.0"},     {"latest_build_id", "b1"}};
  if (schema >= 2) doc["schema_version"] = schema;
  return doc;
}

UpdateManager::CheckFunction never_called() {
  return [](const UpdateCheckRequest&) -> UpdateCheckResult { throw std::logic_error("no check expected"); };
}

TEST(VersionOrder, NumericCoresPrereleasesAndInvalidTexts) {
  EXPECT_EQ(compare_version_strings("1.10.0", "1.9.9"), 1);
  EXPECT_EQ(compare_version_strings("1.2", "1.2.0"), 0);
  EXPECT_EQ(compare_version_strings("01.002", "1.2"), 0);
  EXPECT_EQ(compare_version_strings("1.2.0-beta", "1.2.0"), -1);
  EXPECT_EQ(compare_version_strings("1.2.0-beta.11", "1.2.0-beta.2"), 1);
  EXPECT_EQ(compare_version_strings("1.2.0-1", "1.2.0-alpha"), -1);
  EXPECT_EQ(compare_version_strings("1.2.0+build5", "1.2.0"), 0);
  EXPECT_EQ(compare_version_strings("nightly", "0.0.1"), -1);
  EXPECT_EQ(compare_version_strings("", ""), 0);
  EXPECT_TRUE(is_same_version_rebuild_stale("0.1.8", "1331", "0.1.8", "1332"));
  EXPECT_FALSE(is_same_version_rebuild_stale("0.1.8", "1331", "0.1.8", " 1331 "));
  EXPECT_FALSE(is_same_version_rebuild_stale("0.1.8", "1331", "0.1.9", "1332"));
}

TEST(UpdatePolicy, OlderVersionsAreNeverOffered) {
  EXPECT_EQ(decide_update_policy({false, true, true, "1.0", "a", "2.0", "b"}).message, "Update check unavailable.");
  const UpdateDecision older = decide_update_policy({true, true, true, "2.0", "a", "1.0", "b"});
  EXPECT_EQ(older.kind, UpdateDecisionKind::none);
  EXPECT_EQ(older.message, "No update available.");
  const UpdateDecision mandatory = decide_update_policy({true, true, true, "1.0", "a", "2.0", "b"});
  EXPECT_EQ(mandatory.kind, UpdateDecisionKind::mandatory);
  EXPECT_EQ(mandatory.message, "A mandatory update is required.");
  const UpdateDecision rebuild = decide_update_policy({true, true, false, "1.0", "a", "1.0", "b"});
  EXPECT_TRUE(rebuild.same_version_rebuild);
  EXPECT_EQ(rebuild.message, "A newer build of this version is available.");
}

TEST(UpdateManager, FreshStateAndTheBuiltInCheckerWithoutAService) {
  TempDir dir;
  const std::string latch = (dir / "latch.json").string();
  UpdateManager manager({}, latch);
  const UpdateGuardResult cached = manager.evaluate_cached();
  EXPECT_TRUE(cached.allowed);
  EXPECT_EQ(cached.state, 0u);
  EXPECT_EQ(cached.message, "No update available.");
  EXPECT_EQ(manager.current_status_text(), "Update check not started.");

  const UpdateGuardResult unavailable = manager.refresh_and_evaluate();
  EXPECT_TRUE(unavailable.allowed);
  EXPECT_EQ(unavailable.state, 3u);
  EXPECT_EQ(unavailable.message, "Update check unavailable.");
  EXPECT_FALSE(std::filesystem::exists(latch));  // only successful checks write the latch
}

TEST(UpdateManager, DeadlineStagesFollowActiveUse) {
  UpdateManager manager(never_called(), {});
  manager.observe_check_result(successful(true, true));
  const std::pair<std::uint64_t, std::pair<std::uint32_t, std::uint64_t>> table[] = {
      {71999, {1, 14401}}, {72000, {2, 14400}}, {82799, {2, 3601}},
      {82800, {3, 3600}},  {86399, {3, 1}},     {86400, {4, 0}},
  };
  std::uint64_t used = 0;
  for (const auto& [usage, expected] : table) {
    manager.record_active_usage(usage - used);
    used = usage;
    const UpdateDeadlineStatus status = manager.deadline_status();
    EXPECT_EQ(status.stage, expected.first) << usage;
    EXPECT_EQ(status.remaining_seconds, expected.second) << usage;
  }
  manager.record_active_usage(60);
  EXPECT_EQ(manager.deadline_status().active_usage_seconds, kMandatoryUpdateGraceSeconds);
  // An expired grace refuses only after a fresh check confirms the update.
  EXPECT_TRUE(manager.evaluate_cached().allowed);
  const UpdateGuardResult refused = manager.observe_check_result(successful(true, true));
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.state, 2u);
  EXPECT_EQ(refused.message, "The mandatory update grace period has expired.");
  // A failed check lifts the refusal; the grace stays.
  const UpdateGuardResult lifted = manager.observe_check_result(failed("timeout"));
  EXPECT_TRUE(lifted.allowed);
  EXPECT_EQ(lifted.message, "Update check unavailable; the saved update deadline is preserved.");
  EXPECT_EQ(manager.current_status_text(), "Update check unavailable: timeout");
  EXPECT_TRUE(manager.last_result()->request_ok);  // a failed check never replaces a successful one
}

TEST(UpdateManager, ActiveUseStopsAtTheGraceAndDoesNotRewriteTheLatch) {
  TempDir dir;
  const std::string latch = (dir / "latch.json").string();
  UpdateManager manager(never_called(), latch);
  manager.observe_check_result(successful(true, true));
  manager.record_active_usage(86380);
  manager.record_active_usage(60);
  EXPECT_EQ(manager.deadline_status().active_usage_seconds, 86400u);
  const std::string saved = read_file(latch);
  manager.record_active_usage(60);
  EXPECT_EQ(read_file(latch), saved);
  EXPECT_EQ(nlohmann::json::parse(saved)["active_usage_seconds"], 86400);
}

TEST(UpdateManager, OptionalUpdateEndsAMandatoryGraceOnDisk) {
  TempDir dir;
  const std::string latch = (dir / "latch.json").string();
  UpdateManager manager(never_called(), latch);
  manager.observe_check_result(successful(true, true));
  manager.record_active_usage(500);
  manager.observe_check_result(successful(true, false));
  const nlohmann::json saved = nlohmann::json::parse(read_file(latch));
  EXPECT_EQ(saved["grace_active"], false);
  EXPECT_EQ(saved["active_usage_seconds"], 0);
  EXPECT_EQ(saved["schema_version"], 2);
}

TEST(UpdateManager, LatchIsRestoredOnlyForTheSameBuild) {
  TempDir dir;
  const std::string latch = (dir / "latch.json").string();
  const AppVersionInfo app = current_app_version_info();

  write_file(latch, latch_document(app, 2, 50000, true, false).dump());
  {
    UpdateManager manager(never_called(), latch);
    const UpdateGuardResult cached = manager.evaluate_cached();
    EXPECT_TRUE(cached.allowed);
    EXPECT_EQ(cached.state, 3u);
    EXPECT_EQ(cached.message, "Saved update deadline is waiting for an online confirmation.");
    EXPECT_EQ(cached.deadline.stage, 1u);
    EXPECT_EQ(cached.deadline.remaining_seconds, 36400u);
  }
  for (const auto& [usage, expected] : {std::pair<nlohmann::json, std::uint64_t>{100000, 86400}, {-5, 0}, {12.5, 0}}) {
    write_file(latch, latch_document(app, 2, usage, true, false).dump());
    EXPECT_EQ(UpdateManager(never_called(), latch).deadline_status().active_usage_seconds, expected) << usage;
  }
  write_file(latch, latch_document(app, 1, 0, false, true).dump());
  const UpdateDeadlineStatus legacy = UpdateManager(never_called(), latch).deadline_status();
  EXPECT_EQ(legacy.stage, 4u);
  EXPECT_TRUE(legacy.latest_version.empty());

  AppVersionInfo other = app;
  other.build_id += "x";
  write_file(latch, latch_document(other, 2, 50000, true, false).dump());
  EXPECT_EQ(UpdateManager(never_called(), latch).deadline_status().stage, 0u);

  nlohmann::json wrong_type = latch_document(app, 2, 50000, true, false);
  wrong_type["grace_active"] = "yes";
  write_file(latch, wrong_type.dump());
  testing::LogCapture log;
  EXPECT_EQ(UpdateManager(never_called(), latch).deadline_status().stage, 0u);
  write_file(latch, "{not json");
  EXPECT_EQ(UpdateManager(never_called(), latch).deadline_status().stage, 0u);
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("UpdateManager: ignoring mandatory latch state '" + latch + "': "), std::string::npos);
}

TEST(UpdateHeadline, FollowsTheVerdict) {
  UpdateGuardResult guard;
  EXPECT_EQ(format_update_guard_headline(guard, UiLanguage::English), "No update available.");
  guard.state = 3;
  EXPECT_EQ(format_update_guard_headline(guard, UiLanguage::English), "Update check unavailable (non-blocking).");
  guard.state = 2;
  EXPECT_EQ(format_update_guard_headline(guard, UiLanguage::English), "A mandatory update is required before RIP.");
  guard.check.manual_download_required = true;
  const std::string manual = format_update_guard_headline(guard, UiLanguage::English);
  EXPECT_NE(manual.find("\nhttps://"), std::string::npos);
}

}  // namespace
}  // namespace dtf
