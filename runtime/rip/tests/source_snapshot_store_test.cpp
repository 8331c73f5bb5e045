// The RIP source snapshot store: sources frozen as content-addressed
// objects linked from a private lease, refused when they change, and pruned
// without ever touching what a living batch reads.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rip/source_snapshot_store.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Batch = ProductGuiRipSourceSnapshotBatch;

class SourceSnapshotStore : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "store"; }
  fs::path src(const std::string& name) const { return dir.path() / "src" / name; }

  std::string write(const std::string& name, const std::string& content) {
    fs::create_directories(dir.path() / "src");
    std::ofstream(src(name), std::ios::binary) << content;
    return src(name).string();
  }

  std::unique_ptr<Batch> batch(const std::vector<std::string>& sources, Batch::Options options = {}) {
    return std::make_unique<Batch>(root(), sources, std::move(options));
  }

  std::vector<fs::path> objects() const {
    std::vector<fs::path> out;
    if (!fs::exists(root() / "objects")) return out;
    for (const auto& entry : fs::directory_iterator(root() / "objects")) out.push_back(entry.path());
    return out;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void age(const fs::path& path, std::chrono::hours hours) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - hours);
  }

  dtf::testing::TempDir dir;
};

TEST_F(SourceSnapshotStore, NoSourcesStagesWithoutTouchingTheDisk) {
  auto b = batch({"", ""});
  EXPECT_TRUE(b->stage());
  EXPECT_TRUE(b->succeeded);
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(SourceSnapshotStore, ExtensionsArePreservedOnlyWhenSafe) {
  struct Case {
    const char* name;
    const char* ext;  // "" refuses
  };
  const Case cases[] = {{"art", ""},          {"art.tar-gz", ""},  {"art.abcdefghijklmnopq", ""},
                        {"art.JPG", ".jpg"},  {"art.png", ".png"}, {"art.abcdefghijklmno", ".abcdefghijklmno"},
                        {"art.p\xc3\xa9", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(rip_source_snapshot_detail::preserved_extension(c.name), c.ext) << c.name;
  }
  auto refused = batch({write("logo", "x")});
  EXPECT_FALSE(refused->stage());
  EXPECT_EQ(refused->error_text, "RIP source extension cannot be preserved safely: logo");
  auto upper = batch({write("logo.JPG", "jpeg bytes")});
  ASSERT_TRUE(upper->stage()) << upper->error_text;
  const std::string copy = upper->snapshot_path(src("logo.JPG").string());
  EXPECT_EQ(fs::path(copy).filename(), "source_1.jpg");
  EXPECT_EQ(read(copy), "jpeg bytes");
}

TEST_F(SourceSnapshotStore, OneContentIsOneObjectSharedByBatchesAndSpellings) {
  const std::string a = write("a.png", "same");
  const std::string b = write("b.png", "same");
  const std::string a_again = (dir.path() / "src" / "." / "a.png").string();
  auto first = batch({a, a_again, b});
  auto second = batch({b});
  ASSERT_TRUE(first->stage()) << first->error_text;
  ASSERT_TRUE(second->stage()) << second->error_text;
  EXPECT_EQ(first->snapshots.size(), 2u);
  EXPECT_EQ(first->snapshot_path(a), first->snapshot_path(a_again));
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(fs::hard_link_count(objects()[0]), 4u);
  // The RIP reads the lease, so later edits of the source do not reach it.
  write("a.png", "edited");
  EXPECT_EQ(read(first->snapshot_path(a)), "same");
}

TEST_F(SourceSnapshotStore, ChangedSourcesRefuseTheBatch) {
  const std::string art = write("art.png", "approved");
  SourceFileVersion approved;
  ASSERT_TRUE(capture_source_file_version(art, approved, nullptr));
  write("art.png", "edited after the decision");
  Batch::Options options;
  options.approved_source_versions[art] = approved.token;
  auto after_decision = batch({art}, options);
  EXPECT_FALSE(after_decision->stage());
  EXPECT_EQ(after_decision->error_text, "RIP source changed after the options decision: art.png");

  Batch::Options racing;
  racing.after_copy = [&](const std::string& path) { write(fs::path(path).filename().string(), "changed mid-copy"); };
  auto during_copy = batch({art}, racing);
  EXPECT_FALSE(during_copy->stage());
  EXPECT_EQ(during_copy->error_text, "RIP source changed while it was being preserved; nothing was queued: art.png");
  for (const fs::path& object : objects()) EXPECT_NE(object.extension(), ".png") << "nothing was published";

  Batch::Options conflicting;
  conflicting.approved_source_versions = {{art, "one"}, {(dir.path() / "src" / "." / "art.png").string(), "two"}};
  auto invalid = batch({art}, conflicting);
  EXPECT_FALSE(invalid->stage());
  EXPECT_EQ(invalid->error_text, "Invalid approved RIP source identity.");
}

TEST_F(SourceSnapshotStore, ACorruptObjectIsReplacedUnlessALeaseLinksIt) {
  const std::string art = write("art.png", "content");
  {
    auto first = batch({art});
    ASSERT_TRUE(first->stage());
  }
  ASSERT_EQ(objects().size(), 1u);
  const fs::path object = objects()[0];
  std::ofstream(object, std::ios::binary | std::ios::trunc) << "tampered";
  auto repaired = batch({art});
  ASSERT_TRUE(repaired->stage()) << repaired->error_text;
  EXPECT_EQ(read(object.string()), "content");

  // Tamper through the object while `repaired` still links it.
  std::ofstream(object, std::ios::binary | std::ios::trunc) << "tampered";
  auto refused = batch({art});
  EXPECT_FALSE(refused->stage());
  EXPECT_EQ(refused->error_text, "Cached RIP source object failed integrity verification while in use.");
}

TEST_F(SourceSnapshotStore, ReleasingABatchRemovesItsLeaseAndPruningKeepsLinkedObjects) {
  Batch::Options small;
  small.max_store_bytes = 10;
  auto held = batch({write("held.png", "0123456789abcdef")}, small);
  ASSERT_TRUE(held->stage());
  const fs::path held_lease = held->lease_directory;
  age(held_lease, std::chrono::hours(48));
  {
    auto old_batch = batch({write("old.png", "old object bytes")}, small);
    ASSERT_TRUE(old_batch->stage());
    const fs::path lease = old_batch->lease_directory;
    old_batch.reset();
    EXPECT_FALSE(fs::exists(lease));
  }
  // The released object is over the limit and unlinked: pruned; the held
  // one is linked and its lease lives, however old.
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(read(objects()[0].string()), "0123456789abcdef");
  EXPECT_TRUE(fs::exists(held_lease));

  // A crash left a lease and a copy in progress behind: gone after a day
  // and an hour respectively.
  const fs::path stale_lease = root() / "leases" / "batch_stale";
  fs::create_directories(stale_lease);
  age(stale_lease, std::chrono::hours(25));
  const fs::path stale_tmp = root() / "objects" / "0123456789abcdef-0.tmp";
  std::ofstream(stale_tmp) << "partial";
  age(stale_tmp, std::chrono::hours(2));
  rip_source_snapshot_detail::prune_store(root(), small.max_store_bytes, 0);
  EXPECT_FALSE(fs::exists(stale_lease));
  EXPECT_FALSE(fs::exists(stale_tmp));
  EXPECT_TRUE(fs::exists(held_lease));
}

TEST_F(SourceSnapshotStore, WithoutFreeSpaceNothingIsQueued) {
  auto previous = rip_source_snapshot_detail::free_space_probe;
  rip_source_snapshot_detail::free_space_probe = [](const fs::path&) { return std::optional<std::uint64_t>(1024); };
  auto b = batch({write("art.png", "bytes")});
  EXPECT_FALSE(b->stage());
  EXPECT_EQ(b->error_text, "Not enough disk space to preserve queued RIP sources.");
  rip_source_snapshot_detail::free_space_probe = previous;
}

TEST_F(SourceSnapshotStore, StagingRunsOnceAndAnEmptyRootRefuses) {
  auto b = std::make_unique<Batch>(fs::path(), std::vector<std::string>{write("art.png", "x")}, Batch::Options{});
  EXPECT_FALSE(b->stage());
  EXPECT_EQ(b->error_text, "RIP source snapshot cache is unavailable.");
  b->error_text = "kept";
  EXPECT_FALSE(b->stage());
  EXPECT_EQ(b->error_text, "kept");
}

}  // namespace
}  // namespace dtf::gui::runtime
