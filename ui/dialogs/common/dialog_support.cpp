#include "ui/dialogs/common/dialog_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/main_window/application_owner.h"

namespace dtf::qtui {
namespace {

QMessageBox::Icon icon_of(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return QMessageBox::Warning;
    case MessageKind::Error:
      return QMessageBox::Critical;
    case MessageKind::Question:
      return QMessageBox::Question;
    default:
      return QMessageBox::Information;
  }
}

// A box with the shared look, plain-text body and the kind's icon.
void prepare_box(QMessageBox& box, const QString& title, const QString& text, QMessageBox::Icon icon) {
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setIcon(icon);
  box.setStyleSheet(message_box_style_sheet());
}

// A choice box the operator can always close: with no escape button named,
// the window's close button and Escape close it without a choice (the
// toolkit's box would ignore both unless it guesses an escape button).
class ChoiceBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (escapeButton() != nullptr) {
      QMessageBox::closeEvent(event);
    } else {
      QDialog::closeEvent(event);
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (escapeButton() == nullptr && event->matches(QKeySequence::Cancel)) {
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

QScreen* screen_for(QWidget* parent) {
  if (parent != nullptr && parent->screen() != nullptr) return parent->screen();
  return QGuiApplication::primaryScreen();
}

// The centre of the available area shrunk by a 12-pixel margin.
QPoint margin_centre(const QRect& area) {
  const int left = area.left() + 12;
  const int right = area.left() + area.width() - 1 - 12;
  const int top = area.top() + 12;
  const int bottom = area.top() + area.height() - 1 - 12;
  return {(left + right) / 2, (top + bottom) / 2};
}

}  // namespace

QString text(UiLanguage language, const char* en, const char* ru) {
  const std::string english = en != nullptr ? en : "";
  const std::string translated = ui_inline_text(english, language);
  if (!translated.empty() && translated != english) return QString::fromUtf8(translated.c_str());
  if (resolve_effective_ui_language(language) == UiLanguage::Russian && ru != nullptr && *ru != '\0') {
    return QString::fromUtf8(ru);
  }
  return QString::fromUtf8(english.c_str());
}

QString from_utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::WindowFlags dialog_window_flags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void attach_dialog_to_active_parent_if_needed(QDialog* dialog, Qt::WindowFlags flags) {
  if (dialog == nullptr) return;
  QWidget* active = QApplication::activeWindow();
  if (dialog->parentWidget() == nullptr && active != nullptr && active != dialog) {
    dialog->setParent(active, flags);
  } else {
    dialog->setWindowFlags(flags);
  }
}

void apply_fixed_dialog_window(QDialog* dialog) {
  if (dialog == nullptr) return;
  attach_dialog_to_active_parent_if_needed(dialog, dialog_window_flags());
  dialog->setWindowIcon(QIcon());
}

void apply_resizable_dialog_window(QDialog* dialog) {
  if (dialog == nullptr) return;
  attach_dialog_to_active_parent_if_needed(dialog, dialog_window_flags());
  dialog->setSizeGripEnabled(true);
  dialog->setWindowIcon(QIcon());
}

void fit_dialog_to_layout_minimum(QDialog* dialog) {
  if (dialog == nullptr) return;
  dialog->adjustSize();
  const QSize hint = dialog->sizeHint();
  if (hint.width() < 0 || hint.height() < 0) return;
  const QSize minimum = hint.expandedTo(dialog->minimumSize());
  dialog->setMinimumSize(minimum);
  const QSize current = dialog->size();
  if (current.width() < minimum.width() || current.height() < minimum.height()) {
    dialog->resize(current.expandedTo(minimum));
  }
}

void apply_native_dark_chrome(QWidget*) {}

void set_dependency_disabled(QWidget* widget, bool disabled) {
  if (widget != nullptr) widget->setEnabled(!disabled);
}

std::uintptr_t parent_handle_from_widget(QWidget* widget) {
  return widget != nullptr ? static_cast<std::uintptr_t>(widget->winId()) : 0;
}

QWidget* parent_widget_from_handle(std::uintptr_t handle) {
  return handle != 0 ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}

const QString& message_box_style_sheet() {
  static const QString sheet = style_sheet_from_rules({
      {"QMessageBox", {"background: #14171c;", "color: #c8d0d8;", "border: 1px solid #2b323a;", "border-radius: 8px;"}},
      {"QMessageBox QLabel", {"color: #c8d0d8;", "background: transparent;", "padding: 2px 4px;"}},
      {"QMessageBox QPushButton",
       {"background: #171b20;", "border: 1px solid #2b323a;", "border-radius: 4px;", "color: #c8d0d8;",
        "padding: 6px 18px;", "min-width: 72px;"}},
      {"QMessageBox QPushButton:hover", {"background: #242a31;", "border: 1px solid #3f7fd6;"}},
      {"QMessageBox QPushButton:pressed", {"background: #171b20;"}},
      {"QMessageBox QPushButton:default", {"border: 1px solid #3f7fd6;"}},
  });
  return sheet;
}

void show_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind) {
  QMessageBox box(parent);
  prepare_box(box, title, text, icon_of(kind));
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
}

QDialog* show_non_modal_message(QWidget* parent, const QString& title, const QString& text, MessageKind kind) {
  auto* box = new QMessageBox(parent);
  prepare_box(*box, title, text, icon_of(kind));
  box->setStandardButtons(QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  box->setModal(false);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
  return box;
}

void update_non_modal_message(QDialog* dialog, const QString& title, const QString& text) {
  auto* box = qobject_cast<QMessageBox*>(dialog);
  if (box == nullptr) return;
  box->setWindowTitle(title);
  box->setText(text);
}

QDialog* show_full_text_non_modal_message(QWidget* parent, const QString& title, const QString& text,
                                          const QString& close_text) {
  if (text.isEmpty()) return nullptr;
  QScreen* screen = screen_for(parent);
  if (screen == nullptr) return nullptr;
  const QRect area = screen->availableGeometry();

  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("runtimeFailureMessage"));
  dialog->setWindowTitle(title);
  dialog->setModal(false);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  apply_resizable_dialog_window(dialog);

  auto* layout = new QVBoxLayout(dialog);
  auto* body = new QPlainTextEdit(dialog);
  body->setObjectName(QStringLiteral("runtimeFailureBody"));
  body->setAccessibleName(title);
  body->setReadOnly(true);
  body->setTabChangesFocus(true);
  body->setPlainText(text);
  body->setMinimumSize(0, 0);
  layout->addWidget(body, 1);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setText(close_text);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  QWidget::setTabOrder(body, ok);

  QSize client(std::min(720, area.width() - 24), std::min(420, area.height() - 24));
  dialog->resize(client);
  const QPoint centre = margin_centre(area);
  QRect placed(QPoint(0, 0), client);
  placed.moveCenter(centre);
  dialog->move(placed.topLeft());
  dialog->show();

  // The frame (decorations included) is known only once shown: shrink the
  // client area by whatever the frame overshoots, never grow it.
  const QRect frame = dialog->frameGeometry();
  const int excess_w = std::max(0, frame.width() - (area.width() - 24));
  const int excess_h = std::max(0, frame.height() - (area.height() - 24));
  if (excess_w > 0 || excess_h > 0) {
    client = QSize(std::max(1, client.width() - excess_w), std::max(1, client.height() - excess_h));
    dialog->resize(client);
    QRect shrunk = dialog->frameGeometry();
    shrunk.moveCenter(centre);
    dialog->move(shrunk.topLeft());
  }
  body->setFocus();
  return dialog;
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, bool default_yes) {
  QMessageBox box(parent);
  prepare_box(box, title, text, QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

bool ask_ok_cancel(QWidget* parent, const QString& title, const QString& text, MessageKind kind, bool default_ok) {
  QMessageBox box(parent);
  prepare_box(box, title, text, icon_of(kind));
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(default_ok ? QMessageBox::Ok : QMessageBox::Cancel);
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Ok);
}

std::string ask_choice(QWidget* parent, const QString& title, const QString& text, MessageKind kind,
                       const std::vector<DialogButtonSpec>& buttons, const std::string& default_id,
                       DialogButtonWidthPolicy policy, const std::string& escape_id, const QString& details) {
  if (buttons.empty()) return default_id;
  ChoiceBox box(parent);
  box.setWindowTitle(title);
  box.setText(text);
  if (!details.isEmpty()) box.setDetailedText(details);
  box.setIcon(icon_of(kind));
  std::vector<std::pair<QAbstractButton*, std::string>> added;
  QPushButton* default_candidate = nullptr;
  for (const DialogButtonSpec& spec : buttons) {
    QPushButton* button = box.addButton(spec.text, QMessageBox::ActionRole);
    button->setObjectName(QString::fromStdString(spec.id));
    if (!escape_id.empty() && spec.id == escape_id) box.setEscapeButton(button);
    if (spec.is_default || spec.id == default_id) default_candidate = button;
    added.emplace_back(button, spec.id);
  }
  if (default_candidate != nullptr) box.setDefaultButton(default_candidate);
  box.setTextFormat(Qt::PlainText);
  box.setStyleSheet(message_box_style_sheet());
  if (policy == DialogButtonWidthPolicy::FullLabels) {
    box.ensurePolished();
    for (const auto& [button, id] : added) {
      button->ensurePolished();
      const QSize hint = button->sizeHint();
      if (hint.isValid()) button->setMinimumWidth(std::max(hint.width(), button->minimumWidth()));
    }
    fit_dialog_to_layout_minimum(&box);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, id] : added) {
    if (button == clicked) return id;
  }
  return default_id;
}

bool ProbeConfirmOwnedYesNo(QWidget* owner) {
  if (owner == nullptr) return false;
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || box->parentWidget() != owner) return false;
  if (box->standardButtons() != (QMessageBox::Yes | QMessageBox::No)) return false;
  QAbstractButton* yes = box->button(QMessageBox::Yes);
  if (yes == nullptr) return false;
  yes->click();
  return true;
}

}  // namespace dtf::qtui
