#include "ui/dialogs/about/about_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/application_owner.h"

namespace dtf::qtui {

QDialog* make_about_dialog(const AboutDialogRequest& request, QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("zuvraAboutDialog"));
  dialog->setWindowTitle(from_utf8(request.window_title));
  apply_fixed_dialog_window(dialog);
  auto* layout = new QVBoxLayout(dialog);
  auto* product = new QLabel(from_utf8(request.product_name), dialog);
  product->setObjectName(QStringLiteral("aboutProduct"));
  QFont heading = product->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.6);
  heading.setBold(true);
  product->setFont(heading);
  layout->addWidget(product);
  for (const std::string* line : {&request.version_line, &request.build_line, &request.channel_line}) {
    auto* label = new QLabel(from_utf8(*line), dialog);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
  }
  auto* tagline = new QLabel(from_utf8(request.tagline), dialog);
  tagline->setWordWrap(true);
  layout->addWidget(tagline);
  auto* notices_title = new QLabel(from_utf8(request.notices_title), dialog);
  notices_title->setAccessibleName(from_utf8(request.notices_title));
  layout->addWidget(notices_title);
  auto* notices = new QPlainTextEdit(from_utf8(request.notices_text), dialog);
  notices->setObjectName(QStringLiteral("aboutNotices"));
  notices->setReadOnly(true);
  notices->setAccessibleName(from_utf8(request.notices_title));
  notices->setMinimumSize(520, 220);
  layout->addWidget(notices);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* close = buttons->addButton(from_utf8(request.close_button_text), QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  fit_dialog_to_layout_minimum(dialog);
  return dialog;
}

void show_about_qt_dialog(const AboutDialogRequest& request) {
  if (ensure_application() == nullptr) return;
  std::unique_ptr<QDialog> dialog(make_about_dialog(request, nullptr));
  attach_dialog_to_active_parent_if_needed(dialog.get(), dialog_window_flags());
  dialog->exec();
}

void install_about_dialog_hook() {
  DialogHooks hooks = dialog_hooks();
  hooks.ShowAboutQtDialog = [](const AboutDialogRequest& request) { show_about_qt_dialog(request); };
  set_dialog_hooks(std::move(hooks));
}

}  // namespace dtf::qtui
