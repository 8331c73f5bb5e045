#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "printfile/bigtiff/print_file_bigtiff.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/dialogs/prn_converter/converter_window_internal.h"
#include "ui/dialogs/prn_converter/prn_converter.h"

namespace dtf::qtui {
namespace prn_converter {
namespace {

constexpr int kSpinMaximum = 2147483647;
constexpr const char* kResizeTooltip =
    "Create a fast proportional preview at this exact width. Only the required source rows and pixels are decoded.";

// Blocks Esc and closing while the window converts: the conversion runs on
// this thread and processes events between rows.
class ConverterDialog : public QDialog {
 public:
  using QDialog::QDialog;
  ConverterWindow* window = nullptr;

  void reject() override {
    if (window != nullptr && window->converting()) return;
    QDialog::reject();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (window != nullptr && window->converting()) {
      event->ignore();
      return;
    }
    QDialog::closeEvent(event);
  }
};

}  // namespace

std::string to_utf8_string(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QIcon zuvra_app_icon() {
  QIcon icon(":/zuvra/ZU-app-purple.png");
  if (icon.isNull()) icon = QIcon(":/zuvra/ZU-app-purple.ico");
  if (icon.isNull()) icon = QIcon(":/zuvra/ZU-app.ico");
  return icon;
}

LogoLinkLabel::~LogoLinkLabel() = default;

void LogoLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QLabel::mouseReleaseEvent(event);
    return;
  }
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerHomePage)));
  event->accept();
}

ConverterWindow::ConverterWindow(QWidget* parent)
    : QWidget(parent),
      settings_(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication),
      last_dir_(QDir::homePath()) {
  setObjectName("prnConverterContent");
  setWindowTitle(QString("ZUVra PRN Converter - ") + QString::fromLatin1(kMakerDomain).toUpper());
  setWindowIcon(zuvra_app_icon());
  build_ui();
  load_settings();
}

ConverterWindow::~ConverterWindow() = default;

void ConverterWindow::build_ui() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(14, 14, 14, 14);
  root->setSpacing(10);
  build_header_row(root);

  summary_label_ = new QLabel("No file loaded", this);
  summary_label_->setObjectName("prnConverterSummary");
  summary_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  root->addWidget(summary_label_);

  channel_table_ = new QTableWidget(0, 10, this);
  channel_table_->setObjectName("prnConverterChannels");
  channel_table_->setHorizontalHeaderLabels(
      {"Export", "Slot", "Channel", "S", "M", "L", "Ink (mL)", "Ink ($)", "Nonzero", "Coverage"});
  channel_table_->verticalHeader()->setVisible(false);
  channel_table_->setAlternatingRowColors(true);
  channel_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  channel_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* header = channel_table_->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  for (int column = 3; column < 10; ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  root->addWidget(channel_table_, 1);

  build_bottom_row(root);
  connect_controls();
}

void ConverterWindow::build_header_row(QVBoxLayout* root) {
  auto* row = new QHBoxLayout();
  row->setSpacing(18);
  row->setAlignment(Qt::AlignTop);

  auto* logo = new LogoLinkLabel(this);
  logo->setCursor(Qt::PointingHandCursor);
  logo->setToolTip(QString("Open ") + QString::fromLatin1(kMakerDomain));
  logo->setAccessibleName("ZUVRA website");
  const QPixmap picture(":/zuvra/ZUVRA-LOGO.png");
  if (!picture.isNull()) logo->setPixmap(picture.scaledToHeight(56, Qt::SmoothTransformation));
  logo->setFixedSize(70, 56);
  logo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(logo);

  auto* grid = new QGridLayout();
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(10);
  input_edit_ = new QLineEdit(this);
  input_edit_->setObjectName("prnConverterInput");
  input_edit_->setPlaceholderText("Input .prn / .prt");
  input_browse_ = new QPushButton("Browse...", this);
  input_browse_->setObjectName("prnConverterInputBrowse");
  analyze_button_ = new QPushButton("Analyze", this);
  analyze_button_->setObjectName("prnConverterAnalyze");
  analyze_button_->setEnabled(false);
  output_edit_ = new QLineEdit(this);
  output_edit_->setObjectName("prnConverterOutput");
  output_edit_->setPlaceholderText("Output BigTIFF .tif");
  output_browse_ = new QPushButton("Browse...", this);
  output_browse_->setObjectName("prnConverterOutputBrowse");
  tavik_button_ = new QPushButton("Tavik...", this);
  tavik_button_->setObjectName("prnConverterTavikSettings");
  grid->addWidget(new QLabel("Input:", this), 0, 0);
  grid->addWidget(input_edit_, 0, 1);
  grid->addWidget(input_browse_, 0, 2);
  grid->addWidget(analyze_button_, 0, 3);
  grid->addWidget(new QLabel("Output:", this), 1, 0);
  grid->addWidget(output_edit_, 1, 1);
  grid->addWidget(output_browse_, 1, 2);
  grid->addWidget(tavik_button_, 1, 3);
  row->addLayout(grid, 1);
  root->addLayout(row);
}

void ConverterWindow::build_bottom_row(QVBoxLayout* root) {
  auto* row = new QHBoxLayout();
  details_view_ = new QPlainTextEdit(this);
  details_view_->setObjectName("prnConverterDetails");
  details_view_->setReadOnly(true);
  details_view_->setMinimumHeight(120);
  row->addWidget(details_view_, 1);

  auto* column = new QVBoxLayout();
  column->setAlignment(Qt::AlignTop);
  write_stats_check_ = new QCheckBox("Write stats JSON", this);
  write_stats_check_->setObjectName("prnConverterWriteStats");
  write_stats_check_->setChecked(true);
  write_stats_check_->setEnabled(false);
  write_stats_check_->setToolTip("Click Analyze before writing dot statistics.");
  column->addWidget(write_stats_check_);
  restore_proportions_check_ = new QCheckBox("Restore proportions", this);
  restore_proportions_check_->setObjectName("prnConverterRestoreProportions");
  column->addWidget(restore_proportions_check_);

  auto* resize_row = new QHBoxLayout();
  resize_check_ = new QCheckBox("Scale down to width:", this);
  resize_check_->setObjectName("prnConverterResize");
  resize_check_->setToolTip(kResizeTooltip);
  resize_width_spin_ = new QSpinBox(this);
  resize_width_spin_->setObjectName("prnConverterResizeWidth");
  resize_width_spin_->setRange(1, kSpinMaximum);
  resize_width_spin_->setValue(100);
  resize_width_spin_->setSuffix(" px");
  resize_width_spin_->setKeyboardTracking(false);
  resize_width_spin_->setEnabled(false);
  resize_width_spin_->setToolTip(kResizeTooltip);
  resize_row->addWidget(resize_check_);
  resize_row->addWidget(resize_width_spin_);
  column->addLayout(resize_row);

  settings_button_ = new QPushButton("Settings...", this);
  settings_button_->setObjectName("prnConverterInkSettings");
  column->addWidget(settings_button_);
  convert_button_ = new QPushButton("Convert to BigTIFF", this);
  convert_button_->setObjectName("prnConverterConvert");
  convert_button_->setEnabled(false);
  convert_button_->setProperty("primaryAction", true);
  column->addWidget(convert_button_);
  column->addStretch();
  row->addLayout(column);
  root->addLayout(row);
}

void ConverterWindow::connect_controls() {
  connect(input_browse_, &QPushButton::clicked, this, [this] { choose_input_file(); });
  connect(output_browse_, &QPushButton::clicked, this, [this] { choose_output_file(); });
  connect(analyze_button_, &QPushButton::clicked, this, [this] { analyze_dots(); });
  connect(tavik_button_, &QPushButton::clicked, this, [this] { edit_tavik_settings(); });
  connect(settings_button_, &QPushButton::clicked, this, [this] { edit_ink_settings(); });
  connect(convert_button_, &QPushButton::clicked, this, [this] { convert_file(); });
  connect(input_edit_, &QLineEdit::returnPressed, this, [this] { inspect_input_header(); });
  connect(resize_check_, &QCheckBox::toggled, this, [this](bool on) { resize_width_spin_->setEnabled(on); });
  connect(restore_proportions_check_, &QCheckBox::toggled, this, [this](bool) {
    // A board file's limit does not depend on the option.
    if (analysis_.tavik_prn) update_resize_width_limit();
  });
  connect(resize_width_spin_, &QSpinBox::valueChanged, this, [this](int value) { resize_width_pixels_ = value; });
}

void ConverterWindow::load_settings() {
  last_dir_ = settings_.value("lastDir", QDir::homePath()).toString();
  restore_proportions_check_->setChecked(settings_.value("restoreProportions", false).toBool());
  resize_check_->setChecked(settings_.value("resize/enabled", false).toBool());
  const int width = settings_.value("resize/widthPixels", 100).toInt();
  resize_width_pixels_ = width < 2 ? 1 : width;
  resize_width_spin_->setValue(resize_width_pixels_);
  ink_.small_drop_ml = usable_ink_value(settings_.value("ink/smallDropMl", 0.0).toDouble());
  ink_.medium_drop_ml = usable_ink_value(settings_.value("ink/mediumDropMl", 0.0).toDouble());
  ink_.large_drop_ml = usable_ink_value(settings_.value("ink/largeDropMl", 0.0).toDouble());
  ink_.price_per_liter_usd = usable_ink_value(settings_.value("ink/pricePerLiterUsd", 0.0).toDouble());
  resize(settings_.value("windowSize", QSize(1080, 720)).toSize());
}

void ConverterWindow::save_settings() {
  settings_.setValue("lastDir", last_dir_);
  settings_.setValue("restoreProportions", restore_proportions_check_->isChecked());
  settings_.setValue("resize/enabled", resize_check_->isChecked());
  settings_.setValue("resize/widthPixels", resize_width_pixels_);
  settings_.setValue("ink/smallDropMl", ink_.small_drop_ml);
  settings_.setValue("ink/mediumDropMl", ink_.medium_drop_ml);
  settings_.setValue("ink/largeDropMl", ink_.large_drop_ml);
  settings_.setValue("ink/pricePerLiterUsd", ink_.price_per_liter_usd);
  settings_.setValue("windowSize", QSize(width(), height()));
  settings_.sync();
}

void ConverterWindow::closeEvent(QCloseEvent* event) {
  if (converting_) {
    event->ignore();
    return;
  }
  save_settings();
  QWidget::closeEvent(event);
}

void ConverterWindow::choose_input_file() {
  const QString path = QFileDialog::getOpenFileName(this, "Open printer file", last_dir_,
                                                    "Printer files (*.prn *.prt *.bin);;All files (*.*)");
  if (path.isEmpty()) return;
  last_dir_ = QFileInfo(path).absolutePath();
  input_edit_->setText(path);
  output_edit_->setText(default_output_path(path));
  inspect_input_header();
}

void ConverterWindow::choose_output_file() {
  QString start = output_edit_->text().trimmed();
  const QString input = input_edit_->text().trimmed();
  if (start.isEmpty()) start = input.isEmpty() ? last_dir_ : default_output_path(input);
  const QString path = QFileDialog::getSaveFileName(this, "Save BigTIFF", start, "BigTIFF (*.tif *.tiff);;All files (*.*)");
  if (path.isEmpty()) return;
  last_dir_ = QFileInfo(path).absolutePath();
  output_edit_->setText(path);
}

QString ConverterWindow::default_output_path(const QString& input) const {
  const QFileInfo info(input);
  return QDir(info.path()).filePath(info.completeBaseName() + "_channels.tif");
}

void ConverterWindow::open_start_path(const QString& path) {
  input_edit_->setText(path);
  if (output_edit_->text().trimmed().isEmpty()) output_edit_->setText(default_output_path(path));
  inspect_input_header();
}

void ConverterWindow::reset_tavik_options_for_changed_input() {
  const QString input = input_edit_->text().trimmed();
  if (input == options_input_path_) return;
  tavik_options_ = TavikPrnDecodeOptions{};
  options_input_path_ = input;
  header_loaded_ = false;
}

void ConverterWindow::inspect_input_header() { load_input(false); }

void ConverterWindow::analyze_dots() { load_input(true); }

void ConverterWindow::load_input(bool dots) {
  if (converting_) return;
  const QString input = input_edit_->text().trimmed();
  if (input.isEmpty()) return;
  reset_tavik_options_for_changed_input();
  if (output_edit_->text().trimmed().isEmpty()) output_edit_->setText(default_output_path(input));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  analysis_ = dots ? analyze_print_file_dots(to_utf8_string(input), tavik_options_)
                   : inspect_print_file_header_for_conversion(to_utf8_string(input), tavik_options_);
  QApplication::restoreOverrideCursor();
  options_input_path_ = input;
  header_loaded_ = analysis_.error.empty();
  apply_control_states();
  if (header_loaded_) {
    update_resize_width_limit();
    fill_table();
    fill_summary();
  } else {
    show_load_error(dots ? "Analyze failed" : "Open failed");
  }
}

void ConverterWindow::show_load_error(const QString& title) {
  const QString error = QString::fromUtf8(analysis_.error.c_str());
  summary_label_->setText("Error: " + error);
  channel_table_->setRowCount(0);
  details_view_->clear();
  show_message(this, title, error, MessageKind::Warning);
}

void ConverterWindow::update_resize_width_limit() {
  if (!header_loaded_) return;
  const std::uint32_t w = print_file_max_output_width(analysis_, restore_proportions_check_->isChecked());
  const int maximum = w >= (1u << 31) ? kSpinMaximum : (w <= 1 ? 1 : static_cast<int>(w));
  // Blocked signals keep the remembered width: a narrow file clamps what
  // the box shows, not what the user chose.
  const QSignalBlocker blocker(resize_width_spin_);
  resize_width_spin_->setMaximum(maximum);
  resize_width_spin_->setValue(std::min(maximum, resize_width_pixels_));
}

void ConverterWindow::apply_control_states() {
  for (QWidget* always : std::initializer_list<QWidget*>{input_edit_, output_edit_, input_browse_, output_browse_,
                                                          tavik_button_, settings_button_, restore_proportions_check_,
                                                          resize_check_, channel_table_}) {
    always->setEnabled(true);
  }
  resize_width_spin_->setEnabled(resize_check_->isChecked());
  analyze_button_->setEnabled(header_loaded_);
  convert_button_->setEnabled(header_loaded_);
  write_stats_check_->setEnabled(header_loaded_ && analysis_.dots_analyzed);
}

void ConverterWindow::set_controls_enabled_for_conversion(bool enabled) {
  if (enabled) {
    apply_control_states();
    return;
  }
  for (QWidget* control : std::initializer_list<QWidget*>{
           input_edit_, output_edit_, input_browse_, output_browse_, analyze_button_, tavik_button_, settings_button_,
           convert_button_, write_stats_check_, restore_proportions_check_, resize_check_, resize_width_spin_,
           channel_table_}) {
    control->setEnabled(false);
  }
}

void ConverterWindow::edit_tavik_settings() {
  if (converting_) return;
  reset_tavik_options_for_changed_input();
  QDialog dialog(this);
  dialog.setObjectName("prnConverterTavikDialog");
  dialog.setWindowTitle("Tavik PRN image geometry");
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout();
  auto* model = new QComboBox(&dialog);
  model->setObjectName("tavikPrnModel");
  model->addItems({"Automatic", "TK-R600 / R607", "TK-R900 / R907"});
  model->setCurrentIndex(static_cast<int>(std::min<std::uint32_t>(tavik_options_.model, 2)));
  const auto dimension = [&dialog](const char* name, std::uint32_t value) {
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(name);
    spin->setRange(0, 536870911);
    spin->setSpecialValueText("Not specified");
    spin->setSuffix(" px");
    spin->setKeyboardTracking(false);
    spin->setValue(static_cast<int>(std::min<std::uint32_t>(value, 536870911)));
    return spin;
  };
  QSpinBox* width = dimension("tavikPrnImageWidth", tavik_options_.image_width);
  QSpinBox* height = dimension("tavikPrnImageHeight", tavik_options_.image_height);
  auto* factory = new QCheckBox("Factory RC51 v2.4 nozzle alignment; no custom nozzle offsets", &dialog);
  factory->setObjectName("tavikPrnFactoryCalibration");
  factory->setChecked(tavik_options_.factory_calibration == 1);
  form->addRow("Printer model:", model);
  form->addRow("Image width at print DPI:", width);
  form->addRow("Image height at print DPI:", height);
  form->addRow(factory);
  layout->addLayout(form);
  auto* note = new QLabel(
      "R600 needs the original image dimensions from the job that generated the PRN, at its print resolution (300, "
      "600 or 1200 x 600 dpi), and known nozzle alignment. The physical page size in the PRN does not determine this "
      "image canvas. Custom nozzle alignment is not supported. Values apply only to this input file.",
      &dialog);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);

  const auto sync_enabled = [=] {
    const bool r600 = model->currentIndex() == 1;
    width->setEnabled(r600);
    height->setEnabled(r600);
    factory->setEnabled(r600);
  };
  sync_enabled();
  connect(model, &QComboBox::currentIndexChanged, &dialog, sync_enabled);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (model->currentIndex() == 1 && (width->value() == 0 || height->value() == 0 || !factory->isChecked())) {
      show_message(&dialog, "R600 geometry required",
                   "Enter the independently known image dimensions at print DPI and confirm the supported factory "
                   "nozzle alignment.",
                   MessageKind::Warning);
      return;
    }
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted) return;
  tavik_options_ = TavikPrnDecodeOptions{};
  tavik_options_.model = static_cast<std::uint32_t>(model->currentIndex());
  if (tavik_options_.model == 1) {
    tavik_options_.image_width = static_cast<std::uint32_t>(width->value());
    tavik_options_.image_height = static_cast<std::uint32_t>(height->value());
    tavik_options_.factory_calibration = 1;
  }
  inspect_input_header();
}

void ConverterWindow::edit_ink_settings() {
  if (converting_) return;
  if (!run_ink_settings_dialog(this, ink_)) return;
  save_settings();
  if (header_loaded_) {
    fill_table();
    fill_summary();
  }
}

void ConverterWindow::convert_file() {
  if (converting_) return;
  const QString input = input_edit_->text().trimmed();
  const QString output = output_edit_->text().trimmed();
  if (input.isEmpty() || output.isEmpty()) return;
  if (!header_loaded_ || input != options_input_path_) {
    inspect_input_header();
    if (!header_loaded_ || input != options_input_path_) return;
  }

  PrintFileBigTiffOptions options;
  options.input_path = to_utf8_string(input);
  options.output_path = to_utf8_string(output);
  options.decode_options = tavik_options_;
  for (int row = 0; row < channel_table_->rowCount(); ++row) {
    const QTableWidgetItem* export_item = channel_table_->item(row, 0);
    const QTableWidgetItem* slot_item = channel_table_->item(row, 1);
    if (export_item == nullptr || slot_item == nullptr) continue;
    const auto* combo = qobject_cast<QComboBox*>(channel_table_->cellWidget(row, 2));
    options.channels.push_back({slot_item->data(Qt::UserRole).toUInt(),
                                combo != nullptr ? to_utf8_string(combo->currentText().trimmed()) : std::string(),
                                export_item->checkState() == Qt::Checked});
  }
  options.write_stats_json = analysis_.dots_analyzed && write_stats_check_->isChecked();
  options.restore_pixel_aspect = restore_proportions_check_->isChecked();
  options.analyze_dots = analysis_.dots_analyzed;
  options.resize_width = resize_check_->isChecked() ? static_cast<std::uint32_t>(resize_width_spin_->value()) : 0;
  options.ink_usage = ink_;

  // Shown at once and application-modal, with the window's own controls
  // off: the progress callback processes events from the first row on, and
  // nothing it lets through may start another conversion or analysis.
  QProgressDialog progress("Converting printer file", "Cancel", 0, 0, this);
  progress.setObjectName("prnConverterProgress");
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(0);
  progress.show();
  options.progress = [&progress](std::uint32_t done, std::uint32_t total) {
    progress.setMaximum(total < 2 ? 1 : static_cast<int>(std::min<std::uint32_t>(total, kSpinMaximum)));
    progress.setValue(static_cast<int>(std::min<std::uint32_t>(done, kSpinMaximum)));
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  };
  converting_ = true;
  set_controls_enabled_for_conversion(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const PrintFileBigTiffResult result = convert_print_file_to_bigtiff(options);
  QApplication::restoreOverrideCursor();
  progress.setValue(progress.maximum());
  progress.hide();
  converting_ = false;
  set_controls_enabled_for_conversion(true);

  if (!result.error.empty()) {
    show_message(this, "Conversion failed", QString::fromUtf8(result.error.c_str()), MessageKind::Error);
    return;
  }
  QString text = QString("BigTIFF written:\n%1\n\nExported channels: %2").arg(output).arg(result.channels_written);
  if (!result.stats_path.empty()) text += "\nStats JSON:\n" + QString::fromUtf8(result.stats_path.c_str());
  show_message(this, "Conversion complete", text, MessageKind::Info);
}

}  // namespace prn_converter

void show_prn_converter_dialog(QWidget* parent) {
  prn_converter::ConverterDialog dialog(parent);
  dialog.setObjectName("prnConverterDialog");
  auto* window = new prn_converter::ConverterWindow(&dialog);
  dialog.window = window;
  dialog.setWindowTitle(window->windowTitle());
  dialog.setWindowIcon(window->windowIcon());
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(window);
  dialog.resize(window->size());
  // The window's close event saves the preferences.
  QObject::connect(&dialog, &QDialog::finished, window, &QWidget::close);
  dialog.exec();
}

int run_prn_converter_application(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName(prn_converter::kApplication);
  application.setOrganizationName(prn_converter::kOrganization);
  application.setWindowIcon(prn_converter::zuvra_app_icon());
  prn_converter::apply_converter_application_style(application);
  prn_converter::ConverterWindow window;
  window.show();
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1 && !arguments.at(1).isEmpty()) window.open_start_path(arguments.at(1));
  return QApplication::exec();
}

}  // namespace dtf::qtui
