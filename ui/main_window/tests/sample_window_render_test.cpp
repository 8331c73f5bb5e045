// The window built from the sample snapshot, rendered for a reviewer.
#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/main_window/application_owner.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/sample_snapshot.h"

namespace dtf::qtui {
namespace {

TEST(SampleWindowRender, SampleSnapshotWindowIsWrittenAsAPng) {
  QtApplicationOwner owner;
  QtMainWindowPreview window(MakePreviewMainWindowSnapshot(), MainWindowCallbacks{});
  window.resize(1240, 780);
  window.show();
  QApplication::processEvents();
  const std::filesystem::path path = dtf::testing::grab_to_test_output(window, "main_window_sample_snapshot");
  ASSERT_FALSE(path.empty());
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(path.string())));
  EXPECT_GE(image.width(), 1060);
}

}  // namespace
}  // namespace dtf::qtui
