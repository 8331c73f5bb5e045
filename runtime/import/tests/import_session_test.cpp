#include "runtime/import/import_session.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

// A workspace stand-in: rows get "file:<n>", grouping gives "nestfile:" ids.
struct FakeWorkspace {
  int next = 1;
  std::vector<std::string> log;
  std::vector<std::string> perf;
  std::vector<std::vector<std::string>> selected;
  int rebuilds = 0;
  std::string current_nest;
  bool first_only = false;
  bool refuse_grouping = false;
  std::vector<std::string> fail_titles;

  ProductGuiImportSessionCallbacks callbacks() {
    ProductGuiImportSessionCallbacks c;
    c.add_file = [this](const FileImportSpec& spec) -> std::optional<std::string> {
      if (std::find(fail_titles.begin(), fail_titles.end(), spec.display_name) != fail_titles.end()) return std::nullopt;
      return "file:" + std::to_string(next++);
    };
    c.move_to_new_nest = [this](const std::vector<std::string>& rows, const std::string&, bool, bool) {
      std::vector<std::string> moved;
      if (refuse_grouping) return moved;
      for (const std::string& row : rows) moved.push_back("nestfile:9:" + row);
      current_nest = "nest:9";
      return moved;
    };
    c.current_nest_id = [this] { return current_nest; };
    c.select_rows = [this](const std::vector<std::string>& rows, const dtf::qtui::UiWindowContext&) {
      selected.push_back(rows);
    };
    c.rebuild_preview = [this] { ++rebuilds; };
    c.append_log_line = [this](const std::string& line) { log.push_back(line); };
    c.append_perf_line = [this](const std::string& line) { perf.push_back(line); };
    c.file_stem = [](const std::string& path) { return path.substr(path.rfind('/') + 1, path.rfind('.') - path.rfind('/') - 1); };
    c.select_first_only = [this] { return first_only; };
    return c;
  }
};

FileImportGroup group_of(const std::string& path, std::uint32_t pages) {
  FileImportGroup group;
  group.source_path = path;
  group.page_count = pages;
  for (std::uint32_t page = 0; page < pages; ++page) {
    group.specs.push_back({path, page, pages, display_name_for_source_page(path, page, pages), {}});
  }
  return group;
}

ProductGuiPreparedImport plain_files(std::vector<FileImportGroup> groups) {
  ProductGuiPreparedImport prepared;
  ProductGuiPreparedImportContainer container;
  container.groups = std::move(groups);
  prepared.containers.push_back(std::move(container));
  return prepared;
}

ProductGuiImportApplyResult run(ProductGuiImportSession& session, std::uint64_t slice = 32) {
  for (int i = 0; i < 10000; ++i) {
    if (std::optional<ProductGuiImportApplyResult> result = session.apply_next(slice, false)) return std::move(*result);
  }
  ADD_FAILURE() << "import did not end";
  return {};
}

TEST(ImportSession, NothingActiveNothingApplied) {
  ProductGuiImportSession session;
  EXPECT_FALSE(session.apply_next(32, false).has_value());
  EXPECT_FALSE(session.active());
}

TEST(ImportSession, OnlyErrorsFinishAtOnceWithTheErrorIdentifier) {
  FakeWorkspace ws;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  ProductGuiPreparedImport prepared;
  prepared.errors = {"/a.txt: Unsupported file type; this source was not added.", "/b.txt: nope"};
  session.begin_prepared(prepared, {}, false);
  EXPECT_THROW(session.begin_prepared(prepared, {}, false), std::logic_error);
  const ProductGuiImportApplyResult result = run(session);
  EXPECT_EQ(result.command.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.command.code, "product_gui_runtime.import_incomplete");
  EXPECT_EQ(result.added_count, 0u);
  EXPECT_EQ(result.problem_count, 2u);
  EXPECT_NE(result.command.message.find("Added 0 item(s). 2 import problem(s)."), std::string::npos);
  EXPECT_NE(result.command.message.find("[Error ID: ZUVRA-INPUT-RECOVERY-FAILED]"), std::string::npos);
  EXPECT_EQ(ws.log[0], "[ERROR] Import: /a.txt: Unsupported file type; this source was not added.");
  ASSERT_EQ(ws.perf.size(), 1u);
  EXPECT_EQ(ws.perf[0], "event=add_paths added=0 problems=2 cancelled=0 prep_rows=0 preview_pending=0 preview_active=0");
}

TEST(ImportSession, DiscardingOnErrorsAddsNothing) {
  FakeWorkspace ws;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  ProductGuiPreparedImport prepared = plain_files({group_of("/in/a.png", 1)});
  prepared.errors = {"/in/b.png: broken"};
  session.begin_prepared(prepared, {}, true);
  EXPECT_EQ(run(session).added_count, 0u);
  EXPECT_EQ(ws.next, 1);
}

TEST(ImportSession, ZeroItemSlicesStillAddOneItemEach) {
  FakeWorkspace ws;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  session.begin_prepared(plain_files({group_of("/in/a.png", 1), group_of("/in/b.png", 1), group_of("/in/c.png", 1)}),
                         dtf::qtui::make_runtime_parent(4), false);
  EXPECT_EQ(session.total_items(), 3u);
  EXPECT_FALSE(session.apply_next(0, false).has_value());
  EXPECT_EQ(session.processed_items(), 1u);
  EXPECT_FALSE(session.apply_next(0, false).has_value());
  const std::optional<ProductGuiImportApplyResult> result = session.apply_next(0, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->command.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(result->command.code, "product_gui_runtime.import_paths");
  EXPECT_EQ(result->command.message, "Added 3 item(s).");
  EXPECT_EQ(result->row_ids, (std::vector<std::string>{"file:1", "file:2", "file:3"}));
  ASSERT_EQ(ws.selected.size(), 1u);  // plain files are selected at the end
  EXPECT_EQ(ws.selected[0].size(), 3u);
}

TEST(ImportSession, MultiPagePdfsGoIntoANewNestWhenAsked) {
  for (const bool grouped : {true, false}) {
    FakeWorkspace ws;
    ProductGuiImportSession session;
    session.configure_callbacks(ws.callbacks());
    ProductGuiPreparedImport prepared = plain_files({group_of("/in/doc.pdf", 3)});
    prepared.settings.group_pdf_pages = grouped;
    session.begin_prepared(prepared, {}, false);
    const ProductGuiImportApplyResult result = run(session);
    EXPECT_EQ(result.added_count, 3u);
    if (grouped) {
      EXPECT_EQ(result.row_ids.front(), "nestfile:9:file:1");
      EXPECT_EQ(result.created_nest_ids, std::vector<std::string>{"nest:9"});
      EXPECT_NE(std::find(ws.log.begin(), ws.log.end(), "Multi-page PDF imported to nest: doc (3 page(s))."), ws.log.end());
      EXPECT_TRUE(ws.selected.empty());  // a nest is current: the preview is rebuilt instead
      EXPECT_EQ(ws.rebuilds, 1);
    } else {
      EXPECT_EQ(result.row_ids.front(), "file:1");
      EXPECT_TRUE(result.created_nest_ids.empty());
    }
  }
}

TEST(ImportSession, FailedGroupingCountsOneProblemAndKeepsTheRows) {
  FakeWorkspace ws;
  ws.refuse_grouping = true;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  ProductGuiPreparedImport prepared;
  prepared.settings.folder_target = 1;
  ProductGuiPreparedImportContainer folder;
  folder.kind = 1;
  folder.source_path = "/in/set";
  folder.groups = {group_of("/in/set/a.png", 1), group_of("/in/set/b.png", 1)};
  prepared.containers.push_back(folder);
  session.begin_prepared(prepared, {}, false);
  const ProductGuiImportApplyResult result = run(session);
  EXPECT_EQ(result.problem_count, 1u);
  EXPECT_EQ(result.row_ids, (std::vector<std::string>{"file:1", "file:2"}));
  EXPECT_NE(std::find(ws.log.begin(), ws.log.end(),
                      "[ERROR] Import: /in/set: not all items could be grouped into the requested nest. Added items "
                      "remain in the workspace; check the list before printing."),
            ws.log.end());
}

TEST(ImportSession, FolderToListLogsTheFileCount) {
  FakeWorkspace ws;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  ProductGuiPreparedImport prepared;
  ProductGuiPreparedImportContainer folder;
  folder.kind = 1;
  folder.source_path = "/in/set";
  folder.groups = {group_of("/in/set/a.png", 1), group_of("/in/set/b.png", 1)};
  prepared.containers.push_back(folder);
  session.begin_prepared(prepared, {}, false);
  run(session);
  EXPECT_NE(std::find(ws.log.begin(), ws.log.end(), "Folder imported to list: /in/set (2 file(s))."), ws.log.end());
  EXPECT_TRUE(ws.selected.empty());  // folders are not selected
  EXPECT_EQ(ws.rebuilds, 1);
}

TEST(ImportSession, FailedItemsAndSelectingTheFirstOnly) {
  FakeWorkspace ws;
  ws.first_only = true;
  ws.fail_titles = {"b.png"};
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  session.begin_prepared(plain_files({group_of("/in/a.png", 1), group_of("/in/b.png", 1), group_of("/in/c.png", 1)}),
                         {}, false);
  const ProductGuiImportApplyResult result = run(session);
  EXPECT_EQ(result.added_count, 2u);
  EXPECT_EQ(result.problem_count, 1u);
  EXPECT_NE(std::find(ws.log.begin(), ws.log.end(), "[ERROR] Import: b.png: could not add this item to the workspace."),
            ws.log.end());
  ASSERT_EQ(ws.selected.size(), 1u);
  EXPECT_EQ(ws.selected[0], std::vector<std::string>{"file:1"});
}

TEST(ImportSession, CancelEndsTheImportAtOnceKeepingWhatWasAdded) {
  FakeWorkspace ws;
  ProductGuiImportSession session;
  session.configure_callbacks(ws.callbacks());
  std::vector<FileImportGroup> groups;
  for (int i = 0; i < 64; ++i) groups.push_back(group_of("/in/" + std::to_string(i) + ".png", 1));
  session.begin_prepared(plain_files(groups), {}, false);
  EXPECT_FALSE(session.apply_next(32, false).has_value());
  const std::optional<ProductGuiImportApplyResult> result = session.apply_next(32, true);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->command.status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(result->command.message, "Import cancelled. Added 32 item(s). Remaining items were not added.");
  EXPECT_EQ(result->row_ids.size(), 32u);
  EXPECT_TRUE(ws.selected.empty());  // the unfinished container is neither grouped nor selected
}

TEST(ImportSession, SynchronousPathsNeedAtLeastOnePath) {
  ProductGuiImportSession session;
  const dtf::qtui::CommandResult result = session.add_paths({}, {});
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.import_empty");
  EXPECT_EQ(result.message.rfind("Import request had no paths.", 0), 0u);
}

}  // namespace
}  // namespace dtf::gui::runtime
