#pragma once

// The Utilities menu: tools that can change sensitive printer parameters.
// Its items stay disabled until the operator has confirmed, once, a warning
// about the risk of damaging the printer; the confirmation is kept in the
// user's settings for every later start.

#include <QDialog>
#include <QMenu>
#include <QString>

#include <functional>

#include "settings/ui_text/ui_language.h"

class QAction;
class QCheckBox;
class QLabel;

namespace dtf::qtui {

// Whether the confirmation is stored (and the settings could be read).
bool engineering_utilities_confirmed();
// Stores the confirmation; false, with nothing left behind, when the
// settings could not be written.
bool save_engineering_utilities_confirmation();

class EngineeringUtilitiesMenu : public QMenu {
  Q_OBJECT

 public:
  EngineeringUtilitiesMenu(UiLanguage language, QWidget* parent);
  ~EngineeringUtilitiesMenu() override;

  void set_language(UiLanguage language);
  UiLanguage language() const { return language_; }
  // An item that runs `run` only while the menu is unlocked.
  QAction* add_utility(const QString& text, std::function<void()> run);
  void unlock();
  bool unlocked() const { return unlocked_; }
  bool warning_pending() const { return warning_pending_; }

 private:
  void on_about_to_show();
  void show_deferred_warning();

  UiLanguage language_;
  bool unlocked_ = false;
  bool warning_pending_ = false;
};

class EngineeringUtilitiesWarning : public QDialog {
  Q_OBJECT

 public:
  EngineeringUtilitiesWarning(UiLanguage language, QWidget* parent);
  ~EngineeringUtilitiesWarning() override;

  void accept() override;

 private:
  UiLanguage language_;
  QCheckBox* acknowledgement_ = nullptr;
  QLabel* error_ = nullptr;
};

}  // namespace dtf::qtui
