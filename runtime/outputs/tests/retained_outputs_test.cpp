#include "runtime/outputs/retained_outputs.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/outputs/output_paths.h"
#include "testing/runtime/child_at_checkpoint.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui {
namespace {

namespace fs = std::filesystem;
using dtf::testing::read_file;

// A file with its folders, as registration leaves a ready output.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  dtf::testing::write_file(path, bytes);
}

// A ready output as registration leaves it: {store}/{store name}/{file}.
class RetainedOutputs : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (working_folder()) configure_working_folder_for_session(homes.working_folder().string());
    std::string error;
    store = prepare_ready_rip_output_store(&error);
    ASSERT_FALSE(store.empty()) << error;
    ready = store / "ripout_1" / "sheet_1.prt";
    write_file(ready, "PRINT FILE BYTES");
  }
  void TearDown() override { configure_working_folder_for_session(""); }
  bool working_folder() const { return GetParam(); }
  fs::path queue_root() const { return store / "_direct_print_queue"; }

  testing::TempUserHomes homes;
  fs::path store;
  fs::path ready;
};

TEST_P(RetainedOutputs, RetainLinksOnceAndReleaseRemovesOnlyTheQueueName) {
  const DirectPrintQueueRetainResult first = retain_ready_output_for_direct_print(ready, "direct:3");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.retained_path, queue_root() / "direct_3" / "ready.prt");
  EXPECT_TRUE(fs::equivalent(first.retained_path, ready));
  EXPECT_EQ(fs::hard_link_count(ready), 2u);  // a second name, never a copy

  const DirectPrintQueueRetainResult again = retain_ready_output_for_direct_print(ready, "direct:3");
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.retained_path, first.retained_path);
  EXPECT_EQ(fs::hard_link_count(ready), 2u);

  fs::remove(ready);  // the output leaves its store; the queued file stays
  EXPECT_EQ(read_file(first.retained_path), "PRINT FILE BYTES");

  std::string error;
  EXPECT_TRUE(release_retained_direct_print_output(first.retained_path, &error)) << error;
  EXPECT_FALSE(fs::exists(first.retained_path.parent_path()));
  EXPECT_TRUE(release_retained_direct_print_output(first.retained_path, &error)) << error;  // already gone
}

TEST_P(RetainedOutputs, NamesAndRefusals) {
  const fs::path bare = store / "ripout_2" / "sheet";
  write_file(bare, "x");
  const DirectPrintQueueRetainResult plain = retain_ready_output_for_direct_print(bare, "direct:9");
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.retained_path.filename(), "ready.prt");

  EXPECT_EQ(retain_ready_output_for_direct_print({}, "d").error, "The ready output path is empty.");
  EXPECT_EQ(retain_ready_output_for_direct_print(store / "nope.prt", "d").error,
            "The ready output file is not available: " + (store / "nope.prt").string());
  // An id made only of separators and dots still names a folder inside the queue.
  const DirectPrintQueueRetainResult dots = retain_ready_output_for_direct_print(ready, "../..");
  ASSERT_TRUE(dots.ok) << dots.error;
  EXPECT_EQ(dots.retained_path.parent_path().parent_path(), queue_root());

  std::string error;
  EXPECT_FALSE(release_retained_direct_print_output(ready, &error));
  EXPECT_EQ(error, "Refused to release a file outside the Direct Print queue storage.");
  EXPECT_TRUE(fs::exists(ready));
  EXPECT_FALSE(release_retained_direct_print_output(queue_root() / "direct_3" / "deeper" / "ready.prt", &error));
  EXPECT_TRUE(release_retained_direct_print_output({}, &error));
}

// A stale entry under the same item id (another output) is replaced.
TEST_P(RetainedOutputs, StaleEntryIsReplaced) {
  const fs::path other = store / "ripout_5" / "other.prt";
  write_file(other, "OLD");
  ASSERT_TRUE(retain_ready_output_for_direct_print(other, "direct:3").ok);
  const DirectPrintQueueRetainResult now = retain_ready_output_for_direct_print(ready, "direct:3");
  ASSERT_TRUE(now.ok) << now.error;
  EXPECT_TRUE(fs::equivalent(now.retained_path, ready));
  EXPECT_EQ(fs::hard_link_count(other), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, RetainedOutputs, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WorkingFolder") : std::string("Catalogue");
                         });

TEST(RetainedOutputsInWorkingFolder, OutputOutsideTheVerifiedStorageIsRefused) {
  testing::TempUserHomes homes;
  configure_working_folder_for_session(homes.working_folder().string());
  std::string error;
  const fs::path store = prepare_ready_rip_output_store(&error);
  const fs::path ready = store / "ripout_1" / "sheet.prt";
  write_file(ready, "x");
  fs::remove_all(store.parent_path() / ".zuvra-work-v1");
  EXPECT_EQ(retain_ready_output_for_direct_print(ready, "direct:1").error,
            "The ready output is outside the verified working folder storage.");
  configure_working_folder_for_session("");
}

// --- Crash safety ------------------------------------------------------------

// What a crash may leave behind: the ready output untouched, and the queue's
// name absent, the previous entry, or the ready output itself; never a
// partial file. Repeating the operation then finishes it.
class RetainedOutputCrash : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) configure_working_folder_for_session(homes.working_folder().string());
    std::string error;
    store = prepare_ready_rip_output_store(&error);
    ASSERT_FALSE(store.empty()) << error;
    ready = store / "ripout_1" / "sheet_1.prt";
    write_file(ready, "READY OUTPUT");
    stale = store / "ripout_0" / "old.prt";
    write_file(stale, "OLDER OUTPUT");
    target = store / "_direct_print_queue" / "direct_1" / "ready.prt";
  }
  void TearDown() override {
    detail::ready_output_store_checkpoint = nullptr;
    configure_working_folder_for_session("");
  }

  void retain(const testing::Checkpoint& checkpoint) {
    detail::ready_output_store_checkpoint = [&](const char* step) { checkpoint(step); };
    retain_ready_output_for_direct_print(ready, "direct:1");
    detail::ready_output_store_checkpoint = nullptr;
  }
  void release(const testing::Checkpoint& checkpoint) {
    detail::ready_output_store_checkpoint = [&](const char* step) { checkpoint(step); };
    release_retained_direct_print_output(target);
    detail::ready_output_store_checkpoint = nullptr;
  }

  void expect_ready_untouched() {
    EXPECT_EQ(read_file(ready), "READY OUTPUT");
    EXPECT_EQ(read_file(stale), "OLDER OUTPUT");
  }
  // The entry is absent or a whole file: the stale one or the ready one.
  void expect_entry_whole() {
    if (!fs::exists(target)) return;
    EXPECT_TRUE(fs::equivalent(target, ready) || fs::equivalent(target, stale));
  }
  void expect_queue_empty() {
    const fs::path root = store / "_direct_print_queue";
    EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root)) << "leftovers in the queue storage";
  }

  testing::TempUserHomes homes;
  fs::path store;
  fs::path ready;
  fs::path stale;
  fs::path target;
};

TEST_P(RetainedOutputCrash, RetainCutShortAtEveryStepLosesNothing) {
  const std::vector<std::string> fresh_steps = testing::checkpoints_of([&](const testing::Checkpoint& c) {
    retain(c);
  });
  ASSERT_TRUE(release_retained_direct_print_output(target));
  ASSERT_FALSE(fresh_steps.empty());
  for (const bool with_stale_entry : {false, true}) {
    for (const std::string& step : fresh_steps) {
      SCOPED_TRACE(step + (with_stale_entry ? " over a stale entry" : ""));
      if (with_stale_entry) {
        ASSERT_TRUE(retain_ready_output_for_direct_print(stale, "direct:1").ok);
      }
      ASSERT_TRUE(testing::child_crashes_at(step, [&](const testing::Checkpoint& c) { retain(c); }));
      expect_ready_untouched();
      expect_entry_whole();
      const DirectPrintQueueRetainResult again = retain_ready_output_for_direct_print(ready, "direct:1");
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_TRUE(fs::equivalent(again.retained_path, ready));
      std::string error;
      EXPECT_TRUE(release_retained_direct_print_output(again.retained_path, &error)) << error;
      expect_queue_empty();
      expect_ready_untouched();
    }
  }
}

TEST_P(RetainedOutputCrash, ReleaseCutShortAtEveryStepLosesNothing) {
  ASSERT_TRUE(retain_ready_output_for_direct_print(ready, "direct:1").ok);
  const std::vector<std::string> steps = testing::checkpoints_of([&](const testing::Checkpoint& c) { release(c); });
  ASSERT_EQ(steps, (std::vector<std::string>{"release.file_removed", "release.dir_removed"}));
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(retain_ready_output_for_direct_print(ready, "direct:1").ok);
    ASSERT_TRUE(testing::child_crashes_at(step, [&](const testing::Checkpoint& c) { release(c); }));
    expect_ready_untouched();
    expect_entry_whole();
    std::string error;
    EXPECT_TRUE(release_retained_direct_print_output(target, &error)) << error;
    expect_queue_empty();
  }
}

TEST_P(RetainedOutputCrash, PendingFolderCutShortLeavesNothingBehindThatBlocksTheNextJob) {
  const std::vector<std::string> steps = testing::checkpoints_of([](const testing::Checkpoint& c) {
    detail::ready_output_store_checkpoint = [&](const char* step) { c(step); };
    ready_rip_output_file_path_for_job(4, DeviceSpec{}, nullptr, "a");
    detail::ready_output_store_checkpoint = nullptr;
  });
  ASSERT_EQ(steps, std::vector<std::string>{"pending.created"});
  ASSERT_TRUE(testing::child_crashes_at(steps[0], [](const testing::Checkpoint& c) {
    detail::ready_output_store_checkpoint = [&](const char* step) { c(step); };
    ready_rip_output_file_path_for_job(4, DeviceSpec{}, nullptr, "a");
  }));
  expect_ready_untouched();
  const fs::path next = ready_rip_output_file_path_for_job(4, DeviceSpec{}, nullptr, "a");
  ASSERT_FALSE(next.empty());
  write_file(next, "new");
  delete_paths_best_effort({next.string()});
  EXPECT_FALSE(fs::exists(next.parent_path()));
}

INSTANTIATE_TEST_SUITE_P(Stores, RetainedOutputCrash, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WorkingFolder") : std::string("Catalogue");
                         });

}  // namespace
}  // namespace dtf::gui
