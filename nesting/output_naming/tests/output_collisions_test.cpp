#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nesting/output_naming/output_collisions.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

OutputCollisionPlan single(const fs::path& path) {
  OutputCollisionPlan plan;
  plan.kind = 1;
  plan.path = path.string();
  return plan;
}

OutputCollisionPlan sheets(const fs::path& base, std::uint64_t count, std::string extension = ".prt") {
  OutputCollisionPlan plan;
  plan.kind = 0;
  plan.base_path = base.string();
  plan.sheet_count = count;
  plan.extension = std::move(extension);
  return plan;
}

TEST(OutputCollisionExpansion, SheetSuffixesOnlyForSeveralSheets) {
  EXPECT_EQ(expand_collision_plan_paths(sheets("out/Gang", 3)),
            (std::vector<std::string>{"out/Gang_S1.prt", "out/Gang_S2.prt", "out/Gang_S3.prt"}));
  EXPECT_EQ(expand_collision_plan_paths(sheets("out/Gang", 1)), std::vector<std::string>{"out/Gang.prt"});
  EXPECT_EQ(expand_collision_plan_paths(sheets("out/Gang", 0, "")), std::vector<std::string>{"out/Gang.prt"});
  EXPECT_TRUE(expand_collision_plan_paths(single("")).empty());
}

class OutputCollisions : public ::testing::Test {
 protected:
  fs::path out() const { return dir.path() / "out"; }
  void SetUp() override { fs::create_directories(out()); }
  TempDir dir;
};

TEST_F(OutputCollisions, LaterPlansOfABatchGiveWay) {
  std::vector<OutputCollisionPlan> plans{single(out() / "photo.prt"), single(out() / "photo.prt")};
  resolve_output_collisions(plans, {});
  EXPECT_EQ(plans[0].path, (out() / "photo.prt").string());
  EXPECT_FALSE(plans[0].name_changed);
  EXPECT_EQ(plans[1].path, (out() / "photo_2.prt").string());
  EXPECT_TRUE(plans[1].name_changed);
  EXPECT_FALSE(plans[1].existing_file_hit);
}

TEST_F(OutputCollisions, ExistingFilesAreSkippedAndNeverTouched) {
  testing::write_file(out() / "photo.prt", "one");
  testing::write_file(out() / "photo_2.prt", "two");
  std::vector<OutputCollisionPlan> plans{single(out() / "photo.prt")};
  resolve_output_collisions(plans, {});
  EXPECT_EQ(plans[0].path, (out() / "photo_3.prt").string());
  EXPECT_TRUE(plans[0].name_changed);
  EXPECT_TRUE(plans[0].existing_file_hit);
  EXPECT_EQ(testing::read_file(out() / "photo.prt"), "one");
}

TEST_F(OutputCollisions, ASheetSetMovesAsAWhole) {
  testing::write_file(out() / "Gang_S2.prt", "x");
  std::vector<OutputCollisionPlan> plans{sheets(out() / "Gang", 3)};
  resolve_output_collisions(plans, {});
  EXPECT_EQ(plans[0].base_path, (out() / "Gang_2").string());
  EXPECT_EQ(expand_collision_plan_paths(plans[0]).front(), (out() / "Gang_2_S1.prt").string());
}

TEST_F(OutputCollisions, PathsCompareByNormalFormNotByCase) {
  std::vector<OutputCollisionPlan> plans{single(out() / "." / "photo.prt"), single(out() / "photo.prt"),
                                         single(out() / "Photo.prt")};
  resolve_output_collisions(plans, {});
  EXPECT_FALSE(plans[0].name_changed);
  EXPECT_TRUE(plans[1].name_changed);
  EXPECT_FALSE(plans[2].name_changed);
}

TEST_F(OutputCollisions, EmptySingleFilePlanReservesNothing) {
  std::vector<OutputCollisionPlan> plans{single(""), single(out() / "a.prt")};
  resolve_output_collisions(plans, {(out() / "b.prt").string()});
  EXPECT_TRUE(plans[0].path.empty());
  EXPECT_FALSE(plans[1].name_changed);
}

// Beyond 100000 numbered names an escape token takes the number's place.
TEST_F(OutputCollisions, EscapeTokensAfterTheNumberedNames) {
  std::vector<std::string> reserved{(out() / "photo.prt").string()};
  for (int i = 2; i <= 100000; ++i) reserved.push_back((out() / ("photo_" + std::to_string(i) + ".prt")).string());
  std::vector<OutputCollisionPlan> plans{single(out() / "photo.prt")};
  resolve_output_collisions(plans, reserved);
  const std::string name = fs::path(plans[0].path).filename().string();
  EXPECT_EQ(name.rfind("photo_auto_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 6), "_1.prt") << name;
  EXPECT_TRUE(plans[0].name_changed);
}

TEST_F(OutputCollisions, LiveLeasesHoldTheirNamesUntilReleased) {
  OutputPathReservations reservations;
  std::vector<OutputCollisionPlan> first{sheets(out() / "Gang", 2)};
  std::shared_ptr<OutputPathLease> held = reservations.reserve(first);
  EXPECT_EQ(held->paths(), (std::vector<std::string>{(out() / "Gang_S1.prt").string(), (out() / "Gang_S2.prt").string()}));

  std::vector<OutputCollisionPlan> second{sheets(out() / "Gang", 2)};
  std::shared_ptr<OutputPathLease> next = reservations.reserve(second);
  EXPECT_EQ(second[0].base_path, (out() / "Gang_2").string());

  held.reset();
  std::vector<OutputCollisionPlan> third{sheets(out() / "Gang", 2)};
  reservations.reserve(third);
  EXPECT_EQ(third[0].base_path, (out() / "Gang").string());
  EXPECT_FALSE(third[0].name_changed);
}

// Jobs reserving from many threads at once never share a name.
TEST_F(OutputCollisions, ConcurrentReservationsNeverShareAName) {
  OutputPathReservations reservations;
  testing::write_file(out() / "job.prt", "existing");
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20;
  std::vector<std::vector<std::shared_ptr<OutputPathLease>>> leases(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::vector<OutputCollisionPlan> plans{single(out() / "job.prt")};
        leases[t].push_back(reservations.reserve(plans));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> names;
  for (const auto& list : leases) {
    for (const auto& lease : list) {
      ASSERT_EQ(lease->paths().size(), 1u);
      EXPECT_TRUE(names.insert(lease->paths()[0]).second) << lease->paths()[0];
    }
  }
  EXPECT_EQ(names.size(), std::size_t{kThreads * kPerThread});
  EXPECT_EQ(names.count((out() / "job.prt").string()), 0u);
}

}  // namespace
}  // namespace dtf
