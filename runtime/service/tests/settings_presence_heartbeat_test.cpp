#include "runtime/service/settings_presence_heartbeat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QTimer>

#include <gtest/gtest.h>

#include "platform/paths/platform_paths.h"
#include "services/diagnostics/breadcrumbs.h"
#include "services/diagnostics/heartbeat.h"
#include "settings/document/rip_settings.h"
#include "testing/runtime/core_application.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

fs::path config_folder(const std::string& name) { return platform_user_config_dir(name).path; }

std::size_t heartbeat_breadcrumbs() {
  const auto crumbs = diagnostics_recent_breadcrumbs();
  return static_cast<std::size_t>(std::count_if(crumbs.begin(), crumbs.end(), [](const DiagnosticsBreadcrumb& crumb) {
    return crumb.name == "gui_event_loop_heartbeat";
  }));
}

TEST(SettingsPresence, AnyEntryAtThePathCountsAndNothingElse) {
  testing::TempUserHomes homes;
  const std::string folder = RipSettings::app_config_dir_name();
  EXPECT_FALSE(runtime_app_config_file_exists(folder.c_str(), "settings.json"));
  EXPECT_FALSE(runtime_settings_file_present());  // a first launch

  fs::create_directories(config_folder(folder) / "settings.json");  // a folder in its place
  EXPECT_TRUE(runtime_app_config_file_exists(folder.c_str(), "settings.json"));
  EXPECT_TRUE(runtime_settings_file_present());

  // A null folder name is the empty one; an unresolvable path is absent.
  EXPECT_EQ(runtime_app_config_file_exists(nullptr, "settings.json"),
            runtime_app_config_file_exists("", "settings.json"));
  EXPECT_FALSE(runtime_app_config_file_exists(folder.c_str(), ""));
}

TEST(SettingsPresence, TheFormerProductsSettingsMeanNoFirstLaunch) {
  testing::TempUserHomes homes;
  std::ofstream(config_folder("KELMORIN") / "settings.json") << "{}";
  EXPECT_TRUE(runtime_settings_file_present());
}

TEST(EventLoopHeartbeat, EveryTickBeatsAndOnlyTheFirstLeavesABreadcrumb) {
  diagnostics_clear_breadcrumbs();
  RuntimeEventLoopHeartbeat heartbeat;
  const std::uint64_t before = diagnostics_heartbeat_count();
  for (int i = 0; i < 3; ++i) heartbeat.tick();
  EXPECT_EQ(diagnostics_heartbeat_count(), before + 3);
  EXPECT_GT(diagnostics_last_heartbeat_steady_ms(), 0);
  EXPECT_EQ(heartbeat_breadcrumbs(), 1u);
}

class EventLoopHeartbeatTimer : public testing::CoreApplicationTest {};

TEST_F(EventLoopHeartbeatTimer, BeatsAtOnceThenEverySecondWhileTheLoopTurns) {
  diagnostics_clear_breadcrumbs();
  const std::uint64_t before = diagnostics_heartbeat_count();
  std::unique_ptr<QTimer> timer = start_runtime_event_loop_heartbeat();
  EXPECT_EQ(diagnostics_heartbeat_count(), before + 1);
  EXPECT_EQ(heartbeat_breadcrumbs(), 0u);  // the breadcrumb is the timer's
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);

  EXPECT_TRUE(process_events_until([&] { return diagnostics_heartbeat_count() >= before + 2; }));
  EXPECT_EQ(heartbeat_breadcrumbs(), 1u);
  timer.reset();
}

}  // namespace
}  // namespace dtf::gui::runtime
