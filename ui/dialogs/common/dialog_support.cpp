#include "ui/dialogs/common/dialog_support.h"

#include <QMessageBox>

namespace dtf::qtui {

void show_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (kind) {
    case MessageKind::warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageKind::error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageKind::question:
      box.setIcon(QMessageBox::Question);
      break;
    default:
      box.setIcon(QMessageBox::Information);
      break;
  }
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace dtf::qtui
