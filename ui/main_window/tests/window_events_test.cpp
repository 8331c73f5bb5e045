// The window's event filter and closing, followed through to the hooks the
// window calls.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSplitterHandle>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/resize_splitter.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

PreviewSheet plain_sheet() {
  PreviewSheet sheet;
  sheet.id = "nest:1";
  sheet.title = "Gang sheet";
  sheet.width_in = 22;
  sheet.height_in = 20;
  return sheet;
}

struct Hooks {
  std::vector<std::vector<std::string>> added;
  std::string add_message;
  std::vector<std::pair<std::vector<std::string>, std::string>> direct_actions;
  int prepare_close_calls = 0;
  bool allow_close = true;
};

class WindowEvents : public ::testing::Test {
 protected:
  void build(bool attach) {
    MainWindowCallbacks callbacks;
    if (attach) {
      runtime = std::make_shared<test::RecordingRuntime>();
      callbacks.runtime = runtime;
    }
    callbacks.add_paths = [this](std::vector<std::string> paths, std::uint64_t) {
      hooks.added.push_back(paths);
      CommandResult result;
      result.message = hooks.add_message;
      return result;
    };
    callbacks.direct_print_action =
        RipOutputIdsActionCallback([this](std::vector<std::string> ids, std::string action, std::uint64_t) {
          hooks.direct_actions.emplace_back(std::move(ids), std::move(action));
        });
    callbacks.prepare_close = [this](std::string& reason) {
      ++hooks.prepare_close_calls;
      if (!hooks.allow_close) reason = "Nesting is still running.";
      return hooks.allow_close;
    };
    window = std::make_unique<QtMainWindowPreview>(MainWindowSnapshot{}, std::move(callbacks));
    window->resize(1400, 900);
  }
  bool filter(QObject* watched, QEvent* event) { return static_cast<QObject*>(window.get())->eventFilter(watched, event); }
  std::string last_log_line() const {
    const QStringList lines = window->log_pane()->view->toPlainText().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : lines.last().toStdString();
  }

  test::TempSettings settings;
  Hooks hooks;
  std::shared_ptr<test::RecordingRuntime> runtime;
  std::unique_ptr<QtMainWindowPreview> window;
};

TEST_F(WindowEvents, DropImportsOnlyLocalFiles) {
  build(false);
  window->show();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/art/logo.png")), QUrl(QStringLiteral("https://x.test/a.png"))});
  EXPECT_EQ(QtMainWindowPreview::local_file_paths_from_mime(&mime), std::vector<std::string>{"/tmp/art/logo.png"});
  EXPECT_TRUE(QtMainWindowPreview::local_file_paths_from_mime(nullptr).empty());

  // Drag events reach widgets only during a real drag: hand the drop to the
  // filter as the application would.
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(filter(window->preparation_list()->viewport(), &drop));
  ASSERT_EQ(hooks.added.size(), 1u);
  EXPECT_EQ(hooks.added[0], std::vector<std::string>{"/tmp/art/logo.png"});
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(last_log_line(), "Dropped 1 path(s) into ZUVRA.");

  hooks.add_message = "Imported logo.png";
  window->add_dropped_paths({"/tmp/a.png", "/tmp/b.png"});
  EXPECT_EQ(last_log_line(), "Imported logo.png");

  QMimeData remote_only;
  remote_only.setUrls({QUrl(QStringLiteral("https://x.test/a.png"))});
  QDropEvent ignored(QPointF(10, 10), Qt::CopyAction, &remote_only, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(filter(window->preparation_list()->viewport(), &ignored));
  EXPECT_EQ(hooks.added.size(), 2u);
}

TEST_F(WindowEvents, BusyPrinterRefusesCloseWithOneWarning) {
  build(false);
  window->show();
  MainWindowSnapshot busy;
  busy.direct_print_operation_busy = true;
  window->update_direct_print_snapshot(busy);

  EXPECT_FALSE(window->close());
  QPointer<QDialog> first = window->close_warning();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Printer operation in progress"));
  EXPECT_FALSE(window->close());
  EXPECT_EQ(window->close_warning(), first.data());
  EXPECT_EQ(hooks.prepare_close_calls, 0);
  dtf::testing::grab_to_test_output(*first, "close_blocked_warning");

  // The printer confirmed idle: the warning goes and closing works.
  window->update_direct_print_snapshot(MainWindowSnapshot{});
  QApplication::processEvents();
  EXPECT_FALSE(first && first->isVisible());
  EXPECT_TRUE(window->close());
  EXPECT_EQ(hooks.prepare_close_calls, 1);
}

TEST_F(WindowEvents, UnattachedWindowClosesWithoutWritingLayout) {
  build(false);
  window->show();
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(settings.settings().contains(QStringLiteral("mainWindow/logVisible")));
}

TEST_F(WindowEvents, AttachedCloseAsksTheRuntimeAndSavesLayout) {
  build(true);
  window->show();
  hooks.allow_close = false;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(hooks.prepare_close_calls, 1);
  EXPECT_FALSE(settings.settings().contains(QStringLiteral("mainWindow/logVisible")));

  runtime->snapshot.direct_print_operation_busy = true;
  runtime->snapshot.direct_print_status_text = "Cleaning";
  EXPECT_FALSE(window->close());
  ASSERT_NE(window->close_warning(), nullptr);
  EXPECT_EQ(hooks.prepare_close_calls, 1);
  window->close_warning()->close();

  runtime->snapshot.direct_print_operation_busy = false;
  hooks.allow_close = true;
  EXPECT_TRUE(window->close());
  const QSettings stored = settings.settings();
  EXPECT_TRUE(stored.contains(QStringLiteral("mainWindow/geometry")));
  EXPECT_TRUE(stored.contains(QStringLiteral("mainWindow/verticalSplitter")));
  EXPECT_EQ(stored.value(QStringLiteral("mainWindow/logVisible")).toBool(), window->log_visible());
  EXPECT_EQ(stored.value(QStringLiteral("mainWindow/ripOutputStatusColumnWidth")).toInt(),
            window->rip_output_column_widths().second);
}

TEST_F(WindowEvents, DirectPrintDeleteRemovesOnlyWithoutModifiers) {
  build(false);
  QueueRow row = test::output_row("direct:7", false, false, "direct_print_job");
  row.state = QueueRowStateKind::queued;
  QListWidget* list = window->direct_print_panel()->list;
  test::add_queue_item(*list, row)->setSelected(true);

  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
  QApplication::sendEvent(list, &shifted);
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(list, &repeated);
  EXPECT_TRUE(hooks.direct_actions.empty());

  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(hooks.direct_actions.size(), 1u);
  EXPECT_EQ(hooks.direct_actions[0].first, std::vector<std::string>{"direct:7"});
  EXPECT_EQ(hooks.direct_actions[0].second, "remove");
}

TEST_F(WindowEvents, WheelOverThePreviewZoomsAtThePointer) {
  build(false);
  window->show();
  PreviewCanvas* canvas = window->preview_canvas();
  canvas->set_preview(QStringLiteral("Nest"), {plain_sheet()}, QStringLiteral("prep\nnest:1"));
  QApplication::processEvents();

  const QPointF local(40, 60);
  const QPointF global = canvas->mapToGlobal(local);
  QWheelEvent sideways(local, global, QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
  QApplication::sendEvent(canvas, &sideways);
  EXPECT_TRUE(canvas->fit_to_view());

  QWheelEvent up(local, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(canvas, &up);
  EXPECT_FALSE(canvas->fit_to_view());
  EXPECT_NEAR(canvas->zoom(), 1.15, 1e-9);
  // The point under the pointer stays under it: the pan moved toward it.
  const double cx = local.x() - (canvas->width() - 1) / 2;
  EXPECT_NEAR(canvas->pan().x(), cx - cx * 1.15, 1e-6);
}

TEST_F(WindowEvents, SplitterHotZonesSwapOneOverrideCursor) {
  build(false);
  window->show();
  QApplication::processEvents();
  QSplitterHandle* main_handle = window->horizontal_splitter()->handle(1);
  QSplitterHandle* log_handle = window->vertical_splitter()->handle(1);
  const QRect main_rect = main_handle->geometry();
  // The last column of the handle is inside.
  const QPoint main_point = window->horizontal_splitter()->mapToGlobal(
      QPoint(main_rect.right(), main_rect.center().y()));
  EXPECT_TRUE(window->splitter_resize_hot_zone_contains(window->horizontal_splitter(), main_point, true));
  window->set_resize_override_cursor(Qt::SizeHorCursor);
  window->set_resize_override_cursor(Qt::SizeVerCursor);
  EXPECT_TRUE(window->resize_cursor_override_active());
  EXPECT_EQ(window->resize_cursor_shape(), Qt::SizeVerCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
  window->set_resize_override_cursor(Qt::ArrowCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  window->log_pane()->set_log_visible(false);
  QApplication::processEvents();
  const QPoint log_point = window->vertical_splitter()->mapToGlobal(log_handle->geometry().center());
  EXPECT_FALSE(window->splitter_resize_hot_zone_contains(window->vertical_splitter(), log_point, true));
}

TEST_F(WindowEvents, EmptyClickInReadyOutputsClearsSelection) {
  build(false);
  window->show();
  RipOutputListWidget* list = window->rip_output_list();
  test::add_queue_item(*list, test::output_row("out:1", true))->setSelected(true);
  QApplication::processEvents();
  const QPoint empty(20, list->viewport()->height() - 5);
  ASSERT_EQ(list->itemAt(empty), nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
  EXPECT_TRUE(list->selectedItems().isEmpty());
}

PreparationRow file_row(const std::string& id) {
  PreparationRow row;
  row.id = id;
  row.kind = "file";
  row.title = id;
  row.size_text = "10.00 x 12.00 in";
  row.copies_text = "1 copy";
  row.quantity = 1;
  row.nest_mode = "box";
  return row;
}

TEST(WindowCardEvents, RightReleaseOnACardSelectsItsRowAndOpensTheMenu) {
  test::TempSettings settings;
  std::vector<std::string> menus;
  MainWindowCallbacks callbacks;
  callbacks.show_preparation_context_menu = [&menus](std::string row, std::vector<std::string>, std::int32_t,
                                                     std::int32_t, std::uint64_t) { menus.push_back(std::move(row)); };
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  window.resize(1400, 900);
  window.show();
  PreparationListWidget& list = *window.preparation_list();
  list.apply_preparation_rows({file_row("file:1"), file_row("file:2")}, false);
  list.preparation_item_by_id("file:1")->setSelected(true);
  QApplication::processEvents();
  QWidget* card = list.itemWidget(list.preparation_item_by_id("file:2"));
  ASSERT_NE(card, nullptr);
  QTest::mousePress(card, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(card, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(menus, std::vector<std::string>{"file:2"});
  EXPECT_EQ(window.selected_preparation_ids(), std::vector<std::string>{"file:2"});
}

}  // namespace
}  // namespace dtf::qtui
