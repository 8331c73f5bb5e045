// The pickers as the commands use them: Win32-style filter lists turned
// into Qt filters, the save path's defaults, and the reusable multi-open
// dialog driven through its modal loop.
#include "ui/dialogs/file_pickers/qt_file_pickers.h"

#include <QDialog>
#include <QFileDialog>
#include <QWidget>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"
#include "testing/ui/modal_answer.h"

namespace dtf::qtui {
namespace {

struct FilterCase {
  std::wstring list;  // with its NULs
  const char* expected;
};

TEST(QtFilePickers, Win32FilterListsBecomeQtFilters) {
  using namespace std::string_literals;
  const std::vector<FilterCase> cases = {
      {L"\0"s, "All Files (*.*)"},
      {L"All files\0*.*\0\0"s, "All files (*.*)"},
      {L"ZIP Archives (*.zip)\0*.zip\0\0"s, "ZIP Archives (*.zip)"},
      {L"Photoshop Files (*.psd;*.psb)\0*.psd;*.psb\0\0"s, "Photoshop Files (*.psd *.psb)"},
      {L"PNG\0*.png\0\0*.x\0JPEG\0*.jpg;*.jpeg\0\0"s, "PNG (*.png)"},
      {L"  \0*.png\0Images\0  \0TIFF\0*.tif\0\0"s, "TIFF (*.tif)"},
      {L"Only a description\0\0"s, "All Files (*.*)"},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(qt_filter_from_win32(c.list.c_str()).toStdString(), c.expected);
  }
  EXPECT_EQ(qt_filter_from_win32(nullptr).toStdString(), "All Files (*.*)");
}

TEST(QtFilePickers, SavePathGetsTheDefaultSuffixAndNameForAFolder) {
  EXPECT_EQ(qt_save_path_with_defaults("/out/sheet", false, "", "png").toStdString(), "/out/sheet.png");
  EXPECT_EQ(qt_save_path_with_defaults("/out/sheet.tif", false, "", "png").toStdString(), "/out/sheet.tif");
  EXPECT_EQ(qt_save_path_with_defaults("/out", true, "", "png").toStdString(), "/out/untitled.png");
  EXPECT_EQ(qt_save_path_with_defaults("/out", true, " job ", "prt").toStdString(), "/out/job.prt");
  EXPECT_EQ(qt_save_path_with_defaults("/out/plain", false, "", "").toStdString(), "/out/plain");
  EXPECT_EQ(open_dialog_accessibility_handoff_delay_ms(), 250);
  EXPECT_TRUE(open_dialog_activates_only_first_selection());
}

TEST(QtFilePickers, MultiOpenReusesItsDialogAndForgetsTheLastChoice) {
  testing::TempDir dir;
  const std::string first = (dir.path() / "a.png").string();
  const std::string second = (dir.path() / "b.png").string();
  std::ofstream(first) << "x";
  std::ofstream(second) << "y";
  QWidget window;
  window.show();
  const PickerParent handle = static_cast<PickerParent>(window.winId());

  QFileDialog* used = nullptr;
  testing::answer_next_modal([&](QWidget* modal) {
    used = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(used, nullptr);
    used->setDirectory(QString::fromStdString(dir.path().string()));
    used->selectFile(QString::fromStdString(first));
    static_cast<QDialog*>(used)->accept();
  });
  std::vector<std::string> paths;
  ASSERT_TRUE(qt_pick_open_paths(handle, L"Add files", L"PNG\0*.png\0\0", paths));
  EXPECT_EQ(paths, std::vector<std::string>{first});
  ASSERT_NE(used, nullptr);
  EXPECT_EQ(used->parent(), &window);
  EXPECT_EQ(used->objectName(), "zuvraMacMultiOpenDialog");
  EXPECT_EQ(used->nameFilters(), QStringList{"PNG (*.png)"});

  QFileDialog* reused = nullptr;
  testing::answer_next_modal([&](QWidget* modal) {
    reused = qobject_cast<QFileDialog*>(modal);
    modal->close();
  });
  EXPECT_FALSE(qt_pick_open_paths(handle, L"Add files", nullptr, paths));
  EXPECT_TRUE(paths.empty());
  EXPECT_EQ(reused, used);
}

}  // namespace
}  // namespace dtf::qtui
