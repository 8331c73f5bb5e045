#pragma once

// The menu bar of the main window, its command actions, the zoom commands
// the window handles itself, and the refresh of every language-dependent
// text of the window when the effective UI language changes.

#include <QAction>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"
#include "settings/ui_text/ui_text_key.h"

class QMenu;
class QWidget;

namespace dtf::qtui {

class EngineeringUtilitiesMenu;
class QtMainWindowPreview;

// The Direct Print queue title with the remaining-time estimate.
QString direct_print_queue_estimate_title(std::optional<double> total_seconds, UiLanguage language,
                                          const QDateTime& now);
// "12m", "12.3m"; "—m" for an unknown or endless length.
QString media_roll_caption(std::optional<double> remaining);

class MainWindowMenus : public QObject {
  Q_OBJECT

 public:
  // Builds the menu bar of `window` (native menu bar, arrow cursor).
  explicit MainWindowMenus(QtMainWindowPreview& window);
  ~MainWindowMenus() override;

  // Texts that follow the snapshot (Direct Print estimate, media roll,
  // panel titles by output target).
  void apply_snapshot(const MainWindowSnapshot& snapshot);
  // Zoom commands go to the canvas; the others to the runtime.
  void run_command(MainWindowCommand command);
  void refresh_localization_if_language_changed();
  void refresh_rip_output_header_localization();
  void refresh_direct_print_time_estimate();
  void refresh_direct_print_media_roll();

  void remember_localized_menu(QMenu* menu, UiTextKey key);
  void remember_localized_action(QAction* action, UiTextKey key);
  // The tooltip also becomes the widget's accessible name.
  void remember_localized_tooltip(QWidget* widget, UiTextKey key);
  QAction* add_localized_command_action(QMenu* menu, UiTextKey key, MainWindowCommand command,
                                        QAction::MenuRole role = QAction::TextHeuristicRole);

  const std::vector<std::pair<MainWindowCommand, QAction*>>& command_actions() const { return command_actions_; }
  EngineeringUtilitiesMenu* utilities_menu() const { return utilities_menu_; }

 protected:
  QtMainWindowPreview& window_;

 private:
  void build_menu_bar();
  void apply_output_target_titles();
  void apply_toolbar_texts();

  std::vector<std::pair<QMenu*, UiTextKey>> localized_menus_;
  std::vector<std::pair<QAction*, UiTextKey>> localized_actions_;
  std::vector<std::pair<QWidget*, UiTextKey>> localized_tooltips_;
  std::vector<std::pair<MainWindowCommand, QAction*>> command_actions_;
  UiLanguage effective_language_ = UiLanguage::English;
  bool effective_language_valid_ = false;
  EngineeringUtilitiesMenu* utilities_menu_ = nullptr;

  std::optional<double> total_estimate_seconds_;
  std::string estimate_error_;
  std::optional<double> media_roll_remaining_;
  std::string media_roll_message_;
};

}  // namespace dtf::qtui
