#pragma once

// What the main-window tests share: a runtime service that records what the
// window asks of it, settings kept in a temporary folder, helpers that
// answer the next modal dialog, and rows placed in the lists the way the
// list panels keep them.

#include <QApplication>
#include <QListWidget>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/main_window_callbacks.h"
#include "testing/support/test_support.h"
#include "testing/ui/modal_answer.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/queue_rows.h"

namespace dtf::qtui::test {

// A runtime service that hands out a settable snapshot and records commands.
class RecordingRuntime : public MainWindowRuntimeService {
 public:
  MainWindowSnapshot snapshot;
  std::atomic<int> snapshot_queries{0};
  std::vector<MainWindowCommandRequest> commands;
  CommandResult next_result;
  bool pump_result = true;
  int pumps = 0;
  UiLanguage language = UiLanguage::English;

  CommandAvailability command_availability(const MainWindowCommandRequest&) override { return {true, true, {}}; }
  CommandResult dispatch_command_result(const MainWindowCommandRequest& request, const UiWindowContext&) override {
    commands.push_back(request);
    return next_result;
  }
  MainWindowSnapshot query_snapshot() override {
    ++snapshot_queries;
    return snapshot;
  }
  UiLanguage query_language() override { return language; }
  bool pump_import_work() override {
    ++pumps;
    return pump_result;
  }
  void dispatch_command(const MainWindowCommandRequest& request, std::uint64_t) override {
    commands.push_back(request);
  }

  std::vector<MainWindowCommand> command_ids() const {
    std::vector<MainWindowCommand> ids;
    for (const MainWindowCommandRequest& request : commands) ids.push_back(request.command);
    return ids;
  }
};

// Keeps the window's QSettings in a temporary folder for the test's life.
class TempSettings {
 public:
  TempSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
    QSettings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA")).clear();
  }
  QSettings settings() const { return QSettings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA")); }

 private:
  dtf::testing::TempDir dir_;
};

using dtf::testing::answer_next_modal;

// Clicks the message-box button with this caption (standard or custom).
inline void click_box_button(QWidget* modal, const QString& caption) {
  auto* box = qobject_cast<QMessageBox*>(modal);
  if (box == nullptr) return;
  for (QAbstractButton* button : box->buttons()) {
    if (button->text().remove(QLatin1Char('&')) == caption) {
      button->click();
      return;
    }
  }
}

inline QListWidgetItem* add_preparation_item(QListWidget& list, const std::string& id, const std::string& kind,
                                             const std::string& parent_id = {}, int unplaced = 0) {
  auto* item = new QListWidgetItem(QString::fromStdString(id), &list);
  item->setData(PreparationListWidget::IdRole, QString::fromStdString(id));
  item->setData(PreparationListWidget::KindRole, QString::fromStdString(kind));
  item->setData(PreparationListWidget::ParentIdRole, QString::fromStdString(parent_id));
  item->setData(PreparationListWidget::UnplacedCountRole, unplaced);
  return item;
}

inline QListWidgetItem* add_queue_item(QListWidget& list, const QueueRow& row) {
  auto* item = new QListWidgetItem(QString::fromStdString(row.title), &list);
  item->setData(QueueIdRole, QString::fromStdString(row.id));
  item->setData(QueueKindRole, QString::fromStdString(row.kind));
  item->setData(QueueParentIdRole, QString::fromStdString(row.parent_id));
  item->setData(QueueSendableRole, row.sendable);
  item->setData(QueueSaveToFolderRole, row.save_to_folder);
  item->setData(QueueChildCountRole, row.child_count);
  item->setData(QueueStateKindRole, static_cast<int>(row.state));
  return item;
}

inline QueueRow output_row(const std::string& id, bool sendable, bool save_to_folder = false,
                           const std::string& kind = "rip_output") {
  QueueRow row;
  row.id = id;
  row.title = id;
  row.kind = kind;
  row.sendable = sendable;
  row.save_to_folder = save_to_folder;
  return row;
}

}  // namespace dtf::qtui::test
