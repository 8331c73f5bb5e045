#include "runtime/zip_cache/cache_pruning.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/working_folder.h"
#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/cache_prune_session.h"
#include "runtime/zip_cache/managed_extraction.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"
#include "testing/runtime/zip_builder.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

void make_cache(const fs::path& dir, bool ready) {
  fs::create_directories(dir / "art");
  std::ofstream(dir / "art" / "a.png") << "a";
  if (ready) std::ofstream(dir / ".ready") << "dtf-managed-zip-cache-v3\n";
}

void age(const fs::path& dir, std::int64_t seconds_ago) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  struct utimbuf times {};
  times.actime = times.modtime = static_cast<time_t>(now.count() - seconds_ago);
  ::utime(dir.c_str(), &times);
}

TEST(ManagedImportCachePruning, ProtectsProcessesAndReleases) {
  testing::TempDir dir;
  const fs::path root = dir.path();
  make_cache(root / "zip_unfinished", false);
  make_cache(root / "zip_kept", true);
  make_cache(root / "zip_released", true);
  make_cache(root / "zip_both", true);
  make_cache(root / "zip_p", true);
  make_cache(root / "zip_p_sig_abc", true);
  make_cache(root / "zip_p_sig_", false);
  make_cache(root / "zip_protected_unfinished", false);
  fs::create_directories(root / "old_tmp");
  age(root / "old_tmp", 60);
  fs::create_directories(root / "young_tmp");
  age(root / "young_tmp", 59);
  fs::create_directories(root / "zip_a_tmp");
  age(root / "zip_a_tmp", 3600);
  std::ofstream(root / "zip_file") << "not a directory";
  std::ofstream(root / "file_tmp") << "not a directory";

  ManagedImportCachePruneRequest request;
  request.protected_fingerprints = {"both", "p", "protected_unfinished"};
  request.released_fingerprints = {"released", "both"};
  const ManagedImportCachePruneResult result = prune_managed_import_cache_at_root(root.string(), request, {});
  EXPECT_EQ(result.status, ManagedImportCachePruneStatus::completed);
  EXPECT_EQ(result.removed_archive_dirs, 3);  // unfinished, released, zip_p_sig_ (not ready, prefix needs more)
  EXPECT_EQ(result.removed_tmp_dirs, 2);      // old_tmp, zip_a_tmp
  EXPECT_EQ(result.protected_dirs, 4);
  for (const char* kept : {"zip_kept", "zip_both", "zip_p", "zip_p_sig_abc", "zip_protected_unfinished", "young_tmp",
                           "zip_file", "file_tmp"}) {
    EXPECT_TRUE(fs::exists(root / kept)) << kept;
  }
  for (const char* gone : {"zip_unfinished", "zip_released", "zip_p_sig_", "old_tmp", "zip_a_tmp"}) {
    EXPECT_FALSE(fs::exists(root / gone)) << gone;
  }
  request.tmp_min_age_seconds = -5;
  EXPECT_EQ(prune_managed_import_cache_at_root(root.string(), request, {}).removed_tmp_dirs, 1);
}

// The hot folder speaks fingerprints "path|size|seconds|sig:…"; the cache
// names its directories from the same fingerprint without the signature,
// so a processed or released archive really frees its directory.
TEST(ManagedImportCachePruning, HotFolderFingerprintsFindTheirCacheDirectories) {
  testing::TempUserHomes homes;
  const std::string zip = (homes.root() / "in.zip").string();
  zip::testing::ZipBuilder().file("a.png", "a").write(zip);
  const std::string fingerprint = managed_import_archive_fingerprint(zip);
  EXPECT_NE(fingerprint.find("|"), std::string::npos);
  const ZipExtractResult extracted = extract_zip_archive_to_managed_cache(zip, fingerprint, {});
  ASSERT_TRUE(extracted.ok) << extracted.error;

  ManagedImportCachePruneRequest request;
  request.protected_fingerprints = {fingerprint + "|sig:0123456789abcdef"};
  request.released_fingerprints = {fingerprint + "|sig:0123456789abcdef"};
  EXPECT_EQ(prune_managed_import_cache(request, {}).protected_dirs, 1);
  request.protected_fingerprints.clear();
  const ManagedImportCachePruneResult released = prune_managed_import_cache(request, {});
  EXPECT_EQ(released.removed_archive_dirs, 1);
  EXPECT_FALSE(fs::exists(extracted.directory));
}

TEST(ManagedImportCachePruning, RootsThatCannotBePruned) {
  testing::TempDir dir;
  EXPECT_EQ(prune_managed_import_cache_at_root("", {}, {}).status, ManagedImportCachePruneStatus::completed);
  EXPECT_EQ(prune_managed_import_cache_at_root((dir.path() / "missing").string(), {}, {}).issues.size(), 0u);
  std::ofstream(dir.path() / "file") << "x";
  const ManagedImportCachePruneResult file = prune_managed_import_cache_at_root((dir.path() / "file").string(), {}, {});
  EXPECT_EQ(file.status, ManagedImportCachePruneStatus::incomplete);
  ASSERT_EQ(file.issues.size(), 1u);
  EXPECT_EQ(file.issues[0].operation, "inspect_root");
  EXPECT_EQ(file.issues[0].code, 20);

  make_cache(dir.path() / "zip_x", false);
  fs::create_directory(dir.path() / ".zuvra-managed-zip-v1.work");
  const ManagedImportCachePruneResult pending = prune_managed_import_cache_at_root(dir.path().string(), {}, {});
  EXPECT_EQ(pending.status, ManagedImportCachePruneStatus::deferred);
  EXPECT_EQ(pending.message.rfind("ZIP cache cleanup is deferred while recovery is pending.", 0), 0u);
  EXPECT_TRUE(fs::exists(dir.path() / "zip_x"));
  fs::remove(dir.path() / ".zuvra-managed-zip-v1.work");
  {
    ManagedZipCacheAccess held(dir.path().string());
    const ManagedImportCachePruneResult busy = prune_managed_import_cache_at_root(dir.path().string(), {}, {});
    EXPECT_EQ(busy.status, ManagedImportCachePruneStatus::deferred);
    EXPECT_EQ(busy.message, "ZIP cache cleanup is deferred; no cache files were removed. Another managed ZIP operation "
                            "is still using this cache.");
  }
  EXPECT_EQ(prune_managed_import_cache_at_root(dir.path().string(), {}, [] { return true; }).status,
            ManagedImportCachePruneStatus::cancelled);
}

ManagedImportCachePruneIntent intent(std::string context) {
  ManagedImportCachePruneIntent i;
  i.context = std::move(context);
  return i;
}

TEST(ManagedImportCachePruneSession, QueuesCoalescesCancelsAndShutsDown) {
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  ManagedImportCachePruneSession session(
      [&](const ManagedImportCachePruneIntent&, const std::set<std::string>& in_use, const std::atomic<bool>& cancel) {
        ++runs;
        while (!release.load() && !cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ManagedImportCachePruneResult result;
        result.protected_dirs = static_cast<std::int32_t>(in_use.size());
        result.cancelled = cancel.load();
        return result;
      });
  EXPECT_TRUE(session.enqueue(intent("a")));
  EXPECT_FALSE(session.enqueue(intent("a")));
  ManagedImportCachePruneIntent announced = intent("a");
  announced.notify_user = true;
  EXPECT_TRUE(session.enqueue(announced));
  EXPECT_FALSE(session.dispatch_next({}));
  EXPECT_FALSE(session.dispatch_next([](const ManagedImportCachePruneIntent&) { return std::nullopt; }));
  EXPECT_TRUE(session.pending());
  EXPECT_FALSE(session.active());
  ASSERT_TRUE(session.dispatch_next([](const ManagedImportCachePruneIntent&) {
    return std::optional<std::set<std::string>>(std::set<std::string>{"x", "y"});
  }));
  EXPECT_TRUE(session.active());
  EXPECT_FALSE(session.enqueue(intent("a")));  // equal to the running one
  EXPECT_TRUE(session.take_ready().empty());
  release = true;
  std::vector<ManagedImportCachePruneCompletion> done;
  for (int i = 0; i < 2000 && done.empty(); ++i) {
    done = session.take_ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result.protected_dirs, 2);
  EXPECT_EQ(done[0].intent.context, "a");

  release = false;
  session.enqueue(intent("b"));
  session.enqueue(intent("c"));
  ASSERT_TRUE(session.dispatch_next([](const ManagedImportCachePruneIntent&) {
    return std::optional<std::set<std::string>>(std::set<std::string>{});
  }));
  const std::vector<ManagedImportCachePruneCompletion> rest = session.shutdown();
  // The announced "a" was first in the queue and runs; "b" and "c" are
  // cancelled while queued, in queue order, before the running one ends.
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].intent.context, "b");
  EXPECT_EQ(rest[0].result.status, ManagedImportCachePruneStatus::cancelled);
  EXPECT_EQ(rest[1].intent.context, "c");
  EXPECT_EQ(rest[2].intent.context, "a");
  EXPECT_TRUE(rest[2].intent.notify_user);
  EXPECT_TRUE(rest[2].result.cancelled);
  EXPECT_FALSE(session.pending());

  session.enqueue(intent("d"));
  const auto failed = (session.dispatch_next([](const ManagedImportCachePruneIntent&) -> std::optional<std::set<std::string>> {
    throw std::runtime_error("rows busy");
  }), session.take_ready());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].result.issues.at(0).operation, "capture_active_sources");
  EXPECT_EQ(failed[0].result.issues.at(0).message, "rows busy");
}

TEST(ManagedImportCachePruneSession, DefaultPassWithoutCacheLocation) {
  testing::TempUserHomes homes;
  std::ofstream(homes.root() / "blocked") << "a file where the working folder should be";
  configure_working_folder_for_session((homes.root() / "blocked").string());
  ManagedImportCachePruneSession session;
  session.enqueue(intent("start"));
  ASSERT_TRUE(session.dispatch_next([](const ManagedImportCachePruneIntent&) {
    return std::optional<std::set<std::string>>(std::set<std::string>{});
  }));
  std::vector<ManagedImportCachePruneCompletion> done;
  for (int i = 0; i < 5000 && done.empty(); ++i) {
    done = session.take_ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  configure_working_folder_for_session("");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result.status, ManagedImportCachePruneStatus::incomplete);
  ASSERT_EQ(done[0].result.issues.size(), 1u);
  EXPECT_EQ(done[0].result.issues[0].operation, "resolve_cache_root");
  EXPECT_EQ(done[0].result.issues[0].path, "");
}

}  // namespace
}  // namespace dtf
