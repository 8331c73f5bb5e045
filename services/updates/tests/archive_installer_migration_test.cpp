// The archive-to-installer migration copies what the old copy knew and
// never overwrites; the decision file and the safety check of the old
// folder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/updates/archive_installer_migration.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ArchiveMigration : public ::testing::Test {
 protected:
  ArchiveMigration() {
    request.current_config_dir = (dir.path() / "current").string();
    request.legacy_config_dir = (dir.path() / "legacy").string();
    request.source_archive_root = (dir.path() / "old" / "ZUVRA-archive").string();
    request.migration_id = "m-1";
    fs::create_directories(request.legacy_config_dir);
  }
  fs::path current() const { return request.current_config_dir; }
  fs::path archive() const { return request.source_archive_root; }

  testing::TempDir dir;
  ArchiveInstallerMigrationRequest request;
};

TEST_F(ArchiveMigration, EmptyRequestTouchesNothing) {
  const ArchiveInstallerMigrationResult result = perform_archive_installer_first_run_migration({});
  EXPECT_FALSE(result.attempted);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.records.empty());
  ArchiveInstallerMigrationRequest marker_only;
  marker_only.user_context_marker = "x";
  marker_only.current_config_dir = request.current_config_dir;
  marker_only.legacy_config_dir = request.legacy_config_dir;
  EXPECT_TRUE(perform_archive_installer_first_run_migration(marker_only).attempted);
}

TEST_F(ArchiveMigration, CopiesKnownFilesAndFoldersWithoutOverwriting) {
  write_file(archive() / "settings.json", "old settings");
  write_file(archive() / "hotfolder_state.json", "old state");
  write_file(archive() / "profiles" / "a" / "p.json", "profile");
  write_file(current() / "hotfolder_state.json", "newer state");
  fs::create_directories(archive() / "job_settings.json");  // a folder where a file is known: missing
  ArchiveInstallerMigrationResult result = perform_archive_installer_first_run_migration(request);
  EXPECT_TRUE(result.attempted);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_TRUE(result.marker_written);
  EXPECT_EQ(read_file(current() / "settings.json"), "old settings");
  EXPECT_EQ(read_file(current() / "hotfolder_state.json"), "newer state");
  EXPECT_EQ(read_file(current() / "profiles" / "a" / "p.json"), "profile");
  EXPECT_EQ(result.copied_count, 2);
  EXPECT_EQ(result.skipped_existing_count, 1);
  EXPECT_EQ(result.missing_count, 7 + 5);  // the whole empty legacy folder, then the archive's gaps
  const nlohmann::json marker = nlohmann::json::parse(read_file(result.complete_marker_path));
  EXPECT_EQ(marker["schema"], "zuvra.archive_installer_migration_complete.v1");
  EXPECT_EQ(marker["copied_count"], 2);
  EXPECT_EQ(marker["old_folder_cleanup_decision"], "pending");

  result = perform_archive_installer_first_run_migration(request);
  EXPECT_TRUE(result.already_complete);
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.records.empty());
}

TEST_F(ArchiveMigration, FailedCopyLeavesNoMarkerAndKeepsTheFirstError) {
  write_file(archive() / "settings.json", "old settings");
  write_file(archive() / "icc_settings.json", "icc");
  // The target's folder is a file: the profile cannot be placed.
  write_file(archive() / "presets" / "x.json", "preset");
  write_file(current() / "presets", "not a folder");
  const ArchiveInstallerMigrationResult result = perform_archive_installer_first_run_migration(request);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failed_count, 1);
  EXPECT_FALSE(result.error.empty());
  EXPECT_FALSE(result.marker_written);
  EXPECT_FALSE(fs::exists(result.complete_marker_path));
  EXPECT_EQ(read_file(current() / "icc_settings.json"), "icc");
}

TEST_F(ArchiveMigration, ManifestIsReadWithItsFallbacksAndHandedOver) {
  const fs::path manifest = dir.path() / "manifest.json";
  write_file(manifest, R"({"source_archive_root": ")" + request.source_archive_root +
                           R"(", "version": "0.9", "source_build_id": 7, "build_id": "b9", "migration_id": "m"})");
  ArchiveInstallerMigrationRequest loaded;
  std::string error;
  ASSERT_TRUE(load_archive_installer_migration_request_from_manifest(manifest.string(), loaded, &error)) << error;
  EXPECT_EQ(loaded.source_version, "0.9");
  EXPECT_EQ(loaded.source_build_id, "b9");
  EXPECT_EQ(loaded.manifest_path, manifest.string());

  EXPECT_FALSE(load_archive_installer_migration_request_from_manifest("", loaded, &error));
  EXPECT_EQ(error, "migration manifest path is empty");
  EXPECT_FALSE(load_archive_installer_migration_request_from_manifest((dir.path() / "none").string(), loaded, &error));
  EXPECT_EQ(error, "migration manifest does not exist");
  write_file(dir.path() / "array.json", "[1]");
  EXPECT_FALSE(load_archive_installer_migration_request_from_manifest((dir.path() / "array.json").string(), loaded,
                                                                      &error));
  EXPECT_EQ(error, "migration manifest must be a JSON object");

  const ArchiveInstallerMigrationResult missing =
      perform_archive_installer_first_run_migration_from_manifest_path((dir.path() / "none").string());
  EXPECT_TRUE(missing.attempted);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "migration manifest does not exist");
}

TEST_F(ArchiveMigration, DecisionRoundTripsAndOnlyATextCounts) {
  std::string error;
  EXPECT_FALSE(write_archive_installer_old_folder_cleanup_decision(current().string(), "/old", "", &error));
  EXPECT_EQ(error, "cleanup decision target or decision is empty");
  EXPECT_EQ(load_archive_installer_old_folder_cleanup_decision(current().string()), "");
  ASSERT_TRUE(write_archive_installer_old_folder_cleanup_decision(current().string(), "/old", "keep", &error));
  EXPECT_EQ(load_archive_installer_old_folder_cleanup_decision(current().string()), "keep");
  write_file(archive_installer_old_folder_cleanup_decision_path(current().string()), R"({"decision": 3})");
  EXPECT_EQ(load_archive_installer_old_folder_cleanup_decision(current().string()), "");
}

TEST_F(ArchiveMigration, OnlyAMarkedArchiveFolderDeepEnoughIsSafeToRemove) {
  fs::create_directories(archive());
  EXPECT_FALSE(is_safe_archive_root_for_cleanup(archive().string(), "", "")) << "no archive marker";
  write_file(archive() / "zuvra_archive_migration_required.json", "{}");
  EXPECT_TRUE(is_safe_archive_root_for_cleanup(archive().string(), "", ""));
  EXPECT_TRUE(is_safe_archive_root_for_cleanup(archive().string() + "/", "", ""));
  EXPECT_FALSE(is_safe_archive_root_for_cleanup(archive().string(), archive().string() + "/.", ""));
  EXPECT_FALSE(is_safe_archive_root_for_cleanup("/", "", ""));
  EXPECT_FALSE(is_safe_archive_root_for_cleanup("/tmp", "", ""));
  EXPECT_FALSE(is_safe_archive_root_for_cleanup("", "", ""));
  EXPECT_FALSE(is_safe_archive_root_for_cleanup((dir.path() / "absent").string(), "", ""));
  {
    testing::ScopedEnv home("HOME", archive().string().c_str());
    EXPECT_FALSE(is_safe_archive_root_for_cleanup(archive().string(), "", "")) << "the home folder";
  }
  fs::create_directories(archive().parent_path() / ".git");
  EXPECT_FALSE(is_safe_archive_root_for_cleanup(archive().string(), "", "")) << "inside a source tree";
}

}  // namespace
}  // namespace dtf

namespace dtf {
namespace {

// Damaged and hostile manifests: cut, flipped, oversized; the loader
// answers with a sentence and the migration never starts from them.
TEST(ArchiveMigrationRobustness, MutatedManifestsAreRefusedOrReadSafely) {
  testing::TempDir dir;
  const std::string good =
      R"({"source_archive_root": "/old/ZUVRA", "source_version": "0.9", "migration_id": "m", "build_id": "b"})";
  std::uint32_t state = 0x9E3779B9u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const fs::path file = dir.path() / "manifest.json";
  for (int round = 0; round < 500; ++round) {
    std::string bytes = good;
    switch (round % 3) {
      case 0:
        bytes.resize(next() % bytes.size());
        break;
      case 1:
        for (int flips = 0; flips < 3; ++flips) bytes[next() % bytes.size()] = static_cast<char>(next());
        break;
      default:
        bytes.insert(next() % bytes.size(), std::string(next() % 64, '['));
    }
    write_file(file, bytes);
    ArchiveInstallerMigrationRequest request;
    std::string error;
    if (!load_archive_installer_migration_request_from_manifest(file.string(), request, &error)) {
      EXPECT_FALSE(error.empty()) << round;
      EXPECT_TRUE(request.manifest_path.empty());
    }
  }
  // A manifest that claims more than the cap is refused before parsing.
  write_file(file, "{\"migration_id\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}");
  ArchiveInstallerMigrationRequest request;
  std::string error;
  EXPECT_FALSE(load_archive_installer_migration_request_from_manifest(file.string(), request, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace dtf
