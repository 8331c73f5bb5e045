// The built program run as a child, one command line per row: what it
// prints, what it writes and the exit code it ends with.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/process/child_process.h"
#include "services/updates/app_version.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

fs::path program_path() {
  const char* bin = std::getenv("ZUVRA_TEST_BIN_DIR");
  return bin ? fs::path(bin) / "zuvra" : fs::path("zuvra");
}

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A configuration home of its own for every run, so that nothing of the
// user's (or of another test's) settings is read or written.
ProgramRun run_program(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& config_home,
                const std::vector<std::pair<QString, QString>>& extra_env = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZUVRA_CONFIG_HOME", QString::fromStdString((config_home / "config").string()));
  env.insert("ZUVRA_CACHE_HOME", QString::fromStdString((config_home / "cache").string()));
  env.insert("ZUVRA_LOG_HOME", QString::fromStdString((config_home / "logs").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DTF_LEGACY_MAIN_SHELL");
  for (const auto& [name, value] : extra_env) env.insert(name, value);
  process.setProcessEnvironment(env);
  QStringList list;
  for (const std::string& argument : arguments) list << QString::fromStdString(argument);
  process.start(QString::fromStdString(program.string()), list);
  ProgramRun run;
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json single_json_line(const std::string& out) {
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than one line: " << out;
  return nlohmann::json::parse(out.substr(0, out.find('\n')), nullptr, false);
}

const char* const kHelpText =
    "ZUVRA shared Qt runtime\n"
    "\n"
    "Usage:\n"
    "  zuvra [options]\n"
    "\n"
    "Options:\n"
    "  --help                                      Show this help and exit.\n"
    "  --version                                   Print version and exit.\n"
    "  --print-app-version-json                    Print version JSON and exit.\n"
    "  --write-app-version-json <path>             Write version JSON and exit.\n"
    "  --print-distribution-mode-json              Print distribution mode JSON and exit.\n"
    "  --write-qt-runtime-smoke-json <path>        Write shared Qt runtime smoke JSON.\n"
    "  --write-qt-main-shell-probe-json <path>     Write shared Qt shell probe JSON.\n"
    "  --write-qt-preview-cache-probe-json <path>  Write shared Qt preview cache probe JSON.\n"
    "  --write-qt-dialog-geometry-probe-json <path>\n"
    "                                              Write focused Qt dialog geometry probe JSON.\n";

struct TextModeCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_code;
  std::string out;
};

TEST(ZuvraProgram, OneShotSwitchesPrintTheirTextAndExitCode) {
  const std::string version = app_version_string() + "\n";
  const std::string version_json = current_app_version_json() + "\n";
  const std::vector<TextModeCase> cases = {
      {"help", {"--help"}, 0, kHelpText},
      {"short help", {"-h"}, 0, kHelpText},
      {"help wins over version", {"--version", "--help"}, 0, kHelpText},
      {"version", {"--version"}, 0, version},
      {"version json", {"--print-app-version-json"}, 0, version_json},
      {"unknown switches are ignored", {"--HELP", "-help", "--help=1", "--version"}, 0, version},
      {"value switch swallows the next argument", {"--output-dir", "--help", "--version"}, 0, version},
      {"bench takes every later argument", {"--nest-bench", "--help"}, 2, ""},
  };
  testing::TempDir home;
  for (const TextModeCase& c : cases) {
    const ProgramRun run = run_program(program_path(), c.arguments, home.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
}

TEST(ZuvraProgram, VersionJsonIsWrittenToTheFileAndAFailedWriteExitsOne) {
  testing::TempDir home;
  const fs::path target = home.path() / "version.json";
  ProgramRun run = run_program(program_path(), {"--write-app-version-json", target.string()}, home.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(target), current_app_version_json());
  const nlohmann::json document = nlohmann::json::parse(read_file(target));
  EXPECT_EQ(document["version"], app_version_string());
  EXPECT_EQ(document["platform"], "linux");

  const fs::path unwritable = home.path() / "missing-folder" / "version.json";
  run = run_program(program_path(), {"--write-app-version-json", unwritable.string()}, home.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  run = run_program(program_path(), {"--print-app-version-json", "--write-app-version-json", unwritable.string()},
                    home.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, current_app_version_json() + "\n");
}

// A file name that is not UTF-8 (Latin-1 "é") still names the file the
// operator meant: the bytes reach the file system unchanged.
TEST(ZuvraProgram, NonUtf8PathArgumentIsWrittenUnderItsOwnBytes) {
  testing::TempDir home;
  const std::string latin1_name = "caf\xE9-version.json";
  const fs::path target = home.path() / latin1_name;
  ::setenv("ZUVRA_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  ProcessRunRequest request;
  request.executable = program_path().string();
  request.arguments = {"--write-app-version-json", target.string()};
  request.timeout_seconds = 120;
  const ProcessRunResult result = process_run_blocking(request);
  ::unsetenv("ZUVRA_CONFIG_HOME");
  EXPECT_EQ(result.exit_code, 0) << result.error;
  EXPECT_EQ(read_file(target), current_app_version_json());
}

TEST(ZuvraProgram, DistributionModeOfABuildTreeIsUnknownAndAnArchiveCopyMustMigrate) {
  testing::TempDir home;
  ProgramRun run = run_program(program_path(), {"--print-distribution-mode-json"}, home.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  nlohmann::json document = single_json_line(run.out);
  EXPECT_EQ(document["schema"], "zuvra.distribution_mode_probe.v1");
  EXPECT_EQ(document["kind"], "unknown");
  EXPECT_EQ(document["migration_required"], false);
  EXPECT_EQ(document["productive_use_allowed"], true);

  // An archive copy: the program beside the archive migration marker.
  const fs::path copy_dir = home.path() / "unpacked";
  fs::create_directories(copy_dir);
  const fs::path copy = copy_dir / "zuvra";
  fs::copy_file(program_path(), copy);
  fs::permissions(copy, fs::perms::owner_all);
  std::ofstream(copy_dir / "zuvra_archive_migration_required.json") << "{}";

  run = run_program(copy, {"--print-distribution-mode-json"}, home.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  document = single_json_line(run.out);
  EXPECT_EQ(document["kind"], "archive");
  EXPECT_EQ(document["reason"], "archive migration marker present");
  EXPECT_EQ(document["migration_required"], true);

  run = run_program(copy, {}, home.path());
  EXPECT_EQ(run.exit_code, 18) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(home.path() / "logs")) << "diagnostics started before the migration gate";
  // A machine probe runs anyway.
  run = run_program(copy, {"--probe-qt-runtime-smoke-json"}, home.path());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
}

TEST(ZuvraProgram, LegacyShellIsRefusedWithSeventeenAfterDiagnosticsStarted) {
  testing::TempDir home;
  ProgramRun run = run_program(program_path(), {"--legacy-main-shell"}, home.path());
  EXPECT_EQ(run.exit_code, 17) << run.err;
  EXPECT_TRUE(fs::exists(home.path() / "config")) << "diagnostics namespace under ZUVRA_CONFIG_HOME";
  run = run_program(program_path(), {}, home.path(), {{"DTF_LEGACY_MAIN_SHELL", "1"}});
  EXPECT_EQ(run.exit_code, 17) << run.err;
}

struct ProbeCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* write_switch;  // nullptr: no file form tested
  int exit_code;
  bool ok;
};

TEST(ZuvraProgram, SelfProbesPrintOneJsonLineAndWriteTheSameText) {
  const std::vector<ProbeCase> cases = {
      {"application lifecycle", {"--probe-qt-application-lifecycle-json"},
       "--write-qt-application-lifecycle-probe-json", 0, true},
      {"runtime smoke", {"--probe-qt-runtime-smoke-json"}, "--write-qt-runtime-smoke-json", 0, true},
      {"filename copies", {"--probe-filename-copies-full-persistence-json"}, nullptr, 0, true},
      {"dialog geometry (dialogs not in this build)", {"--probe-qt-dialog-geometry-json"},
       "--write-qt-dialog-geometry-probe-json", 1, false},
      {"main shell (direct print dialogs not in this build)", {"--probe-qt-main-shell-json"},
       "--write-qt-main-shell-probe-json", 1, false},
  };
  for (const ProbeCase& c : cases) {
    testing::TempDir home;
    // Without its language files the program logs a warning: the log line
    // must not end up among the probe's output.
    const std::vector<std::pair<QString, QString>> no_language_files = {
        {"DTF_UI_LANG_DIR", QString::fromStdString((home.path() / "no-lang").string())}};
    ProgramRun run = run_program(program_path(), c.arguments, home.path(), no_language_files);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name << ": " << run.out << run.err;
    const nlohmann::json document = single_json_line(run.out);
    ASSERT_TRUE(document.is_object()) << c.name << ": " << run.out;
    EXPECT_EQ(document.value("ok", !c.ok), c.ok) << c.name << ": " << run.out;
    // Keys in lexicographic order, no blanks: the dump of the parsed
    // document is the same text.
    EXPECT_EQ(document.dump(), run.out.substr(0, run.out.size() - 1)) << c.name;
    EXPECT_FALSE(fs::exists(home.path() / "logs")) << c.name << ": a probe started diagnostics";
    if (c.write_switch == nullptr) continue;
    const fs::path target = home.path() / "probe.json";
    run = run_program(program_path(), {c.write_switch, target.string()}, home.path(), no_language_files);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(read_file(target) + "\n", run.out) << c.name;
    // A probe whose file cannot be written fails even when it held.
    run = run_program(program_path(), {c.write_switch, (home.path() / "no" / "probe.json").string()}, home.path());
    EXPECT_EQ(run.exit_code, 1) << c.name;
  }
}

}  // namespace
}  // namespace dtf

namespace dtf {
namespace {

// An ordinary start, run until its event loop beats: every start-up phase
// is passed in order and the window's loop is alive. The program is then
// ended from outside.
TEST(ZuvraProgram, OrdinaryStartReachesTheShellThroughEveryPhase) {
  testing::TempDir home;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZUVRA_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
  env.insert("ZUVRA_CACHE_HOME", QString::fromStdString((home.path() / "cache").string()));
  env.insert("ZUVRA_LOG_HOME", QString::fromStdString((home.path() / "logs").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("DTF_LEGACY_MAIN_SHELL");
  process.setProcessEnvironment(env);
  process.start(QString::fromStdString(program_path().string()), QStringList{});
  ASSERT_TRUE(process.waitForStarted(30000));
  std::string err;
  const auto started = std::chrono::steady_clock::now();
  while (err.find("gui_event_loop_heartbeat") == std::string::npos &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
    process.waitForReadyRead(200);
    err += process.readAllStandardError().toStdString();
    ASSERT_EQ(process.state(), QProcess::Running) << err;
  }
  process.kill();
  process.waitForFinished();
  EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
  const std::size_t services = err.find("diagnostics_services_started");
  ASSERT_NE(services, std::string::npos) << err;
  // Every phase exactly once, in this order, after diagnostics started.
  std::vector<std::string> phases;
  for (std::size_t at = err.find("phase=", services); at != std::string::npos; at = err.find("phase=", at + 1)) {
    const std::size_t end = err.find_first_of(" \n", at);
    phases.push_back(err.substr(at + 6, end - at - 6));
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"first_run_migration", "resolve_startup_settings", "construct_runtime",
                                              "load_settings", "restore_hotfolders", "restore_preparation",
                                              "restore_ready_outputs", "restore_print_queue",
                                              "start_runtime_services", "runtime_constructed", "trim_preview_cache",
                                              "enter_qt_shell"}))
      << err;
  EXPECT_GT(err.find("gui_event_loop_heartbeat"), err.find("phase=enter_qt_shell"));
  EXPECT_TRUE(fs::is_directory(home.path() / "config" / "ZUVRA" / "diagnostics"));
}

}  // namespace
}  // namespace dtf
