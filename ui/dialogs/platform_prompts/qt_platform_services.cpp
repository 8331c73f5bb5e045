#include "ui/dialogs/platform_prompts/qt_platform_services.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSizePolicy>
#include <QString>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/dialogs/common/dialog_support.h"

namespace dtf::gui::qt {
namespace {

using namespace dtf::gui::runtime;

constexpr const char* kColorPromptStyle =
    "QPushButton {  background: #171b20;  border: 1px solid #2b323a;  border-radius: 4px;  color: #c8d0d8;  "
    "padding: 8px 18px;  text-align: left;}QPushButton:hover {  background: #242a31;  border: 1px solid #3f7fd6;}"
    "QPushButton:pressed {  background: #171b20;}QPushButton:default {  border: 1px solid #3f7fd6;}";

QString text_of(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())); }

QWidget* parent_of(ProductGuiWindowHandle window) {
  return window == 0 ? nullptr : QWidget::find(static_cast<WId>(window));
}

bool application_present() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

qtui::MessageKind kind_of(ProductGuiDialogIcon icon) {
  switch (icon) {
    case ProductGuiDialogIcon::warning:
      return qtui::MessageKind::Warning;
    case ProductGuiDialogIcon::error:
      return qtui::MessageKind::Error;
    case ProductGuiDialogIcon::question:
      return qtui::MessageKind::Question;
    default:
      return qtui::MessageKind::Info;
  }
}

// The request's buttons in order through the shared choice box; the id of
// the clicked button, or the default id when the box was closed otherwise.
std::string ask_choice(const ProductGuiChoicePromptRequest& request) {
  std::vector<qtui::DialogButtonSpec> buttons;
  for (const ProductGuiChoiceButton& spec : request.buttons) {
    buttons.push_back({spec.id, text_of(spec.label), spec.is_default});
  }
  return qtui::ask_choice(parent_of(request.window), text_of(request.title), text_of(request.message),
                          kind_of(request.icon), buttons, request.default_id,
                          request.full_width_buttons ? qtui::DialogButtonWidthPolicy::FullLabels
                                                     : qtui::DialogButtonWidthPolicy::Natural,
                          request.escape_id, QString());
}

}  // namespace

int color_config_prompt_button_min_width(int text_width) { return text_width >= 297 ? text_width + 64 : 360; }

void QtProductGuiPlatformServices::show_message(const ProductGuiMessageRequest& request) {
  if (!application_present()) return;
  qtui::show_message(parent_of(request.window), text_of(request.title), text_of(request.text), kind_of(request.icon));
}

ProductGuiSettingsRecoveryChoice QtProductGuiPlatformServices::show_settings_recovery_prompt(
    const ProductGuiSettingsRecoveryPromptRequest& request) {
  if (!application_present()) return ProductGuiSettingsRecoveryChoice::exit;
  ProductGuiChoicePromptRequest choice;
  choice.window = request.window;
  choice.title = request.title;
  choice.message = request.message;
  choice.icon = ProductGuiDialogIcon::error;
  if (request.offer_repair) choice.buttons.push_back({"repair_and_load", request.repair_label, false});
  if (request.offer_reset) choice.buttons.push_back({"reset_to_defaults", request.reset_label, false});
  if (request.offer_session_defaults) {
    choice.buttons.push_back({"use_session_defaults", request.session_defaults_label, false});
  }
  choice.buttons.push_back({"retry", request.retry_label, false});
  choice.buttons.push_back({"exit", request.exit_label, true});
  choice.default_id = "exit";
  choice.full_width_buttons = true;
  const std::string id = ask_choice(choice);
  if (id == "repair_and_load") return ProductGuiSettingsRecoveryChoice::repair_and_load;
  if (id == "reset_to_defaults") return ProductGuiSettingsRecoveryChoice::reset_to_defaults;
  if (id == "use_session_defaults") return ProductGuiSettingsRecoveryChoice::use_session_defaults;
  if (id == "retry") return ProductGuiSettingsRecoveryChoice::retry;
  return ProductGuiSettingsRecoveryChoice::exit;
}

ProductGuiArchiveCleanupChoice QtProductGuiPlatformServices::show_archive_cleanup_prompt(
    const ProductGuiArchiveCleanupPromptRequest& request) {
  if (!application_present()) return request.default_choice;
  ProductGuiChoicePromptRequest choice;
  choice.window = request.window;
  choice.title = request.title;
  choice.message = request.message.empty() ? request.detail : request.message + "\n\n" + request.detail;
  choice.icon = ProductGuiDialogIcon::information;
  switch (request.default_choice) {
    case ProductGuiArchiveCleanupChoice::open_old_folder:
      choice.default_id = "open_old_folder";
      break;
    case ProductGuiArchiveCleanupChoice::delete_old_folder:
      choice.default_id = "delete_old_folder";
      break;
    case ProductGuiArchiveCleanupChoice::do_not_remind:
      choice.default_id = "do_not_remind";
      break;
    default:
      choice.default_id = "keep_old_folder";
      break;
  }
  choice.buttons = {{"open_old_folder", request.open_label, false},
                    {"delete_old_folder", request.delete_label, false},
                    {"keep_old_folder", request.keep_label,
                     request.default_choice == ProductGuiArchiveCleanupChoice::keep_old_folder},
                    {"do_not_remind", request.do_not_remind_label, false}};
  const std::string id = ask_choice(choice);
  if (id == "open_old_folder") return ProductGuiArchiveCleanupChoice::open_old_folder;
  if (id == "delete_old_folder") return ProductGuiArchiveCleanupChoice::delete_old_folder;
  if (id == "do_not_remind") return ProductGuiArchiveCleanupChoice::do_not_remind;
  return ProductGuiArchiveCleanupChoice::keep_old_folder;
}

ProductGuiColorConfigChoice QtProductGuiPlatformServices::show_color_config_prompt(
    const ProductGuiColorConfigPromptRequest& request) {
  if (!application_present()) return ProductGuiColorConfigChoice::cancel;
  QDialog dialog(parent_of(request.window));
  dialog.setObjectName("ColorConfigPrompt");
  dialog.setWindowTitle(text_of(request.title));
  dialog.setModal(true);
  dialog.setWindowFlags((dialog.windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(24, 22, 24, 22);
  layout->setSpacing(12);
  auto* label = new QLabel(text_of(request.message), &dialog);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setMinimumWidth(520);
  label->setMaximumWidth(760);
  layout->addWidget(label);

  ProductGuiColorConfigChoice pending = ProductGuiColorConfigChoice::cancel;
  const auto add_button = [&](const std::string& caption, const char* name, ProductGuiColorConfigChoice answer,
                              bool is_default) {
    auto* button = new QPushButton(text_of(caption), &dialog);
    button->setObjectName(name);
    button->setToolTip(text_of(caption));
    button->setEnabled(true);
    button->setMinimumHeight(42);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumWidth(color_config_prompt_button_min_width(button->fontMetrics().horizontalAdvance(button->text())));
    button->setDefault(is_default);
    button->setAutoDefault(is_default);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &pending, answer] {
      pending = answer;
      dialog.accept();
    });
    layout->addWidget(button);
  };
  if (!request.extra_label.empty()) {
    add_button(request.extra_label, "extra_choice", ProductGuiColorConfigChoice::extra_choice,
               !request.offer_first && !request.offer_second);
  }
  if (request.offer_first) add_button(request.first_label, "first_choice", ProductGuiColorConfigChoice::first_choice, true);
  if (request.offer_second) {
    add_button(request.second_label, "second_choice", ProductGuiColorConfigChoice::second_choice, !request.offer_first);
  }
  add_button(request.cancel_label.empty() ? "Cancel" : request.cancel_label, "cancel",
             ProductGuiColorConfigChoice::cancel, false);
  dialog.setStyleSheet(kColorPromptStyle);
  dialog.adjustSize();
  dialog.setFixedSize(dialog.sizeHint().expandedTo(layout->minimumSize()));
  return dialog.exec() == QDialog::Accepted ? pending : ProductGuiColorConfigChoice::cancel;
}

std::string QtProductGuiPlatformServices::show_choice_prompt(const ProductGuiChoicePromptRequest& request) {
  if (!application_present()) return request.default_id;
  return ask_choice(request);
}

ProductGuiDesktopResult QtProductGuiPlatformServices::open_folder(const std::string& path) {
  if (path.empty()) return {false, "Folder path is empty."};
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(path), ec) || ec) {
    return {false, "Folder path does not exist."};
  }
  if (!application_present()) return {false, "Qt application is not available."};
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(text_of(path)))) return {false, "Qt could not open folder."};
  return {true, {}};
}

}  // namespace dtf::gui::qt
