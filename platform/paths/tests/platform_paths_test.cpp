#include "platform/paths/platform_paths.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/paths/user_temp_dir.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Every variable the resolution reads, cleared so the host's values never leak in.
struct CleanUserEnv {
  ScopedEnv config{"ZUVRA_CONFIG_HOME", nullptr};
  ScopedEnv cache{"ZUVRA_CACHE_HOME", nullptr};
  ScopedEnv logs{"ZUVRA_LOG_HOME", nullptr};
  ScopedEnv xdg_config{"XDG_CONFIG_HOME", nullptr};
  ScopedEnv xdg_cache{"XDG_CACHE_HOME", nullptr};
  ScopedEnv xdg_state{"XDG_STATE_HOME", nullptr};
};

TEST(PlatformPaths, OverridesWinWithoutConsultingHome) {
  TempDir dir;
  CleanUserEnv clean;
  ScopedEnv home("HOME", nullptr);
  ScopedEnv config("ZUVRA_CONFIG_HOME", (dir.path() / "cfg").c_str());
  ScopedEnv cache("ZUVRA_CACHE_HOME", (dir.path() / "cache").c_str());
  ScopedEnv logs("ZUVRA_LOG_HOME", (dir.path() / "logs").c_str());

  const struct {
    PlatformPathResult result;
    fs::path expected;
  } cases[] = {
      {platform_user_config_dir("ZUVRA"), dir.path() / "cfg" / "ZUVRA"},
      {platform_user_cache_dir("ZUVRA"), dir.path() / "cache" / "ZUVRA"},
      {platform_user_logs_dir("ZUVRA"), dir.path() / "logs" / "ZUVRA"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.result.ok) << c.expected;
    EXPECT_FALSE(c.result.used_fallback);
    EXPECT_EQ(c.result.message, "");
    EXPECT_EQ(c.result.path, c.expected.string());
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST(PlatformPaths, NormalLocationsFollowXdgUnderHome) {
  TempDir dir;
  CleanUserEnv clean;
  ScopedEnv home("HOME", dir.path().c_str());
  ScopedEnv empty_override("ZUVRA_CONFIG_HOME", "");  // set but empty counts as unset

  EXPECT_EQ(platform_user_config_dir("ZUVRA").path, (dir.path() / ".config/ZUVRA").string());
  EXPECT_EQ(platform_user_cache_dir("ZUVRA").path, (dir.path() / ".cache/ZUVRA").string());
  const PlatformPathResult logs = platform_user_logs_dir("ZUVRA");
  EXPECT_TRUE(logs.ok);
  EXPECT_FALSE(logs.used_fallback);
  EXPECT_EQ(logs.path, (dir.path() / ".local/state/ZUVRA/logs").string());

  ScopedEnv xdg_config("XDG_CONFIG_HOME", (dir.path() / "xc").c_str());
  ScopedEnv xdg_state("XDG_STATE_HOME", (dir.path() / "xs").c_str());
  ScopedEnv xdg_cache("XDG_CACHE_HOME", "relative/ignored");
  const PlatformPathResult config = platform_user_config_dir("ZUVRA");
  EXPECT_EQ(config.path, (dir.path() / "xc/ZUVRA").string());
  EXPECT_FALSE(config.used_fallback);
  EXPECT_EQ(platform_user_logs_dir("ZUVRA").path, (dir.path() / "xs/ZUVRA/logs").string());
  EXPECT_EQ(platform_user_cache_dir("ZUVRA").path, (dir.path() / ".cache/ZUVRA").string());
}

TEST(PlatformPaths, WithoutHomeFallsBackAndSaysSo) {
  TempDir dir;
  CleanUserEnv clean;
  ScopedEnv home("HOME", "");
  ScopedEnv xdg_config("XDG_CONFIG_HOME", dir.path().c_str());

  const PlatformPathResult config = platform_user_config_dir("ZUVRA");
  EXPECT_TRUE(config.ok);
  EXPECT_TRUE(config.used_fallback);
  EXPECT_EQ(config.message, "HOME is empty");
  EXPECT_EQ(config.path, (dir.path() / "ZUVRA").string());

  // With neither HOME nor XDG_CACHE_HOME the folders are relative to the
  // current folder; run there so nothing is left behind.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const PlatformPathResult logs = platform_user_logs_dir("ZUVRA");
  fs::current_path(previous);
  EXPECT_EQ(logs.path, "ZUVRA/logs");
  EXPECT_TRUE(logs.used_fallback);
  EXPECT_TRUE(fs::is_directory(dir.path() / "ZUVRA/logs"));
}

TEST(PlatformPaths, RefusalsAreReportedInTheResult) {
  TempDir dir;
  CleanUserEnv clean;
  ScopedEnv config("ZUVRA_CONFIG_HOME", dir.path().c_str());

  const PlatformPathResult no_name = platform_user_config_dir("");
  EXPECT_FALSE(no_name.ok);
  EXPECT_EQ(no_name.path, "");
  EXPECT_EQ(no_name.message, "app_dir_name is empty");

  const PlatformPathResult no_file = platform_user_config_file("ZUVRA", "");
  EXPECT_FALSE(no_file.ok);
  EXPECT_EQ(no_file.path, (dir.path() / "ZUVRA").string());
  EXPECT_EQ(no_file.message, "filename is empty");

  const PlatformPathResult file = platform_user_config_file("ZUVRA", "settings.json");
  EXPECT_TRUE(file.ok);
  EXPECT_EQ(file.path, (dir.path() / "ZUVRA/settings.json").string());
  EXPECT_FALSE(fs::exists(file.path));

  testing::write_file(dir.path() / "BLOCKED", "x");
  const PlatformPathResult blocked = platform_user_config_dir("BLOCKED");
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.path, (dir.path() / "BLOCKED").string());
  EXPECT_EQ(blocked.message, "cannot create directory '" + (dir.path() / "BLOCKED").string() + "': " +
                                 std::make_error_code(std::errc::file_exists).message());

  // Notes join with "; " in the order they arise.
  const PlatformPathResult both = platform_user_config_file("BLOCKED", "");
  EXPECT_EQ(both.message.find("; filename is empty"), both.message.size() - std::string("; filename is empty").size());
}

TEST(PlatformPaths, TempDirHonoursTmpdirAndSubfolders) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  const PlatformPathResult base = platform_temp_dir("");
  EXPECT_TRUE(base.ok);
  EXPECT_EQ(fs::path(base.path), dir.path());

  const PlatformPathResult sub = platform_temp_dir("zuvra/jobs");
  EXPECT_TRUE(sub.ok);
  EXPECT_EQ(fs::path(sub.path), dir.path() / "zuvra/jobs");
  EXPECT_TRUE(fs::is_directory(sub.path));

  const PlatformPathResult absolute = platform_temp_dir((dir.path() / "abs").string());
  EXPECT_EQ(fs::path(absolute.path), dir.path() / "abs");
}

TEST(PlatformPaths, ExecutableDirIsTheFolderOfThisProgram) {
  const PlatformPathResult exe = platform_current_executable_dir();
  ASSERT_TRUE(exe.ok) << exe.message;
  EXPECT_EQ(fs::path(exe.path), fs::canonical("/proc/self/exe").parent_path());
  EXPECT_FALSE(platform_system_library_directory().has_value());
}

TEST(PlatformPaths, GetenvReadsBytesAndIgnoresEmptyNames) {
  ScopedEnv value("ZUVRA_TEST_VALUE", "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(platform_getenv_utf8("ZUVRA_TEST_VALUE"), "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_EQ(platform_getenv_utf8("ZUVRA_TEST_UNSET_VARIABLE"), "");
  EXPECT_EQ(platform_getenv_utf8(""), "");
}

TEST(PerUserTempDir, UsesOnlyAPrivateRuntimeDir) {
  TempDir dir;
  const fs::path runtime = dir.path() / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    EXPECT_EQ(platform::per_user_temp_dir(), runtime.string());
    fs::permissions(runtime, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(platform::per_user_temp_dir(), "/tmp");
  }
  {
    ScopedEnv env("XDG_RUNTIME_DIR", (dir.path() / "missing").c_str());
    EXPECT_EQ(platform::per_user_temp_dir(), "/tmp");
  }
  {
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(platform::per_user_temp_dir(), "/tmp");
  }
}

}  // namespace
}  // namespace dtf
