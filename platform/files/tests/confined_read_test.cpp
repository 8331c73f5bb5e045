#include "platform/files/confined_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using namespace dtf::testing;

ConfinedReadResult read_in(const fs::path& folder, const fs::path& file, std::uint64_t cap, std::string* bytes = nullptr) {
  std::string local = "stale";
  std::string& out = bytes ? *bytes : local;
  out = "stale";
  const ConfinedReadResult r = read_file_inside_folder_bounded(folder.string(), file.string(), cap, out);
  if (r.status != ConfinedReadStatus::ok) {
    EXPECT_TRUE(out.empty()) << "bytes must be empty after a failure";
  }
  return r;
}

TEST(ConfinedRead, ReadsFilesAndLinksThatStayInside) {
  TempDir dir;
  fs::create_directories(dir / "profiles" / "tables");
  write_file(dir / "profiles" / "tables" / "a.bin", std::string("\0\1\2", 3));
  std::string bytes;
  EXPECT_EQ(read_in(dir / "profiles", dir / "profiles" / "tables" / "a.bin", 0, &bytes).status, ConfinedReadStatus::ok);
  EXPECT_EQ(bytes, std::string("\0\1\2", 3));

  fs::create_symlink("tables/a.bin", dir / "profiles" / "link.bin");
  EXPECT_EQ(read_in(dir / "profiles", dir / "profiles" / "link.bin", 0, &bytes).status, ConfinedReadStatus::ok);
  EXPECT_EQ(bytes.size(), 3u);

  // The folder itself may be reached through a link.
  fs::create_directory_symlink(dir / "profiles", dir / "shipped");
  EXPECT_EQ(read_in(dir / "shipped", dir / "shipped" / "tables" / "a.bin", 0).status, ConfinedReadStatus::ok);
  // A path that leaves and comes back stays inside.
  EXPECT_EQ(read_in(dir / "profiles", dir / "profiles" / "tables" / ".." / "tables" / "a.bin", 0).status,
            ConfinedReadStatus::ok);
}

TEST(ConfinedRead, RefusesFilesThatResolveOutside) {
  TempDir dir;
  fs::create_directories(dir / "profiles");
  write_file(dir / "secret", "outside");
  fs::create_symlink(dir / "secret", dir / "profiles" / "link.bin");
  const ConfinedReadResult linked = read_in(dir / "profiles", dir / "profiles" / "link.bin", 0);
  EXPECT_EQ(linked.status, ConfinedReadStatus::outside_folder);
  EXPECT_NE(linked.message.find((dir / "profiles" / "link.bin").string()), std::string::npos) << linked.message;
  EXPECT_EQ(read_in(dir / "profiles", dir / "profiles" / ".." / "secret", 0).status, ConfinedReadStatus::outside_folder);
  // A sibling folder whose name starts like the folder's is outside too.
  fs::create_directories(dir / "profiles-old");
  write_file(dir / "profiles-old" / "a.bin", "x");
  EXPECT_EQ(read_in(dir / "profiles", dir / "profiles-old" / "a.bin", 0).status, ConfinedReadStatus::outside_folder);
}

TEST(ConfinedRead, ReportsMissingLargeAndSpecialFiles) {
  TempDir dir;
  EXPECT_EQ(read_in(dir.path(), dir / "missing", 0).status, ConfinedReadStatus::cannot_open);
  EXPECT_EQ(read_in(dir / "no-folder", dir / "no-folder" / "x", 0).status, ConfinedReadStatus::cannot_open);
  fs::create_directory(dir / "sub");
  EXPECT_EQ(read_in(dir.path(), dir / "sub", 0).status, ConfinedReadStatus::cannot_read);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(read_in(dir.path(), dir / "fifo", 0).status, ConfinedReadStatus::cannot_read);

  write_file(dir / "ten", std::string(10, 'x'));
  EXPECT_EQ(read_in(dir.path(), dir / "ten", 10).status, ConfinedReadStatus::ok);
  EXPECT_EQ(read_in(dir.path(), dir / "ten", 9).status, ConfinedReadStatus::too_large);
}

}  // namespace
}  // namespace dtf
