// Card edits through the window to the runtime service behind it: copies,
// removal, and what the service answers.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "runtime/service/runtime_hooks.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/generated_artwork.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/preparation_panel.h"

namespace dtf::qtui {
namespace {

using dtf::gui::runtime::ProductQtRuntimeService;

struct ServiceWindow {
  ServiceWindow() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    service = dtf::gui::runtime::create_product_runtime_service(settings, JobSettings{});
    // Two imported files, as the operator would add them.
    const dtf::testing::GeneratedArtwork art = dtf::testing::write_generated_artwork(homes.root() / "art");
    MainWindowCallbacks callbacks = dtf::gui::runtime::make_product_qt_callbacks(service);
    runtime = callbacks.runtime;
    dtf::gui::runtime::configure_runtime_import_session_callbacks(*service);
    const CommandResult started = dtf::gui::runtime::add_paths(*service, {art.png8.string(), art.jpeg.string()}, 0);
    EXPECT_EQ(started.status, kCommandOk) << started.code << " " << started.message;
    for (int i = 0; i < 5000 && runtime->query_snapshot().preparation_rows.size() < 2; ++i) {
      runtime->pump_import_work();
      QTest::qWait(1);
    }
    const std::vector<PreparationRow> rows = runtime->query_snapshot().preparation_rows;
    EXPECT_EQ(rows.size(), 2u) << runtime->query_snapshot().log_text;
    for (const PreparationRow& row : rows) ids.push_back(row.id);
    callbacks.auto_refresh = false;
    window = std::make_unique<QtMainWindowPreview>(runtime->query_snapshot(), std::move(callbacks));
    window->resize(1400, 900);
  }
  QWidget* card(const std::string& id) const {
    PreparationListWidget& list = *window->preparation_list();
    return list.itemWidget(list.preparation_item_by_id(id));
  }
  QToolButton* action_button(const std::string& id, const QString& action) const {
    for (QToolButton* button : card(id)->findChildren<QToolButton*>()) {
      if (button->accessibleDescription().startsWith(QStringLiteral("zuvra-prep-action|action=") + action + "|")) {
        return button;
      }
    }
    return nullptr;
  }
  std::optional<PreparationRow> row(const std::string& id) const {
    for (const PreparationRow& each : runtime->query_snapshot().preparation_rows) {
      if (each.id == id) return each;
    }
    return std::nullopt;
  }

  test::TempSettings settings;
  dtf::testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
  std::shared_ptr<MainWindowRuntimeService> runtime;
  std::vector<std::string> ids;
  std::unique_ptr<QtMainWindowPreview> window;
};

TEST(WorkspaceEditingWidgets, PlusAndMinusReachTheRuntimeOnce) {
  ServiceWindow fixture;
  ASSERT_EQ(fixture.ids.size(), 2u);
  const std::string first = fixture.ids[0];
  const std::string second = fixture.ids[1];
  QToolButton* plus = fixture.action_button(first, QStringLiteral("qty_plus"));
  ASSERT_NE(plus, nullptr);
  QTest::mouseClick(plus, Qt::LeftButton);
  QTest::mouseClick(plus, Qt::LeftButton);
  fixture.window->flush_pending_preparation_quantity_edits();
  EXPECT_EQ(fixture.row(first)->quantity, 3);
  EXPECT_TRUE(fixture.row(first)->can_edit_single_copy);

  // Minus on a card showing 1 neither changes nor sends anything.
  QSpinBox* spin = fixture.card(second)->findChild<QSpinBox*>(QStringLiteral("prepQtySpin"));
  ASSERT_NE(spin, nullptr);
  QTest::mouseClick(fixture.action_button(second, QStringLiteral("qty_minus")), Qt::LeftButton);
  EXPECT_EQ(spin->value(), 1);
  EXPECT_FALSE(fixture.window->pending_preparation_quantities().contains(QString::fromStdString(second)));
  dtf::testing::grab_to_test_output(*fixture.window, "workspace_editing_copies");
}

// Return commits the typed copies at once and stays in the editor.
TEST(WorkspaceEditingWidgets, ReturnInTheCopiesEditorCommitsAtOnce) {
  ServiceWindow fixture;
  ASSERT_EQ(fixture.ids.size(), 2u);
  fixture.window->show();
  QSpinBox* spin = fixture.card(fixture.ids[1])->findChild<QSpinBox*>(QStringLiteral("prepQtySpin"));
  ASSERT_NE(spin, nullptr);
  spin->setFocus();
  spin->selectAll();
  QTest::keyClicks(spin, QStringLiteral("7"));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(spin, &press);
  EXPECT_TRUE(press.isAccepted());
  EXPECT_EQ(fixture.row(fixture.ids[1])->quantity, 7);
}

TEST(WorkspaceEditingWidgets, TheRemoveButtonRemovesTheRowInTheRuntime) {
  ServiceWindow fixture;
  ASSERT_EQ(fixture.ids.size(), 2u);
  const std::optional<PreparationRow> gone = fixture.row(fixture.ids[1]);
  QToolButton* remove = fixture.action_button(fixture.ids[1], QStringLiteral("delete"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_FALSE(fixture.row(fixture.ids[1]).has_value());
  EXPECT_TRUE(fixture.row(fixture.ids[0]).has_value());
  EXPECT_NE(fixture.runtime->query_snapshot().log_text.find("Removed from list: " + gone->title), std::string::npos);
}

// A window over a recording runtime; the test sets the hooks it watches
// before opening it.
struct RecordingWindow {
  RecordingWindow() {
    callbacks.runtime = runtime;
    callbacks.auto_refresh = false;
  }
  PreparationListWidget& open(std::vector<PreparationRow> rows) {
    runtime->snapshot.preparation_rows = std::move(rows);
    window = std::make_unique<QtMainWindowPreview>(runtime->snapshot, callbacks);
    window->resize(1400, 900);
    return *window->preparation_list();
  }
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks;
  std::unique_ptr<QtMainWindowPreview> window;
};

PreparationRow plain_row(std::string id, std::string kind, std::string parent = {}) {
  PreparationRow row;
  row.id = std::move(id);
  row.kind = std::move(kind);
  row.parent_id = std::move(parent);
  if (row.kind == "nest") row.title = "Poster";
  return row;
}

TEST(PreparationDragAndDrop, PayloadIsOneIdPerLine) {
  const QByteArray payload = preparation_ids_payload({"file:2", "nestfile:1:file:5"});
  EXPECT_EQ(payload, QByteArray("file:2\nnestfile:1:file:5"));
  EXPECT_EQ(preparation_ids_from_payload("\nfile:2\n\nnest:1\n"), (std::vector<std::string>{"file:2", "nest:1"}));
}

// Dropping rows onto a nested file moves them into its nest; the list waits
// for the runtime's answer instead of moving items itself.
TEST(PreparationDragAndDrop, DroppingOnANestedFileTargetsItsNest) {
  RecordingWindow fixture;
  std::vector<std::pair<std::vector<std::string>, std::string>> moves;
  fixture.callbacks.move_preparation = [&](std::vector<std::string> ids, std::string target, std::uint64_t) {
    moves.emplace_back(std::move(ids), std::move(target));
  };
  PreparationListWidget& list = fixture.open(
      {plain_row("nest:1", "nest"), plain_row("nestfile:1:file:5", "nest_file", "nest:1"), plain_row("file:2", "file")});
  fixture.window->show();
  QListWidgetItem* target = list.preparation_item_by_id("nestfile:1:file:5");
  ASSERT_NE(target, nullptr);
  const QPoint at = list.visualItemRect(target).center();
  QMimeData data;
  data.setData(QString::fromLatin1(kPreparationIdsMimeType), preparation_ids_payload({"file:2"}));
  QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QApplication::sendEvent(list.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, std::vector<std::string>{"file:2"});
  EXPECT_EQ(moves[0].second, "nest:1");
  EXPECT_EQ(list.count(), 4) << "the list keeps its items until the next snapshot";
}

// Double clicks: a nest toggles, a file opens its size editor; a nest's
// title renames it with a cleaned name.
TEST(PreparationDoubleClicks, NestsToggleFilesEditSizeTitlesRename) {
  RecordingWindow fixture;
  std::vector<std::pair<std::string, std::string>> actions;
  fixture.callbacks.preparation_row_action = [&](std::string id, std::string action, std::uint64_t) {
    actions.emplace_back(std::move(id), std::move(action));
  };
  PreparationListWidget& list = fixture.open({plain_row("nest:1", "nest"), plain_row("file:2", "file")});

  Q_EMIT list.itemDoubleClicked(list.preparation_item_by_id("nest:1"));
  Q_EMIT list.itemDoubleClicked(list.preparation_item_by_id("file:2"));
  EXPECT_TRUE(list.emit_preparation_item_double_click_action(list.preparation_item_by_id("file:2")));
  EXPECT_FALSE(list.emit_preparation_item_double_click_action(list.preparation_item_by_id("nest:1")))
      << "the item form never renames";
  QObject title;
  title.setObjectName(QStringLiteral("prepNestTitle"));
  dtf::testing::answer_next_modal([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textValue(), QStringLiteral("Poster"));
    dialog->setTextValue(QStringLiteral("  Spring\tdrop "));
    dialog->accept();
  });
  EXPECT_TRUE(list.emit_preparation_double_click_action("nest:1", QStringLiteral("nest"), &title));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nest:1", "toggle"}, {"file:2", "edit_size"}, {"file:2", "edit_size"}, {"nest:1", "rename_nest:Spring drop"}};
  EXPECT_EQ(actions, expected);
}

}  // namespace
}  // namespace dtf::qtui
