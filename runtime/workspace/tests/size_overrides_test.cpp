#include "runtime/workspace/size_overrides.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf {
namespace {

void expect_size(const GroupEditSizeResult& result, bool changed, float width, float height) {
  EXPECT_TRUE(result.valid);
  EXPECT_EQ(result.changed, changed);
  EXPECT_FLOAT_EQ(result.width, width);
  EXPECT_FLOAT_EQ(result.height, height);
}

TEST(GroupEditSizes, LargestSideFollowsTheMaximum) {
  expect_size(resolve_group_edit_max_dimension(4, 2, 12), true, 12, 6);
  expect_size(resolve_group_edit_max_dimension(2, 4, 12), true, 6, 12);
  expect_size(resolve_group_edit_max_dimension(3, 3, 12), true, 12, 12);
  expect_size(resolve_group_edit_max_dimension(4, 2, 0), false, 4, 2);
  expect_size(resolve_group_edit_max_dimension(4, 2, -0.0f), false, 4, 2);
  EXPECT_FALSE(resolve_group_edit_max_dimension(0, 2, 12).valid);
  EXPECT_FALSE(resolve_group_edit_max_dimension(4, 2, -1).valid);
  EXPECT_FALSE(resolve_group_edit_max_dimension(4, 2, std::numeric_limits<float>::infinity()).valid);
}

TEST(GroupEditSizes, OneSideSetTheOtherDerived) {
  expect_size(resolve_group_edit_size_dimensions(4, 2, 8, 0), true, 8, 4);
  expect_size(resolve_group_edit_size_dimensions(4, 2, 0, 1), true, 2, 1);
  expect_size(resolve_group_edit_size_dimensions(4, 2, 0, 0), false, 4, 2);
  EXPECT_FALSE(resolve_group_edit_size_dimensions(4, 2, 8, 4).valid);
  EXPECT_FALSE(resolve_group_edit_size_dimensions(4, 2, -1, 0).valid);
  EXPECT_FALSE(resolve_group_edit_size_dimensions(4, 2, std::numeric_limits<float>::infinity(), 0).valid);
  EXPECT_FALSE(resolve_group_edit_size_dimensions(0, 2, 8, 0).valid);
  const GroupEditSizeResult refused = resolve_group_edit_size_dimensions(4, 2, 8, 4);
  EXPECT_FALSE(refused.changed);
  EXPECT_EQ(refused.width, 0.0f);
}

TEST(PreparationOverrideStore, SizesAndJobOverridesPerRow) {
  gui::runtime::ProductGuiPreparationOverrideStore store;
  store.set_size_override("file:1", {10.0, 5.0});
  store.set_size_override("file:1", {20.0, 10.0});
  ASSERT_NE(store.size_override("file:1"), nullptr);
  EXPECT_DOUBLE_EQ(store.size_override("file:1")->first, 20.0);
  JobSettingsOverride job;
  job.sheet_width_in = 30.0f;
  store.set_job_override("nest:2", job);
  store.set_size_override("nest:2", {1.0, 1.0});
  store.retain_size_overrides_for({"file:1"});
  EXPECT_EQ(store.size_override("nest:2"), nullptr);
  ASSERT_NE(store.job_override("nest:2"), nullptr);  // job overrides are not sizes
  store.transfer_size_override("file:1", "nestfile:2:file:1");
  EXPECT_EQ(store.size_override("file:1"), nullptr);
  EXPECT_NE(store.size_override("nestfile:2:file:1"), nullptr);
  store.set_job_override("nest:2", std::nullopt);
  EXPECT_EQ(store.job_override("nest:2"), nullptr);
  EXPECT_EQ(store.entries().size(), 1u);
}

TEST(RemovedRowMessage, NamesTheRowAndCountsANestsFiles) {
  using gui::runtime::test::make_row;
  std::vector<qtui::PreparationRow> rows = {make_row("nest:1", "nest"), make_row("nestfile:1:file:2", "nest_file", "nest:1"),
                                            make_row("nestfile:1:file:3", "nest_file", "nest:1"),
                                            make_row("nestfile:1:file:4", "nest_file", "nest:1")};
  rows[0].title = "Order 42";
  EXPECT_EQ(gui::runtime::runtime_preparation_removed_log_message(rows[0], rows), "Removed nest: Order 42 (3 file(s)).");
  EXPECT_EQ(gui::runtime::runtime_preparation_removed_log_message(rows[1], rows),
            "Removed from nest: nestfile:1:file:2");
  qtui::PreparationRow blank;
  blank.kind = "file";
  EXPECT_EQ(gui::runtime::runtime_preparation_removed_log_message(blank, rows), "Removed from list: item");
}

}  // namespace
}  // namespace dtf
