// Installer, archive or neither, decided from the executable's place and
// the markers beside it.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/updates/distribution_mode.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

struct ModeCase {
  const char* name;
  DistributionModeProbeInput input;
  DistributionModeKind kind;
  const char* reason;
};

TEST(DistributionMode, DecisionTableFirstMatchingRowWins) {
  auto input = [](std::string exe) {
    DistributionModeProbeInput in;
    in.executable_path = std::move(exe);
    return in;
  };
  std::vector<ModeCase> cases;
  {
    DistributionModeProbeInput in = input("/opt/zuvra/zuvra.exe");
    in.install_marker_present = true;
    in.archive_migration_marker_present = true;
    cases.push_back({"install marker beats archive marker", in, DistributionModeKind::installer,
                     "install marker present"});
  }
  {
    DistributionModeProbeInput in = input("/opt/zuvra/zuvra");
    in.uninstaller_present = true;
    cases.push_back({"uninstaller", in, DistributionModeKind::installer, "installer uninstaller present"});
  }
  {
    DistributionModeProbeInput in = input("/home/U/AppData/Local/Programs/ZUVRA/zuvra.exe");
    in.local_app_data_dir = "/home/u/appdata/local/";
    cases.push_back({"standard folder, case-folded", in, DistributionModeKind::installer,
                     "standard per-user installer directory"});
  }
  {
    DistributionModeProbeInput in = input("/src/zuvra/build/bin/zuvra.exe");
    in.developer_tree_root = "/src/zuvra";
    cases.push_back({"developer tree", in, DistributionModeKind::unknown, "developer tree or local build output"});
  }
  {
    DistributionModeProbeInput in = input("/src/zuvra-other/zuvra.exe");
    in.developer_tree_root = "/src/zuvra";
    cases.push_back({"a sibling of the tree is not inside it", in, DistributionModeKind::archive,
                     "product executable outside installer directory"});
  }
  cases.push_back({"legacy name", input("/x/KELMORIN.EXE"), DistributionModeKind::archive,
                   "legacy archive executable name"});
  cases.push_back({"plain linux binary", input("/usr/bin/zuvra"), DistributionModeKind::unknown,
                   "path does not match installer or archive signals"});
  for (const ModeCase& c : cases) {
    const DistributionModeInfo info = classify_distribution_mode(c.input);
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.reason, c.reason) << c.name;
    const bool archive = c.kind == DistributionModeKind::archive;
    EXPECT_EQ(info.migration_required, archive) << c.name;
    EXPECT_EQ(info.productive_use_allowed, !archive) << c.name;
  }
  EXPECT_EQ(classify_distribution_mode(input("relative/zuvra.exe")).executable_dir, "");
  EXPECT_EQ(classify_distribution_mode(input("/A/B//./zuvra")).executable_dir, "/a/b");
  EXPECT_EQ(distribution_mode_kind_string(static_cast<DistributionModeKind>(7)), "unknown");
  EXPECT_TRUE(distribution_mode_requires_installer_migration(DistributionModeKind::archive));
  EXPECT_FALSE(distribution_mode_requires_installer_migration(DistributionModeKind::unknown));
}

TEST(DistributionMode, MarkersBesideTheExecutableAreRead) {
  testing::TempDir dir;
  const std::string exe = (dir.path() / "zuvra").string();
  std::ofstream(exe) << "";
  EXPECT_EQ(classify_distribution_mode_for_executable_path(exe).kind, DistributionModeKind::unknown);
  std::ofstream(dir.path() / "zuvra_archive_migration_required.json") << "{}";
  EXPECT_EQ(classify_distribution_mode_for_executable_path(exe).kind, DistributionModeKind::archive);
  std::ofstream(dir.path() / "zuvra_installation.json") << "{}";
  EXPECT_EQ(classify_distribution_mode_for_executable_path(exe).kind, DistributionModeKind::installer);
}

}  // namespace
}  // namespace dtf
