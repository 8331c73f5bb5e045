// The window frame holds one of each panel, whatever the panels can do yet.
#include <gtest/gtest.h>

#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/main_window/preview_panel.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

TEST(MainWindowFrame, HoldsOneOfEachPanel) {
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  EXPECT_NE(window.preparation_list(), nullptr);
  EXPECT_NE(window.rip_output_list(), nullptr);
  EXPECT_NE(window.rip_output_header(), nullptr);
  EXPECT_NE(window.direct_print_panel(), nullptr);
  EXPECT_NE(window.preview_panel(), nullptr);
  EXPECT_NE(window.preview_canvas(), nullptr);
  EXPECT_NE(window.log_pane(), nullptr);
  EXPECT_NE(window.menus(), nullptr);
  EXPECT_NE(window.horizontal_splitter(), nullptr);
  EXPECT_NE(window.vertical_splitter(), nullptr);
  EXPECT_NE(window.direct_print_ready_splitter(), nullptr);
  EXPECT_FALSE(window.attached());
}

}  // namespace
}  // namespace dtf::qtui
