#include "ui/dialogs/file_pickers/qt_file_pickers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>

#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/application_owner.h"

namespace dtf::qtui {
namespace {

constexpr const char* kMultiOpenDialogName = "zuvraMacMultiOpenDialog";

QString from_wide(const wchar_t* text) { return text == nullptr ? QString() : QString::fromWCharArray(text); }

QWidget* parent_of(PickerParent handle) { return parent_widget_from_handle(static_cast<std::uintptr_t>(handle)); }

QStringList split_filters(const QString& filter) {
  QStringList parts;
  for (const QString& part : filter.split(QStringLiteral(";;"))) {
    if (!part.isEmpty()) parts << part;
  }
  return parts;
}

// A reused dialog must not come up with the last call's choice.
void clear_dialog_selection(QFileDialog& dialog) {
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
    if (view->selectionModel() != nullptr) view->selectionModel()->clearSelection();
    view->setCurrentIndex(QModelIndex());
  }
}

QFileDialog* reusable_open_dialog(QWidget* parent) {
  if (parent != nullptr) {
    for (QObject* child : parent->children()) {
      auto* dialog = qobject_cast<QFileDialog*>(child);
      if (dialog != nullptr && dialog->objectName() == QLatin1String(kMultiOpenDialogName)) return dialog;
    }
  }
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QLatin1String(kMultiOpenDialogName));
  if (parent == nullptr) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
  }
  return dialog;
}

}  // namespace

QString qt_filter_from_win32(const wchar_t* filter) {
  const QString all = QStringLiteral("All Files (*.*)");
  if (filter == nullptr || *filter == L'\0') return all;
  QStringList kept;
  const wchar_t* cursor = filter;
  while (*cursor != L'\0') {
    QString description = QString::fromWCharArray(cursor).trimmed();
    cursor += std::wcslen(cursor) + 1;
    if (*cursor == L'\0') break;  // a description without patterns ends the list
    QString patterns = QString::fromWCharArray(cursor).trimmed();
    cursor += std::wcslen(cursor) + 1;
    description.replace(QLatin1Char(';'), QLatin1Char(' '));
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    if (description.isEmpty() || patterns.isEmpty()) continue;
    if (!description.contains(QLatin1Char('('))) description += QStringLiteral(" (") + patterns + QLatin1Char(')');
    kept << description;
  }
  return kept.isEmpty() ? all : kept.join(QStringLiteral(";;"));
}

std::string utf8_from_qstring(const QString& text) { return text.toUtf8().toStdString(); }

QString qt_save_path_with_defaults(const QString& chosen, bool chosen_is_folder, const QString& initial_name,
                                   const QString& default_suffix) {
  QString path = chosen;
  if (chosen_is_folder || QFileInfo(path).fileName().isEmpty()) {
    const QString name = initial_name.trimmed().isEmpty() ? QStringLiteral("untitled") : initial_name.trimmed();
    path = QDir(path).filePath(name);
  }
  if (!default_suffix.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + default_suffix;
  return path;
}

bool qt_pick_open_path(PickerParent parent, const wchar_t* title, const wchar_t* filter, std::string& path) {
  path.clear();
  if (ensure_application() == nullptr) return false;
  const QString chosen =
      QFileDialog::getOpenFileName(parent_of(parent), from_wide(title), QString(), qt_filter_from_win32(filter));
  if (!chosen.isEmpty()) path = utf8_from_qstring(chosen);
  return !path.empty();
}

bool qt_pick_open_paths(PickerParent parent, const wchar_t* title, const wchar_t* filter,
                        std::vector<std::string>& paths) {
  paths.clear();
  QApplication* application = ensure_application();
  if (application == nullptr) return false;
  QWidget* owner = parent_of(parent);
  if (owner == nullptr) owner = QApplication::activeWindow();
  QPointer<QFileDialog> dialog = reusable_open_dialog(owner);
  dialog->setWindowTitle(from_wide(title));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters(split_filters(qt_filter_from_win32(filter)));
  // Closing the dialog must not end the program when it is the only window.
  const bool quit_on_last = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  const int result = dialog->exec();
  QApplication::setQuitOnLastWindowClosed(quit_on_last);
  if (dialog.isNull() || result != QDialog::Accepted) return false;
  const QStringList selected = dialog->selectedFiles();
  clear_dialog_selection(*dialog);
  for (const QString& file : selected) {
    std::string utf8 = utf8_from_qstring(file);
    if (!utf8.empty()) paths.push_back(std::move(utf8));
  }
  return !paths.empty();
}

bool qt_pick_save_path(PickerParent parent, const wchar_t* title, const wchar_t* filter,
                       const wchar_t* default_extension, const wchar_t* initial_name, std::string& path) {
  path.clear();
  if (ensure_application() == nullptr) return false;
  QFileDialog dialog(parent_of(parent), from_wide(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(qt_filter_from_win32(filter));
  QString suffix = from_wide(default_extension).trimmed();
  while (suffix.startsWith(QLatin1Char('.'))) suffix.remove(0, 1);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  const QString name = from_wide(initial_name);
  if (!name.isEmpty()) dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString chosen = dialog.selectedFiles().front();
  path = utf8_from_qstring(qt_save_path_with_defaults(chosen, QFileInfo(chosen).isDir(), name, suffix));
  return !path.empty();
}

bool qt_pick_existing_folder(PickerParent parent, const wchar_t* title, const std::string& initial_folder,
                             std::string& folder) {
  folder.clear();
  if (ensure_application() == nullptr) return false;
  const QString chosen = QFileDialog::getExistingDirectory(
      parent_of(parent), from_wide(title), QString::fromStdString(initial_folder),
      QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  if (!chosen.isEmpty()) folder = utf8_from_qstring(chosen);
  return !folder.empty();
}

bool qt_pick_rxf_file(PickerParent parent, const wchar_t* title, const char* initial_folder, std::wstring& path) {
  path.clear();
  if (ensure_application() == nullptr) return false;
  const QString chosen = QFileDialog::getOpenFileName(
      parent_of(parent), from_wide(title), initial_folder == nullptr ? QString() : QString::fromUtf8(initial_folder),
      QStringLiteral("X-Rite Linearization (*.rxf *.xrf *.mxf);;All Files (*.*)"));
  if (!chosen.isEmpty()) path = chosen.toStdWString();
  return !path.empty();
}

int open_dialog_accessibility_handoff_delay_ms() { return 250; }
bool open_dialog_activates_only_first_selection() { return true; }

void install_qt_file_pickers() {
  FilePickerHooks hooks;
  hooks.pick_open_path = qt_pick_open_path;
  hooks.pick_open_paths = qt_pick_open_paths;
  hooks.pick_save_path = qt_pick_save_path;
  hooks.pick_existing_folder = qt_pick_existing_folder;
  hooks.pick_rxf_file = qt_pick_rxf_file;
  set_file_picker_hooks(std::move(hooks));
}

}  // namespace dtf::qtui
