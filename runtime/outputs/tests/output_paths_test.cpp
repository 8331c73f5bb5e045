#include "runtime/outputs/output_paths.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui {
namespace {

namespace fs = std::filesystem;
using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::write_file;

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(OutputHelpers, TransferSizesNestModesAndStoreNames) {
  EXPECT_EQ(format_transfer_bytes(1023), "1023 B");
  EXPECT_EQ(format_transfer_bytes(1024), "1.0 KB");
  EXPECT_EQ(format_transfer_bytes(1048576), "1.0 MB");
  EXPECT_EQ(format_transfer_bytes(1073741824), "1.0 GB");
  EXPECT_EQ(format_transfer_bytes(1536), "1.5 KB");
  EXPECT_EQ(format_megabytes_for_log(3 * 1048576 / 2), "1.5 MB");

  EXPECT_EQ(normalized_nest_mode_token("Contour"), "vector");
  EXPECT_EQ(normalized_nest_mode_token("GROUP_NEST"), "vector_grouped");
  EXPECT_EQ(normalized_nest_mode_token(" vector"), "box");
  EXPECT_EQ(normalized_nest_mode_token(""), "box");

  EXPECT_EQ(ready_rip_output_store_name(""), "ripout");
  EXPECT_EQ(ready_rip_output_store_name("a/b.c"), "a_b_c");
  EXPECT_EQ(ready_rip_output_store_name("ripout:12"), "ripout_12");
  EXPECT_EQ(ready_rip_output_store_name("é"), "__");  // every byte of a two-byte character
  EXPECT_EQ(ready_rip_output_store_name(".."), "__");

  EXPECT_EQ(product_gui_rip_job_subject(42), "rip_job:42");
  EXPECT_EQ(trim_ascii_copy(" \t host \r\n"), "host");
  const dtf::qtui::UiErrorModel error = product_gui_event_error("c", "t", "m");
  EXPECT_EQ(error.code + error.title + error.message, "ctm");
  EXPECT_TRUE(error.detail.empty());
  EXPECT_GT(now_unix_seconds(), 1600000000);
}

TEST(OutputHelpers, TcpEndpointFromSettings) {
  RipSettings settings;
  settings.output_tcp_host = "";
  settings.output_tcp_port = 0;
  settings.output_tcp_safe_transfer_speed = false;
  TcpOutputEndpoint endpoint = tcp_output_endpoint_from_settings(settings);
  EXPECT_EQ(endpoint.host, "127.0.0.1");
  EXPECT_EQ(endpoint.port, 9100);
  EXPECT_FALSE(endpoint.safe_transfer_speed);
  EXPECT_EQ(endpoint.time_budget_ms, 0u);
  settings.output_tcp_port = 70000;
  settings.output_tcp_host = "   ";
  endpoint = tcp_output_endpoint_from_settings(settings);
  EXPECT_EQ(endpoint.port, 9100);
  EXPECT_EQ(endpoint.host, "");
  settings.output_tcp_port = 9200;
  settings.output_tcp_host = " printer.local ";
  endpoint = tcp_output_endpoint_from_settings(settings);
  EXPECT_EQ(endpoint.port, 9200);
  EXPECT_EQ(endpoint.host, "printer.local");
}

TEST(OutputHelpers, TotalSizeCountsReadableFilesOnly) {
  TempDir dir;
  write_file(dir / "a", std::string(100, 'a'));
  write_file(dir / "b", std::string(23, 'b'));
  EXPECT_EQ(total_file_size_bytes_best_effort({(dir / "a").string(), "", (dir / "missing").string(),
                                               (dir / "b").string()}),
            123u);
}

class OutputStore : public ::testing::Test {
 protected:
  void use_working_folder() { configure_working_folder_for_session(homes.working_folder().string()); }
  void TearDown() override { configure_working_folder_for_session(""); }

  testing::TempUserHomes homes;
  fs::path area() const { return homes.working_folder() / "ZUVRA-work" / "ready_rip_outputs"; }
};

// Output names carry the job and the clock reading; the file and its pending
// folder share one reading, and two paths of one job never share a folder.
TEST_F(OutputStore, PendingPathsInTheCatalogueWithoutAWorkingFolder) {
  const fs::path catalogue = ready_rip_output_catalog_dir();
  EXPECT_EQ(catalogue, homes.config_home() / "ZUVRA" / "ready_rip_outputs");
  EXPECT_EQ(ready_rip_output_store_dir(), catalogue);

  DeviceSpec device;
  const fs::path first = ready_rip_output_file_path_for_job(7, device, nullptr, "shirt:front");
  const fs::path second = ready_rip_output_file_path_for_job(7, device, nullptr, "shirt:front");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_EQ(first.parent_path().parent_path(), catalogue);
  EXPECT_TRUE(fs::is_directory(first.parent_path()));
  const std::string folder = first.parent_path().filename().string();
  ASSERT_EQ(folder.rfind("pending_job_7_", 0), 0u);
  const std::string ticks = folder.substr(std::string("pending_job_7_").size());
  EXPECT_EQ(first.filename().string(), "shirt_front_7_" + ticks + output_file_extension(device));

  const fs::path base = ready_rip_output_base_path_for_job(8, "");
  EXPECT_EQ(base.filename().string().rfind("job_8_", 0), 0u);
  EXPECT_EQ(base.extension(), "");
}

TEST_F(OutputStore, PendingPathsInTheVerifiedWorkingFolderArea) {
  use_working_folder();
  std::string error;
  EXPECT_EQ(prepare_ready_rip_output_store(&error), area()) << error;
  EXPECT_EQ(ready_rip_output_store_dir(), area());
  const fs::path file = ready_rip_output_file_path_for_job(3, DeviceSpec{}, "_w", "logo");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.parent_path().parent_path(), area());
  EXPECT_NE(file.filename().string().find("_w"), std::string::npos);
  EXPECT_TRUE(working_folder_contains_directory(area(), WorkingFolderArea::ReadyRipOutputs, file.parent_path(), false));
}

// A pending folder is never created through a link planted in the area.
TEST_F(OutputStore, PendingFolderRefusedWhenTheAreaIsNotPlain) {
  use_working_folder();
  std::string error;
  ASSERT_FALSE(prepare_ready_rip_output_store(&error).empty());
  TempDir elsewhere;
  fs::remove(area());
  fs::create_directory_symlink(elsewhere.path(), area());
  EXPECT_TRUE(ready_rip_output_pending_dir(1, 99).empty());
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(OutputStore, DeleteRemovesFilesAndTheirEmptyPendingFolder) {
  const fs::path first = ready_rip_output_file_path_for_job(1, DeviceSpec{}, nullptr, "a");
  write_file(first, "print");
  const fs::path kept = first.parent_path() / "other.prt";
  write_file(kept, "x");
  delete_paths_best_effort({first.string()});
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(first.parent_path()));  // still holds another file
  delete_paths_best_effort({kept.string(), ""});
  EXPECT_FALSE(fs::exists(first.parent_path()));
}

TEST_F(OutputStore, DeleteLeavesAnUnverifiedWorkingFolderStoreAlone) {
  use_working_folder();
  const fs::path file = ready_rip_output_file_path_for_job(1, DeviceSpec{}, nullptr, "a");
  write_file(file, "print");
  fs::remove_all(area().parent_path() / ".zuvra-work-v1");  // no longer a verified ZUVRA-work
  delete_paths_best_effort({file.string()});
  EXPECT_TRUE(fs::exists(file));
}

// Without a working folder TCP files go to a private folder of the user,
// never to a fixed name in the shared temporary folder.
TEST_F(OutputStore, TcpFilesWithoutWorkingFolderUseThePrivateRuntimeFolder) {
  TempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  const fs::path dir = tcp_output_temp_dir();
  EXPECT_EQ(dir, runtime.path() / "ZUVRA" / "tcp_output");
  EXPECT_EQ(mode_of(dir), 0700u);
  EXPECT_EQ(mode_of(dir.parent_path()), 0700u);
  const fs::path file = tcp_temp_file_path_for_job(5, DeviceSpec{}, nullptr, "cap");
  EXPECT_EQ(file.parent_path(), dir);
  EXPECT_EQ(file.filename().string().rfind("cap_5_", 0), 0u);
  EXPECT_EQ(tcp_temp_base_path_for_job(5, "cap").parent_path(), dir);
}

TEST_F(OutputStore, TcpFilesFallBackToTheUserCacheFolder) {
  ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
  const fs::path dir = tcp_output_temp_dir();
  EXPECT_EQ(dir, homes.cache_home() / "ZUVRA" / "tcp_output");
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(OutputStore, TcpFolderPlantedBySomeoneElseIsRefused) {
  TempDir runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
  ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  TempDir target;
  fs::create_directory_symlink(target.path(), runtime.path() / "ZUVRA");
  EXPECT_THROW(tcp_output_temp_dir(), std::runtime_error);
  fs::remove(runtime.path() / "ZUVRA");
  fs::create_directory(runtime.path() / "ZUVRA");
  fs::permissions(runtime.path() / "ZUVRA", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  EXPECT_THROW(tcp_output_temp_dir(), std::runtime_error);
  EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(OutputStore, TcpFilesInTheWorkingFolderArea) {
  use_working_folder();
  EXPECT_EQ(tcp_output_temp_dir(), homes.working_folder() / "ZUVRA-work" / "tcp_output");
}

}  // namespace
}  // namespace dtf::gui
