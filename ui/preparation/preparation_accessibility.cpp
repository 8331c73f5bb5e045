#include "ui/preparation/preparation_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <mutex>

#include "ui/preparation/preparation_card.h"

namespace dtf::qtui {
namespace {

class PreparationSizeActionAccessible : public QAccessibleWidget {
 public:
  explicit PreparationSizeActionAccessible(PreparationSizeActionLabel* label)
      : QAccessibleWidget(label, QAccessible::Button) {}

  QStringList actionNames() const override { return {pressAction()}; }

  void doAction(const QString& name) override {
    if (name != pressAction()) return;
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

QAccessibleInterface* preparation_accessibility_factory(const QString&, QObject* object) {
  if (auto* label = qobject_cast<PreparationSizeActionLabel*>(object)) return new PreparationSizeActionAccessible(label);
  return nullptr;
}

}  // namespace

void install_preparation_accessibility_factory() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(preparation_accessibility_factory); });
}

}  // namespace dtf::qtui
