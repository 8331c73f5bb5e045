#include "ui/main_window/menus.h"

#include <QApplication>
#include <QDateTime>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

#include "ui/canvas/preview_canvas.h"
#include "ui/dialogs/prn_converter/prn_converter.h"
#include "ui/main_window/direct_print_toolbar.h"
#include "ui/main_window/engineering_utilities_menu.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/queue_output_panel.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

constexpr double kZoomStep = 1.2;

QString catalog(UiTextKey key, UiLanguage language) { return QString::fromStdString(ui_text(key, language)); }

void set_button_texts(QAbstractButton* button, const QString& text) {
  if (button == nullptr) return;
  button->setText(text);
  button->setToolTip(text);
  button->setAccessibleName(text);
}

}  // namespace

QString direct_print_queue_estimate_title(std::optional<double> total_seconds, UiLanguage language,
                                          const QDateTime& now) {
  QString title = catalog(UiTextKey::DirectPrintQueueTitle, language);
  if (!total_seconds || !std::isfinite(*total_seconds) || *total_seconds < 0.0) {
    return title + QStringLiteral(" · ") + catalog(UiTextKey::DirectPrintEstimateUnknown, language);
  }
  const auto minutes = static_cast<qint64>(std::ceil(*total_seconds / 60.0));
  QString estimate = catalog(UiTextKey::DirectPrintEstimateMinutes, language);
  estimate.replace(QStringLiteral("{minutes}"), QString::number(minutes));
  QString finish = catalog(UiTextKey::DirectPrintEstimateFinish, language);
  finish.replace(QStringLiteral("{time}"),
                 now.addSecs(static_cast<qint64>(std::llround(*total_seconds))).toString(QStringLiteral("HH:mm")));
  return title + QStringLiteral(" · ") + estimate + QStringLiteral(" · ") + finish;
}

QString media_roll_caption(std::optional<double> remaining) {
  if (!remaining || !std::isfinite(*remaining)) return QStringLiteral("—m");
  QString number = QString::number(*remaining, 'f', 1);
  if (number.endsWith(QLatin1String(".0"))) number.chop(2);
  return number + QLatin1Char('m');
}

MainWindowMenus::MainWindowMenus(QtMainWindowPreview& window) : QObject(&window), window_(window) {
  build_menu_bar();
  refresh_localization_if_language_changed();
}

MainWindowMenus::~MainWindowMenus() = default;

void MainWindowMenus::remember_localized_menu(QMenu* menu, UiTextKey key) {
  if (menu == nullptr) return;
  localized_menus_.emplace_back(menu, key);
  menu->setTitle(window_.localized_text(key));
}

void MainWindowMenus::remember_localized_action(QAction* action, UiTextKey key) {
  if (action == nullptr) return;
  localized_actions_.emplace_back(action, key);
  action->setText(window_.localized_text(key));
}

void MainWindowMenus::remember_localized_tooltip(QWidget* widget, UiTextKey key) {
  if (widget == nullptr) return;
  localized_tooltips_.emplace_back(widget, key);
  const QString text = window_.localized_text(key);
  widget->setToolTip(text);
  widget->setAccessibleName(text);
}

QAction* MainWindowMenus::add_localized_command_action(QMenu* menu, UiTextKey key, MainWindowCommand command,
                                                       QAction::MenuRole role) {
  auto* action = new QAction(window_.localized_text(key), menu);
  action->setMenuRole(role);
  connect(action, &QAction::triggered, this, [this, command] { run_command(command); });
  menu->addAction(action);
  command_actions_.emplace_back(command, action);
  remember_localized_action(action, key);
  return action;
}

void MainWindowMenus::build_menu_bar() {
  QMenuBar* bar = window_.menuBar();
  bar->setNativeMenuBar(true);
  bar->setCursor(Qt::ArrowCursor);
  const auto add_menu = [this, bar](UiTextKey key) {
    QMenu* menu = bar->addMenu(QString());
    remember_localized_menu(menu, key);
    return menu;
  };

  QMenu* file = add_menu(UiTextKey::MenuFile);
  add_localized_command_action(file, UiTextKey::MenuFileAddImageFiles, MainWindowCommand::add_files);
  add_localized_command_action(file, UiTextKey::MenuFileAddFolder, MainWindowCommand::add_folder);
  file->addSeparator();
  add_localized_command_action(file, UiTextKey::MenuFileAddArchive, MainWindowCommand::add_archive);
  file->addSeparator();
  auto* exit = new QAction(file);
  exit->setMenuRole(QAction::QuitRole);
  exit->setShortcut(QKeySequence::Quit);
  connect(exit, &QAction::triggered, &window_, &QWidget::close);
  file->addAction(exit);
  remember_localized_action(exit, UiTextKey::MenuFileExit);
  add_localized_command_action(file, UiTextKey::MenuSettings, MainWindowCommand::rip_performance,
                               QAction::PreferencesRole)
      ->setShortcut(QKeySequence::Preferences);
  add_localized_command_action(file, UiTextKey::MenuSettingsWorkingFolder, MainWindowCommand::working_folder,
                               QAction::NoRole);
  add_localized_command_action(file, UiTextKey::MenuSettingsLanguage, MainWindowCommand::language, QAction::NoRole);

  QMenu* printer = add_menu(UiTextKey::MenuPrinter);
  add_localized_command_action(printer, UiTextKey::MenuSettingsJobSettings, MainWindowCommand::default_job_settings);
  printer->addSeparator();
  add_localized_command_action(printer, UiTextKey::MenuSettingsPrinterSettings, MainWindowCommand::printer_settings);
  add_localized_command_action(printer, UiTextKey::MenuSettingsOutput, MainWindowCommand::output);

  utilities_menu_ = new EngineeringUtilitiesMenu(window_.ui_language(), &window_);
  bar->addMenu(utilities_menu_);
  utilities_menu_->add_utility(QStringLiteral("PRN Converter…"), [this] { show_prn_converter_dialog(&window_); })
      ->setObjectName(QStringLiteral("prnConverterAction"));
  utilities_menu_->add_utility(QStringLiteral("Waveform Lab…"), [this] {
    window_.dispatch_direct_print_action("waveform_lab");
  })->setObjectName(QStringLiteral("waveformLabAction"));

  QMenu* color = add_menu(UiTextKey::MenuColor);
  add_localized_command_action(color, UiTextKey::MenuColorDraftLinearization, MainWindowCommand::draft_linearization);
  add_localized_command_action(color, UiTextKey::MenuColorLinearization, MainWindowCommand::linearization);
  add_localized_command_action(color, UiTextKey::MenuColorLinearizationWizard,
                               MainWindowCommand::linearization_wizard);
  color->addSeparator();
  add_localized_command_action(color, UiTextKey::MenuColorExportLinearization,
                               MainWindowCommand::export_linearization);
  add_localized_command_action(color, UiTextKey::MenuColorImportLinearization,
                               MainWindowCommand::import_linearization);
  color->addSeparator();
  add_localized_command_action(color, UiTextKey::MenuColorExportColorConfig, MainWindowCommand::export_color_config);
  add_localized_command_action(color, UiTextKey::MenuColorImportColorConfig, MainWindowCommand::import_color_config);

  QMenu* workflow = add_menu(UiTextKey::MenuWorkflow);
  add_localized_command_action(workflow, UiTextKey::MenuSettingsNesting, MainWindowCommand::nesting_settings);
  add_localized_command_action(workflow, UiTextKey::MenuSettingsHotFolder, MainWindowCommand::hot_folder);
  add_localized_command_action(workflow, UiTextKey::MenuSettingsFilenameCopies, MainWindowCommand::filename_copies);
  add_localized_command_action(workflow, UiTextKey::MenuSettingsSheetAnnotations,
                               MainWindowCommand::sheet_annotations);
  add_localized_command_action(workflow, UiTextKey::MenuSettingsImageProcessing, MainWindowCommand::image_processing);

  QMenu* window_menu = add_menu(UiTextKey::MenuWindow);
  auto* minimize = window_menu->addAction(QString());
  minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  connect(minimize, &QAction::triggered, &window_, &QWidget::showMinimized);
  remember_localized_action(minimize, UiTextKey::MenuWindowMinimize);
  auto* zoom = window_menu->addAction(QString());
  connect(zoom, &QAction::triggered, this, [this] {
    if (window_.isMaximized()) {
      window_.showNormal();
    } else {
      window_.showMaximized();
    }
  });
  remember_localized_action(zoom, UiTextKey::MenuWindowZoom);
  window_menu->addSeparator();
  auto* front = window_menu->addAction(QString());
  connect(front, &QAction::triggered, this, [this] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isWindow() && top->isVisible()) top->raise();
    }
    window_.raise();
    window_.activateWindow();
  });
  remember_localized_action(front, UiTextKey::MenuWindowBringAllToFront);

  QMenu* help = add_menu(UiTextKey::MenuHelp);
  add_localized_command_action(help, UiTextKey::MenuSettingsWhatsNew, MainWindowCommand::whats_new);
  add_localized_command_action(help, UiTextKey::MenuSettingsUpdate, MainWindowCommand::updates);
  add_localized_command_action(help, UiTextKey::MenuHelpSendDiagnostics, MainWindowCommand::send_diagnostics);
  help->addSeparator();
  add_localized_command_action(help, UiTextKey::MenuSettingsAbout, MainWindowCommand::about, QAction::AboutRole);
}

void MainWindowMenus::run_command(MainWindowCommand command) {
  if (PreviewCanvas* canvas = window_.preview_canvas(); canvas != nullptr) {
    if (command == MainWindowCommand::zoom_fit) {
      canvas->fit();
      return;
    }
    if (command == MainWindowCommand::zoom_in || command == MainWindowCommand::zoom_out) {
      canvas->zoom_by(command == MainWindowCommand::zoom_in ? kZoomStep : 1.0 / kZoomStep, canvas->rect().center());
      return;
    }
  }
  MainWindowCommandRequest request;
  request.command = command;
  if (window_.dispatch_runtime_command(request) && window_.attached()) window_.refresh_from_runtime();
}

void MainWindowMenus::apply_snapshot(const MainWindowSnapshot& snapshot) {
  total_estimate_seconds_ = snapshot.direct_print_total_estimate_known
                                ? std::optional<double>(snapshot.direct_print_total_estimate_seconds)
                                : std::nullopt;
  estimate_error_ = snapshot.direct_print_time_estimate_error;
  media_roll_remaining_ =
      snapshot.media_roll_remaining_known ? std::optional<double>(snapshot.media_roll_remaining) : std::nullopt;
  media_roll_message_ = snapshot.media_roll_message;
  refresh_direct_print_time_estimate();
  refresh_direct_print_media_roll();
  apply_output_target_titles();
}

void MainWindowMenus::refresh_localization_if_language_changed() {
  const UiLanguage language = resolve_effective_ui_language(window_.ui_language());
  if (effective_language_valid_ && effective_language_ == language) return;
  effective_language_ = language;
  effective_language_valid_ = true;

  if (PreviewCanvas* canvas = window_.preview_canvas(); canvas != nullptr && canvas->language() != language) {
    canvas->set_language(language);
    canvas->update();
  }
  if (LogPane* log = window_.log_pane(); log != nullptr) {
    if (log->title != nullptr) log->title->setText(window_.localized_text(UiTextKey::LogHeader));
    log->update_log_toggle_accessibility();
  }
  for (const auto& [menu, key] : localized_menus_) menu->setTitle(window_.localized_text(key));
  for (const auto& [action, key] : localized_actions_) action->setText(window_.localized_text(key));
  for (const auto& [widget, key] : localized_tooltips_) {
    const QString text = window_.localized_text(key);
    widget->setToolTip(text);
    widget->setAccessibleName(text);
  }
  window_.refresh_preview_canvas_accessibility();
  window_.refresh_primary_workflow_accessibility();
  refresh_rip_output_header_localization();
  if (utilities_menu_ != nullptr) utilities_menu_->set_language(language);
  if (DirectPrintPanel* panel = window_.direct_print_panel(); panel != nullptr && panel->summary != nullptr) {
    localize_rip_output_column_header(window_, *panel->summary, true);
  }
  refresh_direct_print_time_estimate();
  refresh_direct_print_media_roll();
  apply_output_target_titles();
  apply_toolbar_texts();
}

void MainWindowMenus::apply_output_target_titles() {
  if (window_.rip_output_section_title_ == nullptr) return;
  window_.rip_output_section_title_->setText(window_.localized_text(
      window_.output_target() == "hoson_direct" ? UiTextKey::DirectPrintReadyJobsTitle
                                                : UiTextKey::RipOutputSectionTitle));
}

void MainWindowMenus::apply_toolbar_texts() {
  struct ButtonText {
    const char* name;
    UiTextKey key;
  };
  const DirectPrintWindowFlags& flags = window_.direct_print_flags();
  const ButtonText buttons[] = {
      {"directPrintPauseButton", flags.paused ? UiTextKey::DirectPrintResume : UiTextKey::DirectPrintPause},
      {"directPrintCancelButton", UiTextKey::QueueCancel},
      {"directPrintUpButton", UiTextKey::DirectPrintMoveUp},
      {"directPrintDownButton", UiTextKey::DirectPrintMoveDown},
      {"directPrintNozzleButton", UiTextKey::DirectPrintNozzleCheck},
      {"directPrintCleanButton", UiTextKey::DirectPrintClean},
      {"directPrintCleanMediumButton", UiTextKey::DirectPrintCleanMedium},
      {"directPrintCleanLargeButton", UiTextKey::DirectPrintCleanLarge},
      {"directPrintLeftButton", UiTextKey::DirectPrintMoveLeft},
      {"directPrintRightButton", UiTextKey::DirectPrintMoveRight},
      {"directPrintForwardButton", UiTextKey::DirectPrintFeedForward},
      {"directPrintBackButton", UiTextKey::DirectPrintFeedBack},
      {"directPrintZeroButton", UiTextKey::DirectPrintSetZero},
      {"directPrintXOffsetButton", UiTextKey::DirectPrintXOffset},
      {"directPrintSettingsButton", UiTextKey::DirectPrintSettings},
      {"directPrintCalibrationsButton", UiTextKey::DirectPrintCalibrations},
      {"directPrintRetryButton",
       flags.task_active ? UiTextKey::DirectPrintForceDisconnect : UiTextKey::DirectPrintRetry},
  };
  for (const ButtonText& entry : buttons) {
    set_button_texts(window_.findChild<QAbstractButton*>(QLatin1String(entry.name)), window_.localized_text(entry.key));
  }
  // States that change a caption or tooltip (busy, alarm) win over the plain texts.
  if (DirectPrintToolbar* toolbar = window_.direct_print_toolbar(); toolbar != nullptr) {
    toolbar->apply_direct_print_states();
  }
}

void MainWindowMenus::refresh_rip_output_header_localization() {
  if (RipOutputColumnHeaderLabel* header = window_.rip_output_header(); header != nullptr) {
    localize_rip_output_column_header(window_, *header, true);
  }
}

void MainWindowMenus::refresh_direct_print_time_estimate() {
  DirectPrintPanel* panel = window_.direct_print_panel();
  if (panel == nullptr) return;
  const UiLanguage language = resolve_effective_ui_language(window_.ui_language());
  if (panel->title_label != nullptr) {
    panel->title_label->setText(
        direct_print_queue_estimate_title(total_estimate_seconds_, language, QDateTime::currentDateTime()));
    panel->title_label->setToolTip(window_.localized_text(UiTextKey::DirectPrintEstimateHint));
  }
  if (panel->time_estimate_error != nullptr) {
    panel->time_estimate_error->setText(window_.localized_text(UiTextKey::DirectPrintEstimateSaveError));
    panel->time_estimate_error->setToolTip(QString::fromStdString(estimate_error_));
    panel->time_estimate_error->setVisible(!estimate_error_.empty());
  }
}

void MainWindowMenus::refresh_direct_print_media_roll() {
  DirectPrintPanel* panel = window_.direct_print_panel();
  if (panel == nullptr || panel->media_roll_button == nullptr) return;
  const bool direct = window_.output_target() == "hoson_direct";
  const QString caption = media_roll_caption(media_roll_remaining_);
  QString tooltip = window_.localized_text(UiTextKey::DirectPrintMediaRollTooltip);
  if (!media_roll_message_.empty()) tooltip += QStringLiteral("\n\n") + QString::fromStdString(media_roll_message_);
  panel->media_roll_button->setText(caption);
  panel->media_roll_button->setToolTip(tooltip);
  panel->media_roll_button->setAccessibleDescription(tooltip);
  panel->media_roll_button->setAccessibleName(caption);
  panel->media_roll_button->setEnabled(direct && static_cast<bool>(window_.callbacks().reset_media_roll));
  // The write-off buttons in the order cyan, magenta, yellow, black, white, powder.
  const char* const order[] = {"consumableInkC", "consumableInkM", "consumableInkY",
                               "consumableInkK", "consumableInkW", "consumablePowder"};
  const bool can_write_off = direct && static_cast<bool>(window_.callbacks().direct_print_action);
  for (const char* name : order) {
    const ConsumableButtonSpec* spec = consumable_button_spec(QLatin1String(name));
    auto* button = window_.findChild<QToolButton*>(QLatin1String(name));
    if (spec == nullptr || button == nullptr) continue;
    set_button_texts(button, window_.localized_text(spec->text));
    button->setEnabled(can_write_off);
  }
}

}  // namespace dtf::qtui
