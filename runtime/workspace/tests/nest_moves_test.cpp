#include "runtime/workspace/nest_moves.h"

#include <gtest/gtest.h>

#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::qtui {
namespace {

using dtf::gui::runtime::test::make_row;

std::vector<std::string> ids_of(const std::vector<PreparationRow>& rows) {
  std::vector<std::string> ids;
  for (const PreparationRow& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(NestMoves, ALooseFileJoinsBehindTheTargetsFiles) {
  std::vector<PreparationRow> rows = {make_row("nest:1", "nest"), make_row("nestfile:1:file:2", "nest_file", "nest:1"),
                                      make_row("file:3", "file"), make_row("file:4", "file")};
  rows[2].quantity = 4;
  rows[2].can_edit_single_copy = rows[2].edit_single_copy_active = true;
  const PreparationNestMoveResult result = move_preparation_rows_to_nest(rows, {"file:3"}, "nest:1");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.moved_count, 1u);
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"nest:1", "nestfile:1:file:2", "nestfile:1:file:3", "file:4"}));
  ASSERT_EQ(result.id_changes.size(), 1u);
  EXPECT_EQ(result.id_changes[0].old_id, "file:3");
  EXPECT_EQ(result.id_changes[0].new_id, "nestfile:1:file:3");
  EXPECT_EQ(rows[2].parent_id, "nest:1");
  EXPECT_EQ(rows[2].kind, "nest_file");
  EXPECT_EQ(rows[2].quantity, 4);
  EXPECT_FALSE(rows[2].can_edit_single_copy || rows[2].edit_single_copy_active);
}

TEST(NestMoves, EmptiedAndSelectedEmptyNestsGo) {
  std::vector<PreparationRow> rows = {make_row("nest:1", "nest"), make_row("nest:5", "nest"),
                                      make_row("nestfile:5:file:9", "nest_file", "nest:5"), make_row("nest:6", "nest")};
  PreparationNestMoveResult result = move_preparation_rows_to_nest(rows, {"nestfile:5:file:9"}, "nest:1");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.removed_nest_ids, std::vector<std::string>{"nest:5"});
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"nest:1", "nestfile:1:file:9", "nest:6"}));

  result = move_preparation_rows_to_nest(rows, {"nest:6"}, "nest:1");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.moved_count, 0u);
  EXPECT_EQ(result.removed_nest_ids, std::vector<std::string>{"nest:6"});
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"nest:1", "nestfile:1:file:9"}));

  result = move_preparation_rows_to_nest(rows, {"nest:1", "nestfile:1:file:9"}, "nest:1");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.empty());
}

TEST(NestMoves, AWholeNestMovesWithAllItsFiles) {
  std::vector<PreparationRow> rows = {make_row("nest:1", "nest"), make_row("nest:2", "nest"),
                                      make_row("nestfile:2:file:3", "nest_file", "nest:2"),
                                      make_row("nestfile:2:file:4", "nest_file", "nest:2")};
  const PreparationNestMoveResult result = move_preparation_rows_to_nest(rows, {"nest:2", "nestfile:2:file:3"}, "nest:1");
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.moved_count, 2u);  // selected twice, moved once
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"nest:1", "nestfile:1:file:3", "nestfile:1:file:4"}));
}

struct BrokenCase {
  const char* name;
  std::vector<PreparationRow> rows;
  std::vector<std::string> selected;
  std::string target;
  std::string error;
};

class NestMoveRefusals : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(NestMoveRefusals, LeaveTheListExactlyAsItWas) {
  BrokenCase c = GetParam();
  const std::vector<std::string> before = ids_of(c.rows);
  const PreparationNestMoveResult result = move_preparation_rows_to_nest(c.rows, c.selected, c.target);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(ids_of(c.rows), before);
}

INSTANTIATE_TEST_SUITE_P(
    Invariants, NestMoveRefusals,
    ::testing::Values(
        BrokenCase{"MissingSelection", {make_row("nest:1", "nest"), make_row("file:2", "file")}, {"file:9"}, "nest:1",
                   "Selected preparation row is missing: file:9"},
        BrokenCase{"BadFileId", {make_row("nest:1", "nest"), make_row("img:2", "file")}, {"img:2"}, "nest:1",
                   "File row has an invalid ID: img:2"},
        BrokenCase{"NotContiguous",
                   {make_row("nest:1", "nest"), make_row("nest:2", "nest"), make_row("file:3", "file"),
                    make_row("nestfile:2:file:4", "nest_file", "nest:2")},
                   {"file:3"}, "nest:1", "Nested rows are not contiguous for parent: nest:2"},
        BrokenCase{"DuplicateNewId",
                   {make_row("nest:1", "nest"), make_row("nestfile:1:file:2", "nest_file", "nest:1"),
                    make_row("file:2", "file")},
                   {"file:2"}, "nest:1", "Moving rows would create duplicate ID: nestfile:1:file:2"},
        BrokenCase{"MissingTarget", {make_row("file:2", "file")}, {"file:2"}, "nest:1", "Target nest is missing: nest:1"},
        BrokenCase{"TargetNotNest", {make_row("file:1", "file"), make_row("file:2", "file")}, {"file:2"}, "file:1",
                   "Target row is not a nest: file:1"},
        BrokenCase{"EmptyTargetKey", {make_row("nest:", "nest"), make_row("file:2", "file")}, {"file:2"}, "nest:",
                   "Target nest has an invalid ID: nest:"},
        BrokenCase{"DuplicateRows", {make_row("nest:1", "nest"), make_row("file:2", "file"), make_row("file:2", "file")},
                   {"file:2"}, "nest:1", "Preparation rows contain duplicate ID: file:2"},
        BrokenCase{"OrphanFile", {make_row("nest:1", "nest"), make_row("nestfile:7:file:2", "nest_file", "nest:7")},
                   {"nest:1"}, "nest:1", "Nested row has a missing or invalid parent: nestfile:7:file:2"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dtf::qtui
