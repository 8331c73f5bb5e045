#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "testing/runtime/session_cache_area.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

TEST(DiskCacheOwnership, AFileGoesOnlyWithItsLastOwner) {
  ProductGuiRuntimeDiskCacheOwnershipStore store;
  store.remember("file:1", "/c/shared.png");
  store.remember("file:2", "/c/shared.png");
  store.remember("file:2", "/c/own.png");
  store.remember("", "/c/ignored.png");
  EXPECT_TRUE(store.release_rows({"file:1"}).empty());
  EXPECT_TRUE(store.release_rows({"file:9"}).empty());
  EXPECT_EQ(store.release_rows({"file:2"}), (std::set<std::string>{"/c/own.png", "/c/shared.png"}));
  EXPECT_TRUE(store.rows().empty());
}

TEST(DiskCacheOwnership, FilesFollowTheirRowsToNewIds) {
  ProductGuiRuntimeDiskCacheOwnershipStore store;
  store.remember("file:1", "/c/a.png");
  store.remember("file:3", "/c/b.png");
  store.remap_rows({{"file:1", "nestfile:4:file:1"}, {"file:7", "file:8"}});
  EXPECT_EQ(store.rows().count("file:1"), 0u);
  EXPECT_EQ(store.rows().at("nestfile:4:file:1"), std::set<std::string>{"/c/a.png"});
  EXPECT_TRUE(store.owned("/c/b.png"));
}

TEST(RuntimeDisplayPath, AbsoluteAndLexicallyNormal) {
  EXPECT_EQ(runtime_display_path(""), "");
  EXPECT_EQ(runtime_display_path("/x/./y//z"), "/x/y/z");
  EXPECT_EQ(runtime_display_path("a/../b.png"), (fs::current_path() / "b.png").string());
}

// Deleting needs the file to sit in a cache area of the session's verified
// working folder; anything else is refused even when it exists.
class CacheFileRemoval : public ::testing::Test {
 protected:
  testing::SessionCacheArea area;
  const fs::path& cache = area.cache();
};

TEST_F(CacheFileRemoval, RemovesTheFileAndItsEmptiedFolder) {
  fs::create_directories(cache / "row1");
  fs::create_directories(cache / "row2");
  testing::write_file(cache / "row1" / "p.png", "png");
  testing::write_file(cache / "row2" / "p.png", "png");
  testing::write_file(cache / "row2" / "q.png", "png");
  std::string error = "stale";
  EXPECT_TRUE(remove_runtime_disk_cache_file((cache / "row1" / "p.png").string(), error));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(fs::exists(cache / "row1"));
  EXPECT_TRUE(remove_runtime_disk_cache_file((cache / "row2" / "p.png").string(), error));
  EXPECT_TRUE(fs::exists(cache / "row2" / "q.png"));
  EXPECT_TRUE(remove_runtime_disk_cache_file((cache / "row2" / "never.png").string(), error)) << "nothing to delete";
  EXPECT_TRUE(error.empty());
}

TEST_F(CacheFileRemoval, RefusesAnythingOutsideTheCacheAreas) {
  const fs::path outside = area.root() / "keep.png";
  testing::write_file(outside, "keep");
  std::string error;
  EXPECT_FALSE(remove_runtime_disk_cache_file(outside.string(), error));
  EXPECT_EQ(error, "Cache path failed safety validation.");
  EXPECT_TRUE(fs::exists(outside));

  testing::write_file(cache / "note.txt", "x");
  EXPECT_FALSE(remove_runtime_disk_cache_file((cache / "note.txt").string(), error));
  EXPECT_EQ(error, "Cache path failed safety validation.");

  // A link planted in the cache cannot steer a deletion out of it.
  fs::create_directories(area.root() / "elsewhere");
  testing::write_file(area.root() / "elsewhere" / "x.png", "keep");
  fs::create_directory_symlink(area.root() / "elsewhere", cache / "link");
  EXPECT_FALSE(remove_runtime_disk_cache_file((cache / "link" / "x.png").string(), error));
  EXPECT_TRUE(fs::exists(area.root() / "elsewhere" / "x.png"));
}

TEST_F(CacheFileRemoval, AFolderNamedLikeAnImageIsNotAFile) {
  fs::create_directories(cache / "dir.png");
  std::string error;
  EXPECT_FALSE(remove_runtime_disk_cache_file((cache / "dir.png").string(), error));
  EXPECT_EQ(error, "Cache path is not a file.");
  EXPECT_TRUE(fs::is_directory(cache / "dir.png"));
}

}  // namespace
}  // namespace dtf::gui::runtime
