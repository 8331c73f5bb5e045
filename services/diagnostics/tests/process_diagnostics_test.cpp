// The GUI process's diagnostics: its folder and log file, and the hang
// watchdog's rule over the heartbeat.
#include <filesystem>

#include <gtest/gtest.h>

#include "services/diagnostics/process_diagnostics.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

TEST(ProcessDiagnostics, HeartbeatIsOverdueOnlyAfterFortyFiveSilentSeconds) {
  EXPECT_FALSE(diagnostics_heartbeat_overdue(0, 1'000'000)) << "no beat yet: the loop has not started";
  EXPECT_FALSE(diagnostics_heartbeat_overdue(1000, 1000 + kDiagnosticsHangThresholdMs));
  EXPECT_TRUE(diagnostics_heartbeat_overdue(1000, 1001 + kDiagnosticsHangThresholdMs));
}

TEST(ProcessDiagnostics, FolderIsPreparedUnderTheGivenRootAndServicesStopCleanly) {
  testing::TempDir root;
  ProcessDiagnosticsOptions options;
  options.process_name = "zuvra_gui";
  options.diagnostics_root = root.path().string();
  const ProcessDiagnosticsInfo info = initialize_process_diagnostics(options);
  EXPECT_TRUE(info.ok) << info.message;
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "diagnostics"));

  start_diagnostics_hang_watchdog();
  start_diagnostics_hang_watchdog();  // a second start changes nothing
  EXPECT_TRUE(diagnostics_hang_watchdog_running());
  start_diagnostics_background_uploader();
  stop_diagnostics_hang_watchdog();
  stop_diagnostics_background_uploader();
  EXPECT_FALSE(diagnostics_hang_watchdog_running());
  stop_diagnostics_hang_watchdog();
}

}  // namespace
}  // namespace dtf
