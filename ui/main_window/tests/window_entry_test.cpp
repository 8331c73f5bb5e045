// The entry builds the window, shows it with the errors start-up left for
// it, runs the event loop and returns its result.
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/sample_snapshot.h"
#include "testing/ui/window_test_support.h"

namespace dtf::qtui {
namespace {

QtMainWindowPreview* shown_main_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<QtMainWindowPreview*>(widget); window != nullptr && window->isVisible()) {
      return window;
    }
  }
  return nullptr;
}

TEST(WindowEntry, ShowsTheWindowAndItsStartUpErrorsThenReturnsTheLoopResult) {
  test::TempSettings settings;
  MainWindowCallbacks callbacks;
  int snapshots = 0;
  callbacks.query_snapshot = [&snapshots] {
    ++snapshots;
    return MakePreviewMainWindowSnapshot();
  };
  callbacks.startup_errors = {{"restore.failed", "", "The saved session could not be read.", "Line 3.", false, true},
                              {"restore.empty", "", "", "", false, false}};
  std::vector<std::string> error_bodies;
  bool registered = false;
  QTimer::singleShot(100, [&] {
    QtMainWindowPreview* window = shown_main_window();
    ASSERT_NE(window, nullptr);
    registered = registered_main_window() == window;
    for (QDialog* dialog : window->findChildren<QDialog*>(QStringLiteral("runtimeFailureMessage"))) {
      error_bodies.push_back(dialog->findChild<QPlainTextEdit*>()->toPlainText().toStdString());
    }
    dtf::testing::grab_to_test_output(*window, "main_window_entry_with_startup_error");
    window->close();
  });
  EXPECT_EQ(RunQtMainWindowPreview(MakePreviewMainWindowSnapshot(), std::move(callbacks)), 0);
  EXPECT_TRUE(registered);
  EXPECT_EQ(error_bodies, std::vector<std::string>{"The saved session could not be read.\n\nLine 3."});
  EXPECT_EQ(registered_main_window(), nullptr);  // destroyed when the loop ended
}

TEST(WindowEntry, SampleWindowRunsWithoutARuntime) {
  QTimer::singleShot(100, [] {
    QtMainWindowPreview* window = shown_main_window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->attached());
    window->close();
  });
  EXPECT_EQ(RunQtMainWindowPreview(), 0);
}

}  // namespace
}  // namespace dtf::qtui
