#include "ui/preparation/preparation_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QListWidgetItem>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <mutex>

#include "ui/preparation/preparation_card.h"
#include "ui/preparation/preparation_panel.h"

namespace dtf::qtui {
namespace {

// Return presses, as on a focused button.
QStringList press_binding() { return {QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText)}; }

class PreparationSizeActionAccessible : public QAccessibleWidget {
 public:
  explicit PreparationSizeActionAccessible(PreparationSizeActionLabel* label)
      : QAccessibleWidget(label, QAccessible::Button) {}

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (!names.contains(pressAction())) names.prepend(pressAction());
    return names;
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return press_binding();
    return QAccessibleWidget::keyBindingsForAction(name);
  }

  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    auto* label = static_cast<PreparationSizeActionLabel*>(widget());
    if (label->thread() == QThread::currentThread()) {
      if (label->on_activate) label->on_activate();
      return;
    }
    // Assistive technology may call from its own thread: the label acts on
    // the GUI thread, and only while it still exists.
    QPointer<PreparationSizeActionLabel> guarded(label);
    QMetaObject::invokeMethod(
        label,
        [guarded] {
          if (guarded && guarded->on_activate) guarded->on_activate();
        },
        Qt::QueuedConnection);
  }
};

class PreparationListAccessible : public QAccessibleWidget {
 public:
  explicit PreparationListAccessible(PreparationListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    names.removeAll(pressAction());
    if (!static_cast<PreparationListWidget*>(widget())->current_accessible_edit_size_id().empty()) {
      names.prepend(pressAction());
    }
    return names;
  }

  void doAction(const QString& name) override {
    if (name == pressAction()) {
      static_cast<PreparationListWidget*>(widget())->invoke_accessible_edit_size();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return press_binding();
    return QAccessibleWidget::keyBindingsForAction(name);
  }
};

QAccessibleInterface* preparation_accessibility_factory(const QString&, QObject* object) {
  if (auto* list = qobject_cast<PreparationListWidget*>(object)) return new PreparationListAccessible(list);
  if (auto* label = qobject_cast<PreparationSizeActionLabel*>(object)) return new PreparationSizeActionAccessible(label);
  return nullptr;
}

}  // namespace

void install_preparation_accessibility_factory() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(preparation_accessibility_factory); });
}

std::string PreparationListWidget::current_accessible_edit_size_id() const {
  const QListWidgetItem* item = currentItem();
  if (item == nullptr) {
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.size() == 1) item = selected.front();
  }
  if (item == nullptr) return {};
  const QString kind = item->data(KindRole).toString();
  if (kind != QLatin1String("file") && kind != QLatin1String("nest_file")) return {};
  return item->data(IdRole).toString().toStdString();
}

void PreparationListWidget::invoke_accessible_edit_size() {
  const std::string id = current_accessible_edit_size_id();
  if (id.empty()) return;
  if (thread() == QThread::currentThread()) {
    emit_preparation_action(id, "edit_size");
    return;
  }
  QPointer<PreparationListWidget> guarded(this);
  QMetaObject::invokeMethod(
      this,
      [guarded, id] {
        if (guarded) guarded->emit_preparation_action(id, "edit_size");
      },
      Qt::QueuedConnection);
}

}  // namespace dtf::qtui
