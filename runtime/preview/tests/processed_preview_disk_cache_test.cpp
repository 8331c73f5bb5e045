// The processed-preview cache is kept to its newest PNG files, inside the
// session's working folder or the per-user fallback, and nowhere else.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/preview/processed_preview_disk_cache.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// `count` PNG files, the first the oldest, one second apart.
void write_pngs(const fs::path& folder, int count, const std::string& prefix = "p") {
  fs::create_directories(folder);
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (int i = 0; i < count; ++i) {
    const fs::path file = folder / (prefix + std::to_string(i) + ".png");
    std::ofstream(file) << "png";
    fs::last_write_time(file, base + std::chrono::seconds(i));
  }
}

int count_files(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

class ProcessedPreviewDiskCache : public ::testing::Test {
 protected:
  void TearDown() override { configure_working_folder_for_session(""); }
  testing::TempUserHomes homes;
};

TEST_F(ProcessedPreviewDiskCache, KeepsExactlyTheNewestAndNeverOtherFiles) {
  configure_working_folder_for_session("");
  const fs::path root = runtime_processed_preview_cache_root_path(true);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root, fs::path(homes.cache_home()) / "ZUVRA" / "processed_preview_cache" / "runtime");
  write_pngs(root / "sub", 4);
  std::ofstream(root / "notes.txt") << "keep";
  std::ofstream(root / "SHOUT.PNG") << "keep";
  trim_runtime_processed_preview_disk_cache(4);
  EXPECT_EQ(count_files(root), 6) << "exactly the limit: nothing goes";
  trim_runtime_processed_preview_disk_cache(3);
  EXPECT_FALSE(fs::exists(root / "sub" / "p0.png")) << "the oldest goes first";
  EXPECT_TRUE(fs::exists(root / "sub" / "p1.png"));
  EXPECT_TRUE(fs::exists(root / "notes.txt"));
  EXPECT_TRUE(fs::exists(root / "SHOUT.PNG"));
  trim_runtime_processed_preview_disk_cache(0);
  EXPECT_EQ(count_files(root), 2);
}

TEST_F(ProcessedPreviewDiskCache, TrimsTheWorkingFoldersCacheOnceItIsConfigured) {
  fs::create_directories(homes.working_folder());
  configure_working_folder_for_session(homes.working_folder().string());
  const fs::path root = runtime_processed_preview_cache_root_path(true);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.lexically_normal(),
            working_folder_area_path(homes.working_folder().string(), WorkingFolderArea::ProcessedPreviewCache));
  write_pngs(root, 5);
  // The per-user fallback is not this session's cache: it is left alone.
  configure_working_folder_for_session("");
  const fs::path fallback = runtime_processed_preview_cache_root_path(true);
  write_pngs(fallback, 5);
  configure_working_folder_for_session(homes.working_folder().string());
  trim_runtime_processed_preview_disk_cache(2);
  EXPECT_EQ(count_files(root), 2);
  EXPECT_EQ(count_files(fallback), 5);
}

TEST_F(ProcessedPreviewDiskCache, UnverifiedWorkingFolderAreaIsNotTrimmed) {
  fs::create_directories(homes.working_folder());
  configure_working_folder_for_session(homes.working_folder().string());
  const fs::path area =
      working_folder_area_path(homes.working_folder().string(), WorkingFolderArea::ProcessedPreviewCache);
  // The area exists but the layout was never prepared (no marker).
  write_pngs(area, 5);
  EXPECT_TRUE(runtime_processed_preview_cache_root_path(false).empty());
  trim_runtime_processed_preview_disk_cache(1);
  EXPECT_EQ(count_files(area), 5);
}

}  // namespace
}  // namespace dtf::gui::runtime
