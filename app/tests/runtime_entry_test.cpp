// The entry's helpers in-process: the legacy-shell switch and variable,
// the probe verdict, and the diagnostics options of the GUI process.
#include <string>

#include <gtest/gtest.h>

#include "app/runtime_entry.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

TEST(RuntimeEntry, LegacyShellVariableCountsUnlessEmptyOrStartingWithZero) {
  struct Row {
    const char* value;  // nullptr: unset
    bool legacy;
  };
  for (const Row& row : {Row{nullptr, false}, Row{"", false}, Row{"0", false}, Row{"0yes", false},
                         Row{"1", true}, Row{"yes", true}, Row{" 0", true}}) {
    testing::ScopedEnv env("DTF_LEGACY_MAIN_SHELL", row.value);
    EXPECT_EQ(product_gui_legacy_shell_requested({}), row.legacy) << (row.value ? row.value : "(unset)");
  }
  testing::ScopedEnv unset("DTF_LEGACY_MAIN_SHELL", nullptr);
  ProductGuiRuntimeOptions options;
  options.legacy_main_shell = true;
  EXPECT_TRUE(product_gui_legacy_shell_requested(options));
}

TEST(RuntimeEntry, ProbeVerdictNeedsABooleanOkTrue) {
  EXPECT_TRUE(parse_probe_ok(R"({"ok":true})"));
  EXPECT_FALSE(parse_probe_ok(R"({"ok":"true"})"));
  EXPECT_FALSE(parse_probe_ok(R"({"details":"x"})"));
  EXPECT_FALSE(parse_probe_ok("not json"));
  EXPECT_FALSE(parse_probe_ok("[true]"));
  EXPECT_EQ(qt_disabled_probe_json(), R"({"details":"Qt UI is not enabled in this build.","ok":false})");
}

TEST(RuntimeEntry, DiagnosticsRootFollowsTheConfigurationHomeOnlyWhenItIsSet) {
  testing::TempUserHomes homes;
  ProcessDiagnosticsOptions options = make_gui_process_diagnostics_options(true, "ZUVRA");
  EXPECT_EQ(options.product_display_name, "ZUVRA GUI");
  EXPECT_EQ(options.process_name, "zuvra_gui");
  EXPECT_TRUE(options.production);
  EXPECT_EQ(options.diagnostics_root, (homes.config_home() / "ZUVRA").string());
  options = make_gui_process_diagnostics_options(false, "ZUVRA");
  EXPECT_EQ(options.diagnostics_root, (homes.config_home() / "ZUVRA" / "development_diagnostics").string());
  testing::ScopedEnv unset("ZUVRA_CONFIG_HOME", nullptr);
  EXPECT_TRUE(make_gui_process_diagnostics_options(true, "ZUVRA").diagnostics_root.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime
