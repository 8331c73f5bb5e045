#include "runtime/zip_cache/managed_zip_transaction.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files/exclusive_file.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"
#include "runtime/zip_cache/managed_zip_journal.h"
#include "runtime/zip_cache/managed_zip_storage.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using managed_zip::CrashHook;

std::string message_of(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every file below `dir` with its content, and every folder as "/".
std::map<std::string, std::string> tree_of(const fs::path& dir) {
  std::map<std::string, std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string rel = entry.path().lexically_relative(dir).generic_string();
    if (entry.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

void write_content(ExclusiveFile& file, const std::string& text) {
  std::string error;
  ASSERT_TRUE(file.write_all(text.data(), text.size(), error)) << error;
  ASSERT_TRUE(file.close(error)) << error;
  file.release_path();
}

// The extraction's calls in their order: a folder, a batch of two files,
// their content, the ready marker, publication.
std::string extract(const std::string& root, const std::string& final_name, const std::string& tag,
                    const CrashHook& hook) {
  ManagedZipCacheAccess access(root);
  const std::string stage = access.create_stage(hook);
  ManagedZipTransaction transaction(access, stage, (fs::path(root) / final_name).string(), hook);
  const std::string dir = (fs::path(stage) / "art").string();
  transaction.validate_directory(stage);
  fs::create_directory(dir);
  transaction.created(dir, true, nullptr);
  ExclusiveFile one((fs::path(dir) / "one.png").string());
  ExclusiveFile two((fs::path(stage) / "two.png").string());
  std::string error;
  one.create(error);
  two.create(error);
  transaction.created_files({&one, &two});
  transaction.validate_output(one);
  write_content(one, "one-" + tag);
  transaction.validate_output(two);
  write_content(two, "two-" + tag);
  transaction.write_ready("dtf-managed-zip-cache-v3\n");
  return transaction.publish();
}

const std::map<std::string, std::string> expected_tree(const std::string& tag) {
  return {{".ready", "dtf-managed-zip-cache-v3\n"}, {"art", "/"}, {"art/one.png", "one-" + tag},
          {"two.png", "two-" + tag}};
}

// Runs `work` in a child that ends abruptly at the `index`-th crash point
// it passes; true when it got that far.
bool crash_child_at(std::size_t index, const std::function<void(const CrashHook&)>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::size_t passed = 0;
    try {
      work([&](const std::string&) {
        if (passed++ == index) ::_exit(86);
      });
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 86;
}

TEST(ManagedZipTransaction, PublishesAndReplacesWithoutLeftovers) {
  testing::TempDir dir;
  const std::string root = dir.path().string();
  EXPECT_EQ(extract(root, "zip_a", "first", {}), "");
  EXPECT_EQ(tree_of(dir.path() / "zip_a"), expected_tree("first"));
  EXPECT_EQ(extract(root, "zip_a", "second", {}), "");
  EXPECT_EQ(tree_of(dir.path() / "zip_a"), expected_tree("second"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"zip_a"});
  ManagedZipCacheAccess access(root);
  EXPECT_FALSE(access.recovery_pending());
}

TEST(ManagedZipTransaction, PathsAndForeignObjectsAreRefused) {
  testing::TempDir dir;
  const std::string root = dir.path().string();
  {
    ManagedZipCacheAccess access(root);
    const std::string stage = access.create_stage({});
    EXPECT_EQ(message_of([&] { ManagedZipTransaction t(access, stage, stage, {}); }),
              "Managed ZIP transaction paths conflict.");
    EXPECT_EQ(message_of([&] { ManagedZipTransaction t(access, stage, (dir.path() / "x" / "zip_a").string(), {}); }),
              "Managed ZIP transaction paths conflict.");
    ManagedZipTransaction transaction(access, stage, (dir.path() / "zip_a").string(), {});
    ExclusiveFile one((fs::path(stage) / "one.png").string());
    std::string error;
    one.create(error);
    EXPECT_EQ(message_of([&] { transaction.created_files({&one, &one}); }),
              "Managed ZIP prepared file was replaced or duplicated; it was retained.");
    std::ofstream((fs::path(stage) / "stray.png").string()) << "not recorded";
    EXPECT_EQ(message_of([&] { transaction.publish(); }), "Unknown staged ZIP file was retained.");
    EXPECT_EQ(message_of([&] { ManagedZipCacheAccess second(root); }),
              "Another managed ZIP operation is still using this cache.");
    EXPECT_EQ(message_of([&] { transaction.abandon(); }).rfind("Unknown ZIP recovery entry was retained: ", 0), 0u);
  }
  // The stray file is not the transaction's: it is kept for a person, with
  // the stage it sits in.
  ManagedZipCacheAccess access(root);
  EXPECT_TRUE(access.recovery_pending());
}

// Kill the writer at every crash point of a transaction that replaces an
// existing cache; recovery must leave exactly the old or exactly the new
// cache, nothing half-written, and the root ready for the next extraction.
TEST(ManagedZipTransaction, CrashAtEveryCheckpointLeavesOldOrNew) {
  std::vector<std::string> points;
  {
    testing::TempDir dir;
    extract(dir.path().string(), "zip_a", "old", {});
    extract(dir.path().string(), "zip_a", "new", [&](const std::string& name) { points.push_back(name); });
  }
  ASSERT_GT(points.size(), 40u);
  std::size_t rolled_back = 0;
  std::size_t completed = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    testing::TempDir dir;
    const std::string root = dir.path().string();
    ASSERT_EQ(extract(root, "zip_a", "old", {}), "");
    ASSERT_TRUE(crash_child_at(i, [&](const CrashHook& hook) { extract(root, "zip_a", "new", hook); }))
        << points[i];
    {
      ManagedZipCacheAccess access(root);
      std::string notice;
      const std::string error = message_of([&] { notice = access.recover({}); });
      ASSERT_EQ(error, "") << "crash at " << i << " " << points[i];
      EXPECT_EQ(notice, "") << points[i];
      EXPECT_FALSE(access.recovery_pending()) << points[i];
    }
    const auto tree = tree_of(dir.path() / "zip_a");
    if (tree == expected_tree("old")) {
      ++rolled_back;
    } else {
      EXPECT_EQ(tree, expected_tree("new")) << "crash at " << points[i];
      ++completed;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"zip_a"}) << points[i];
    EXPECT_EQ(extract(root, "zip_b", "next", {}), "") << points[i];
  }
  EXPECT_GT(rolled_back, 0u);
  EXPECT_GT(completed, 0u);
}

// The same for a first extraction: afterwards the final name is free or
// holds exactly the new cache.
TEST(ManagedZipTransaction, CrashDuringFirstExtractionLeavesNothingOrNew) {
  std::vector<std::string> points;
  {
    testing::TempDir dir;
    extract(dir.path().string(), "zip_a", "new", [&](const std::string& name) { points.push_back(name); });
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    testing::TempDir dir;
    const std::string root = dir.path().string();
    ASSERT_TRUE(crash_child_at(i, [&](const CrashHook& hook) { extract(root, "zip_a", "new", hook); }));
    ManagedZipCacheAccess access(root);
    ASSERT_EQ(message_of([&] { access.recover({}); }), "") << points[i];
    const auto tree = tree_of(dir.path() / "zip_a");
    if (!tree.empty()) {
      EXPECT_EQ(tree, expected_tree("new")) << points[i];
    }
    EXPECT_FALSE(access.recovery_pending()) << points[i];
  }
}

TEST(ManagedZipCacheAccess, OneAccessPerRootAndOneStage) {
  testing::TempDir dir;
  fs::create_directory(dir.path() / "root");
  fs::create_directory_symlink(dir.path() / "root", dir.path() / "alias");
  {
    ManagedZipCacheAccess first((dir.path() / "root").string());
    // Another spelling of the same folder is the same cache.
    EXPECT_EQ(message_of([&] { ManagedZipCacheAccess second((dir.path() / "alias").string()); }),
              "Another managed ZIP operation is still using this cache.");
    EXPECT_FALSE(first.recovery_pending());
    first.create_stage({});
    EXPECT_TRUE(first.recovery_pending());
    EXPECT_EQ(message_of([&] { first.create_stage({}); }),
              "An earlier ZIP recovery must finish before creating another extraction stage.");
    // An empty stage with no journal holds nothing recorded: recovery
    // clears it.
    EXPECT_EQ(first.recover({}), "");
    EXPECT_FALSE(first.recovery_pending());
    std::ofstream((dir.path() / "root" / ".zuvra-managed-zip-v1.work")) << "not ours";
    EXPECT_NE(message_of([&] { first.recover({}); }).find("Unpublished ZIP recovery data remains in '"),
              std::string::npos);
  }
  ManagedZipCacheAccess again((dir.path() / "alias").string());
  EXPECT_EQ(again.root(), (dir.path() / "root").string());
}

// A hook that throws (a failed write that unwinds) in the middle of a redo
// candidate leaves an empty candidate slot; recovery clears it instead of
// blocking every later extraction.
TEST(ManagedZipTransaction, EmptyRedoCandidateDoesNotBlockTheCache) {
  testing::TempDir dir;
  const std::string root = dir.path().string();
  std::size_t seen = 0;
  EXPECT_NE(message_of([&] {
              extract(root, "zip_a", "new", [&](const std::string& name) {
                if (name == "mid_redo_candidate" && ++seen == 2) throw std::runtime_error("disk full");
              });
            }),
            "");
  EXPECT_TRUE(fs::is_empty(dir.path() / ".zuvra-managed-zip-v1.redo.candidate"));
  {
    ManagedZipCacheAccess access(root);
    EXPECT_EQ(access.recover({}), "");
    EXPECT_FALSE(access.recovery_pending());
  }
  EXPECT_EQ(extract(root, "zip_a", "new", {}), "");
  EXPECT_EQ(tree_of(dir.path() / "zip_a"), expected_tree("new"));
}

}  // namespace
}  // namespace dtf
