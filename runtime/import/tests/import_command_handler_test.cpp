#include "runtime/import/import_command_handler.h"

#include <gtest/gtest.h>

#include "runtime/import/tests/import_test_support.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/scripted_file_pickers.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::MainWindowCommand;

dtf::qtui::CommandResult run(test::ImportHarness& harness, MainWindowCommand command) {
  dtf::qtui::MainWindowCommandRequest request;
  request.command = command;
  return handle_file_import_command(*harness.service, request, dtf::qtui::make_runtime_parent(42));
}

TEST(ImportCommandHandler, CancelledPickersSayNothingWasChosen) {
  test::ImportHarness harness;
  dtf::testing::ScriptedFilePickers pickers;
  struct Case {
    MainWindowCommand command;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {MainWindowCommand::add_files, "product_gui_runtime.add_files_cancelled", "No files selected."},
      {MainWindowCommand::add_folder, "product_gui_runtime.add_folder_cancelled", "No folder selected."},
      {MainWindowCommand::add_archive, "product_gui_runtime.add_archive_cancelled", "No archive selected."},
  };
  for (const Case& c : cases) {
    const dtf::qtui::CommandResult result = run(harness, c.command);
    EXPECT_EQ(result.status, dtf::qtui::kCommandCancelled);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
  }
  ASSERT_EQ(pickers.calls.size(), 3u);
  EXPECT_EQ(pickers.calls[0].title, L"Add image or archive files");
  EXPECT_EQ(pickers.calls[0].parent, 42u);
  EXPECT_EQ(pickers.calls[1].title, L"Add folder");
  EXPECT_EQ(pickers.calls[2].title, L"Add archive");
  EXPECT_NE(pickers.calls[2].filter.find(L"*.zip"), std::wstring::npos);
  EXPECT_TRUE(harness.service->workspace.rows.empty());
}

TEST(ImportCommandHandler, AddArchiveKeepsOnlyZipFiles) {
  test::ImportHarness harness;
  dtf::testing::ScriptedFilePickers pickers;
  pickers.paths_answers.push_back(std::vector<std::string>{"/in/a.png", "/in/b.txt"});
  const dtf::qtui::CommandResult none = run(harness, MainWindowCommand::add_archive);
  EXPECT_EQ(none.status, dtf::qtui::kCommandCancelled);
  EXPECT_EQ(none.code, "product_gui_runtime.add_archive_no_zip");
  EXPECT_EQ(none.message, "No ZIP archive selected.");
  EXPECT_FALSE(runtime_import_work_pending(*harness.service));

  pickers.paths_answers.push_back(std::vector<std::string>{"/in/x.zip", "/in/p.png", "/in/Y.ZIP"});
  const dtf::qtui::CommandResult started = run(harness, MainWindowCommand::add_archive);
  EXPECT_EQ(started.status, dtf::qtui::kCommandOk) << started.message;
  EXPECT_EQ(started.code, "product_gui_runtime.import_started");
  const ProductGuiImportApplyResult result = harness.finish_import();
  EXPECT_EQ(result.added_count, 0u);
  EXPECT_EQ(result.problem_count, 2u);  // both archives are missing; the PNG was never handed over
}

TEST(ImportCommandHandler, AddFilesImportsChosenPathsAndUnknownIdsFail) {
  test::ImportHarness harness;
  dtf::testing::ScriptedFilePickers pickers;
  const dtf::testing::GeneratedArtwork art = dtf::testing::write_generated_artwork(harness.homes.root() / "art");
  pickers.paths_answers.push_back(std::vector<std::string>{art.images().front().string()});
  EXPECT_EQ(run(harness, MainWindowCommand::add_files).code, "product_gui_runtime.import_started");
  EXPECT_EQ(harness.finish_import().added_count, 1u);

  const dtf::qtui::CommandResult other = run(harness, MainWindowCommand::send_to_rip);
  EXPECT_EQ(other.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(other.code, "product_gui_runtime.import_unavailable");
  EXPECT_EQ(other.message, "Import command requires Qt UI support.");
}

}  // namespace
}  // namespace dtf::gui::runtime
