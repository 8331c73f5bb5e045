#include "ui/main_window/engineering_utilities_menu.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/probes/probe_accessors.h"

namespace dtf::qtui {
namespace {

const QString kConfirmationKey = QStringLiteral("engineeringUtilities/accessConfirmed");

QString text_of(UiTextKey key, UiLanguage language) { return QString::fromStdString(ui_text(key, language)); }

}  // namespace

bool engineering_utilities_confirmed() {
  QSettings settings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA"));
  settings.setFallbacksEnabled(false);
  settings.sync();
  return settings.status() == QSettings::NoError &&
         engineering_utilities_confirmation_value(settings.value(kConfirmationKey));
}

bool save_engineering_utilities_confirmation() {
  QSettings settings(QStringLiteral("ZUVRA"), QStringLiteral("ZUVRA"));
  settings.setFallbacksEnabled(false);
  settings.setValue(kConfirmationKey, true);
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  settings.remove(kConfirmationKey);
  settings.sync();
  return false;
}

EngineeringUtilitiesMenu::EngineeringUtilitiesMenu(UiLanguage language, QWidget* parent)
    : QMenu(parent), language_(language), unlocked_(engineering_utilities_confirmed()) {
  setObjectName(QStringLiteral("engineeringUtilitiesMenu"));
  set_language(language);
  connect(this, &QMenu::aboutToShow, this, &EngineeringUtilitiesMenu::on_about_to_show);
}

EngineeringUtilitiesMenu::~EngineeringUtilitiesMenu() = default;

void EngineeringUtilitiesMenu::set_language(UiLanguage language) {
  language_ = language;
  setTitle(text_of(UiTextKey::MenuUtilities, language));
}

QAction* EngineeringUtilitiesMenu::add_utility(const QString& text, std::function<void()> run) {
  QAction* action = addAction(text);
  action->setEnabled(unlocked_);
  connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
    // A locked item may still be triggered from code or a shortcut.
    if (unlocked_ && run) run();
  });
  return action;
}

void EngineeringUtilitiesMenu::unlock() {
  unlocked_ = true;
  for (QAction* action : actions()) action->setEnabled(true);
}

void EngineeringUtilitiesMenu::on_about_to_show() {
  if (!unlocked_ && engineering_utilities_confirmed()) unlock();
  if (unlocked_ || warning_pending_) return;
  warning_pending_ = true;
  // The menu opens first; the warning replaces it on the next turn.
  QTimer::singleShot(0, this, [this] { show_deferred_warning(); });
}

void EngineeringUtilitiesMenu::show_deferred_warning() {
  if (isVisible() && !unlocked_ && engineering_utilities_confirmed()) unlock();
  if (!isVisible() || unlocked_) {
    warning_pending_ = false;
    return;
  }
  const QPoint position = pos();
  hide();
  QWidget* window = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  if (window != nullptr) {
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
      if (bar->activeAction() == menuAction()) bar->setActiveAction(nullptr);
    }
  }
  auto* warning = new EngineeringUtilitiesWarning(language_, window);
  QPointer<EngineeringUtilitiesMenu> menu(this);
  connect(warning, &QDialog::finished, this, [menu, position](int result) {
    if (!menu) return;
    menu->warning_pending_ = false;
    if (result != QDialog::Accepted) return;
    menu->unlock();
    QTimer::singleShot(0, menu, [menu, position] {
      if (menu) menu->popup(position);
    });
  });
  warning->open();
  apply_native_dark_chrome(warning);
}

EngineeringUtilitiesWarning::EngineeringUtilitiesWarning(UiLanguage language, QWidget* parent)
    : QDialog(parent), language_(language) {
  setObjectName(QStringLiteral("engineeringUtilitiesWarning"));
  setWindowTitle(text_of(UiTextKey::EngineeringUtilitiesTitle, language));
  apply_resizable_dialog_window(this);
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(16);

  auto* heading = new QLabel(text_of(UiTextKey::EngineeringUtilitiesHeading, language), this);
  heading->setWordWrap(true);
  QFont bold = heading->font();
  bold.setWeight(QFont::Bold);
  heading->setFont(bold);
  layout->addWidget(heading);

  auto* body = new QLabel(text_of(UiTextKey::EngineeringUtilitiesWarning, language));
  body->setObjectName(QStringLiteral("engineeringUtilitiesWarningText"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("engineeringUtilitiesWarningScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);

  acknowledgement_ = new QCheckBox(text_of(UiTextKey::EngineeringUtilitiesAcknowledgement, language), this);
  acknowledgement_->setObjectName(QStringLiteral("engineeringUtilitiesAcknowledgement"));
  layout->addWidget(acknowledgement_);

  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("engineeringUtilitiesError"));
  error_->setWordWrap(true);
  error_->hide();
  layout->addWidget(error_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(text_of(UiTextKey::CommonCancel, language), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("engineeringUtilitiesCancel"));
  QPushButton* proceed =
      buttons->addButton(text_of(UiTextKey::EngineeringUtilitiesContinue, language), QDialogButtonBox::AcceptRole);
  proceed->setObjectName(QStringLiteral("engineeringUtilitiesContinue"));
  proceed->setDefault(true);
  proceed->setEnabled(false);
  connect(acknowledgement_, &QCheckBox::toggled, proceed, &QPushButton::setEnabled);
  connect(buttons, &QDialogButtonBox::accepted, this, &EngineeringUtilitiesWarning::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  resize(660, 420);
  acknowledgement_->setFocus(Qt::OtherFocusReason);
}

EngineeringUtilitiesWarning::~EngineeringUtilitiesWarning() = default;

void EngineeringUtilitiesWarning::accept() {
  if (!acknowledgement_->isChecked()) {
    error_->setText(text_of(UiTextKey::EngineeringUtilitiesAcknowledgementRequired, language_));
    error_->show();
    acknowledgement_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!save_engineering_utilities_confirmation()) {
    error_->setText(text_of(UiTextKey::EngineeringUtilitiesSaveFailed, language_));
    error_->show();
    return;
  }
  QDialog::accept();
}

}  // namespace dtf::qtui
