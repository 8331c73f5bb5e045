// The main() of every widget test executable: GoogleTest with one
// QApplication for the whole run, on Qt's offscreen platform unless the
// environment names another (CTest sets offscreen; a developer may run a
// test binary on a real display with QT_QPA_PLATFORM=xcb).
#include <cstdlib>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // GoogleTest takes its own flags out first, so Qt never sees them.
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
