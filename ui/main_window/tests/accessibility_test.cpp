// Screen-reader texts of the main window: every named control has a name
// and a role, the lists and the preview describe themselves, the
// preparation list offers its size action, and RIP rows are announced.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPlainTextEdit>

#include <memory>

#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/sample_snapshot.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

TEST(MainWindowAccessibility, EveryNamedControlHasANameAndARole) {
  test::TempSettings settings;
  QtMainWindowPreview window(MakePreviewMainWindowSnapshot(), MainWindowCallbacks{});
  window.resize(1400, 900);
  window.show();
  int checked = 0;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QAbstractItemView*>(widget) != nullptr ||
                         qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
                         qobject_cast<PreviewCanvas*>(widget) != nullptr;
    if (!control || widget->objectName().isEmpty() || !widget->isVisibleTo(&window)) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << widget->objectName().toStdString();
    EXPECT_NE(accessible->role(), QAccessible::NoRole) << widget->objectName().toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 5);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window.preparation_list())->role(), QAccessible::List);
}

TEST(MainWindowAccessibility, ListsAndLogDescribeThemselves) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  window.refresh_primary_workflow_accessibility();
  EXPECT_EQ(window.preparation_list()->accessibleName(), QStringLiteral("Files and nests"));
  EXPECT_EQ(window.log_pane()->view->accessibleName(), QStringLiteral("Application log"));
  EXPECT_FALSE(window.preparation_list()->accessibleDescription().contains(QStringLiteral("..")));
  EXPECT_TRUE(window.rip_output_list()->accessibleDescription().endsWith(
      QStringLiteral("Use arrow keys to select outputs; press Menu or Shift+F10 for actions.")));
}

TEST(MainWindowAccessibility, PreviewDescriptionFollowsTheView) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  PreviewCanvas* canvas = window.preview_canvas();
  canvas->set_preview({}, {}, QStringLiteral("prep\nnone"));
  window.refresh_preview_canvas_accessibility();
  EXPECT_EQ(canvas->accessibleDescription(),
            QStringLiteral("No preview selected. Select a nest in the sidebar to preview composed sheets."));

  PreviewSheet sheet;
  sheet.id = "nest:1";
  sheet.title = "Gang   sheet 1";
  sheet.width_in = 22;
  sheet.height_in = 20;
  sheet.items.resize(3);
  canvas->set_preview({}, {sheet}, QStringLiteral("prep\nnest:1"));
  canvas->zoom_by(1.5, QPointF(0, 0));  // view changes refresh the description
  EXPECT_EQ(canvas->accessibleName(), QStringLiteral("Nest preview"));
  EXPECT_EQ(canvas->accessibleDescription(), QStringLiteral("Gang sheet 1. Sheets: 1. Items: 3. Preview zoom: 150%"));
}

TEST(MainWindowAccessibility, PreparationListOffersSizeActionForFilesOnly) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  PreparationListWidget* list = window.preparation_list();
  QListWidgetItem* nest = test::add_preparation_item(*list, "nest:1", "nest");
  QListWidgetItem* file = test::add_preparation_item(*list, "file:2", "nest_file", "nest:1");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
  ASSERT_NE(accessible, nullptr);
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  const QString press = QAccessibleActionInterface::pressAction();

  list->setCurrentItem(nest);
  EXPECT_FALSE(actions->actionNames().contains(press));
  list->setCurrentItem(file);
  EXPECT_EQ(actions->actionNames().front(), press);
  EXPECT_EQ(list->current_accessible_edit_size_id(), "file:2");

  list->setCurrentItem(nullptr);
  nest->setSelected(true);
  file->setSelected(true);
  EXPECT_TRUE(list->current_accessible_edit_size_id().empty());
}

TEST(MainWindowAccessibility, QueueAnnouncementsNameRowAndState) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  QueueRow row;
  row.title = "Sheet 4";
  row.progress_percent = 130;
  EXPECT_EQ(window.accessibility_queue_announcement(row, true), QStringLiteral("Sheet 4. 100%"));
  row.progress_percent = -5;
  EXPECT_EQ(window.accessibility_queue_announcement(row, true), QStringLiteral("Sheet 4. 0%"));
  row.title.clear();
  row.detail = "sheet-4.prn";
  row.state = QueueRowStateKind::ready;
  EXPECT_TRUE(window.accessibility_queue_announcement(row, false).startsWith(QStringLiteral("sheet-4.prn. ")));

  window.emit_accessibility_announcement(QStringLiteral("   "), 0);
  EXPECT_EQ(window.accessibility_announcement_count(), 0);
  window.emit_accessibility_announcement(QStringLiteral("Sheet 4 failed"), 1);
  EXPECT_EQ(window.accessibility_announcement_count(), 1);
  EXPECT_EQ(window.last_accessibility_announcement(), QStringLiteral("Sheet 4 failed"));
  EXPECT_EQ(window.last_accessibility_politeness(), QStringLiteral("assertive"));
}

}  // namespace
}  // namespace dtf::qtui
