#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/host/dialog_hooks.h"
#include "runtime/host/file_pickers.h"
#include "testing/runtime/scripted_file_pickers.h"

namespace dtf {
namespace {

// Without the window's pickers every picker behaves as if the operator
// cancelled, and leaves its output alone.
TEST(FilePickersWithoutWindow, AnswerCancelled) {
  std::string path = "unchanged";
  std::vector<std::string> paths{"unchanged"};
  std::wstring wide = L"unchanged";
  EXPECT_FALSE(qtui::pick_open_path(0, L"Open", nullptr, path));
  EXPECT_FALSE(qtui::pick_open_paths(0, nullptr, L"PNG\0*.png\0\0", paths));
  EXPECT_FALSE(qtui::pick_save_path(0, L"Save", nullptr, L"png", L"out.png", path));
  EXPECT_FALSE(qtui::pick_existing_folder(0, nullptr, "/tmp", path));
  EXPECT_FALSE(qtui::pick_rxf_file(0, nullptr, nullptr, wide));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(paths, std::vector<std::string>{"unchanged"});
  EXPECT_EQ(wide, L"unchanged");
}

TEST(FilePickersScripted, AnswerInOrderAndRecordTheirCalls) {
  testing::ScriptedFilePickers pickers;
  pickers.paths_answers = {std::vector<std::string>{"/art/a.png", "/art/b.png"}, std::nullopt};
  pickers.path_answers = {std::string("/art/folder")};
  std::vector<std::string> paths;
  EXPECT_TRUE(qtui::pick_open_paths(7, L"Select files", L"Images\0*.png;*.jpg\0All Files\0*.*\0\0", paths));
  EXPECT_EQ(paths, (std::vector<std::string>{"/art/a.png", "/art/b.png"}));
  EXPECT_FALSE(qtui::pick_open_paths(7, L"Select files", nullptr, paths));  // cancelled
  std::string folder;
  EXPECT_TRUE(qtui::pick_existing_folder(7, L"Folder", "", folder));
  EXPECT_EQ(folder, "/art/folder");
  EXPECT_FALSE(qtui::pick_open_path(7, nullptr, nullptr, folder));  // script used up

  ASSERT_EQ(pickers.calls.size(), 4u);
  EXPECT_EQ(pickers.calls[0].picker, "pick_open_paths");
  EXPECT_EQ(pickers.calls[0].parent, 7u);
  EXPECT_EQ(pickers.calls[0].title, L"Select files");
  EXPECT_EQ(pickers.calls[0].filter, std::wstring(L"Images\0*.png;*.jpg\0All Files\0*.*\0", 33));
  EXPECT_EQ(pickers.calls[2].picker, "pick_existing_folder");
}

TEST(FilePickersScripted, RemovedWhenTheScriptGoes) {
  { testing::ScriptedFilePickers pickers; }
  std::string path;
  EXPECT_FALSE(qtui::pick_open_path(0, nullptr, nullptr, path));
}

// A dialog nobody installed is never shown: the call answers like a dialog
// the operator closed, and outputs keep their values.
TEST(DialogHooksWithoutDialogs, AnswerAsClosedWithoutShowing) {
  clear_dialog_hooks();
  UiLanguage chosen = UiLanguage::Russian;
  std::string units = "mm";
  EXPECT_FALSE(ShowLanguageQtDialog(UiLanguage::English, "in", UiLanguage::English, chosen, units));
  EXPECT_EQ(chosen, UiLanguage::Russian);
  EXPECT_EQ(units, "mm");

  JobSettingsDialogResult job_result;
  EXPECT_FALSE(ShowJobSettingsDialog(0, JobSettingsDialogRequest{}, job_result));
  EXPECT_FALSE(job_result.has_override);
  EditSizeDialogResult size;
  EXPECT_FALSE(ShowEditSizeDialog(0, EditSizeDialogRequest{}, size));
  EXPECT_FALSE(size.accepted);
  RipSettings settings;
  EXPECT_FALSE(ShowDraftLinDialog(0, settings, UiLanguage::English, nullptr));
  EXPECT_FALSE(show_linearization_dialog(0, settings, UiLanguage::English));
  ShowAboutQtDialog(AboutDialogRequest{});
  ShowWhatsNewDialog(0, WhatsNewDialogViewModel{});

  for (const qtui::CommandResult& result : {show_printer_settings_dialog(qtui::make_runtime_parent(1), true),
                                            show_output_settings_dialog(qtui::make_runtime_parent(1), "", nullptr)}) {
    EXPECT_EQ(result.status, qtui::kCommandCancelled);
    EXPECT_EQ(result.presented, 0u);
  }
  EXPECT_EQ(show_preparation_context_menu_popup({}).value, -1);
  EXPECT_FALSE(show_preparation_context_menu_popup({}).picked_index.has_value());
  EXPECT_EQ(make_busy_progress_window({}), nullptr);
}

TEST(DialogHooksInstalled, ReachTheInstalledDialogAndCanBeAddedOneByOne) {
  clear_dialog_hooks();
  DialogHooks hooks = dialog_hooks();
  hooks.ShowEditSizeDialog = [](DialogParent parent, const EditSizeDialogRequest& request, EditSizeDialogResult& out) {
    out.accepted = parent == 9 && request.group;
    out.width = request.width * 2;
    return out.accepted;
  };
  set_dialog_hooks(hooks);
  DialogHooks more = dialog_hooks();
  more.show_printer_settings = [](const qtui::UiWindowContext&, bool) {
    return qtui::CommandResult{qtui::kCommandOk, "product_gui_runtime.printer_settings", "", 0};
  };
  set_dialog_hooks(more);

  EditSizeDialogRequest request;
  request.width = 3.5;
  request.group = true;
  EditSizeDialogResult result;
  EXPECT_TRUE(ShowEditSizeDialog(9, request, result));
  EXPECT_DOUBLE_EQ(result.width, 7.0);
  EXPECT_EQ(show_printer_settings_dialog(qtui::make_runtime_parent(9), false).status, qtui::kCommandOk);
  clear_dialog_hooks();
  EXPECT_FALSE(ShowEditSizeDialog(9, request, result));
}

}  // namespace
}  // namespace dtf
