#include "ui/probes/probe_accessors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace dtf::qtui {

bool engineering_utilities_confirmation_value(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) return value.toString() == QLatin1String("true");
  return false;
}

nlohmann::json preview_cache_stats_json(const QCache<QString, QPixmap>& cache) {
  return {{"entries", cache.count()}, {"total_cost", cache.totalCost()}, {"max_cost", cache.maxCost()}};
}

int icon_lightness(const QAbstractButton* button, QIcon::Mode mode) {
  if (button == nullptr || button->icon().isNull()) return -1;
  const QImage image =
      button->icon().pixmap(button->iconSize(), mode, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
  int lightest = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.alpha() != 0) lightest = std::max(lightest, colour.lightness());
    }
  }
  return lightest;
}

nlohmann::json button_state_json(const QAbstractButton* button) {
  const auto* tool = qobject_cast<const QToolButton*>(button);
  return {
      {"text", button != nullptr ? button->text().toStdString() : std::string()},
      {"enabled", button != nullptr && button->isEnabled()},
      {"visible", button != nullptr && button->isVisible()},
      {"tooltip", button != nullptr ? button->toolTip().toStdString() : std::string()},
      {"icon_present", button != nullptr && !button->icon().isNull()},
      {"icon_lightness", icon_lightness(button, QIcon::Normal)},
      {"disabled_icon_lightness", icon_lightness(button, QIcon::Disabled)},
      {"icon_only", tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly},
  };
}

int label_width(const QObject* parent, const char* object_name) {
  if (parent == nullptr) return 0;
  const QLabel* label = parent->findChild<QLabel*>(QLatin1String(object_name));
  return label != nullptr ? label->geometry().width() : 0;
}

std::string label_text(const QObject* parent, const char* object_name) {
  if (parent == nullptr) return {};
  const QLabel* label = parent->findChild<QLabel*>(QLatin1String(object_name));
  return label != nullptr ? label->text().toStdString() : std::string();
}

nlohmann::json widget_accessibility_json(const QWidget* widget) {
  if (widget == nullptr) return nullptr;
  return {
      {"accessible_name", widget->accessibleName().toStdString()},
      {"accessible_description", widget->accessibleDescription().toStdString()},
      {"keyboard_focusable", (widget->focusPolicy() & Qt::TabFocus) != 0},
  };
}

void send_list_mouse_event(QListWidget& list, const QPoint& viewport_point, QEvent::Type type,
                           Qt::MouseButtons buttons) {
  QWidget* viewport = list.viewport();
  const QPointF local(viewport_point);
  const QPointF global(viewport->mapToGlobal(viewport_point));
  QMouseEvent event(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier,
                    QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(viewport, &event);
}

void check_converter_dialog(QWidget* window, ConverterDialogCheck& check, const QTemporaryDir& folder) {
  auto* dialog = window != nullptr ? window->findChild<QDialog*>(QStringLiteral("prnConverterDialog")) : nullptr;
  if (dialog == nullptr) {
    check.converter_dialog_modal = false;
    return;
  }
  check.converter_dialog_modal = dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
  auto* content = dialog->findChild<QWidget*>(QStringLiteral("prnConverterContent"));
  auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("prnConverterInput"));
  auto* analyze = dialog->findChild<QPushButton*>(QStringLiteral("prnConverterAnalyze"));
  if (content == nullptr || input == nullptr) {
    check.converter_initial_state_ok = false;
  } else {
    check.converter_initial_state_ok =
        input->text().isEmpty() && analyze != nullptr && !analyze->isEnabled() && !dialog->windowIcon().isNull();
    if (check.converter_initial_state_ok) {
      input->setText(folder.filePath(QStringLiteral("missing.prn")));
      // The converter's error box runs a nested event loop; the check of the
      // box runs inside it.
      QPointer<QDialog> converter(dialog);
      QPointer<QWidget> content_widget(content);
      QTimer::singleShot(0, content, [&check, converter, content_widget] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box != nullptr && box != converter.data() && box->parentWidget() == content_widget.data() &&
            box->isVisible()) {
          check.converter_error_box_shown = box->windowTitle() == QLatin1String("Open failed");
          if (check.converter_error_box_shown) box->accept();
        } else {
          check.converter_error_box_shown = false;
        }
      });
      QMetaObject::invokeMethod(input, "returnPressed", Qt::DirectConnection);
      check.converter_missing_file_rejected = analyze != nullptr && !analyze->isEnabled() &&
                                              !QFileInfo::exists(folder.filePath(QStringLiteral("missing.tif")));
    }
  }
  dialog->reject();
}

RipOutputIdsActionCallback recording_rip_output_action_hook(std::shared_ptr<RipOutputActionRecord> record) {
  return RipOutputIdsActionCallback(
      [record = std::move(record)](std::vector<std::string> ids, std::string action, std::uint64_t) {
        record->calls.emplace_back(std::move(ids), std::move(action));
      });
}

}  // namespace dtf::qtui
