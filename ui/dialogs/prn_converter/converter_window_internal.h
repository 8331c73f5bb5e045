#pragma once

// The PRN converter window: opens one print file (a Hoson or BYHX board
// file, or a Tavik PRN), shows its header, counts its dots on request with
// an ink and cost estimate, and converts chosen channels into one BigTIFF
// with an optional statistics sidecar. A front end only: the reading is the
// conversion analysis and the export the BigTIFF conversion, both called on
// the GUI thread. Fixed English texts; it does not follow the UI language.

#include <QIcon>
#include <QLabel>
#include <QSettings>
#include <QString>
#include <QWidget>

#include "printfile/analysis/print_file_conversion_analysis.h"
#include "printfile/bigtiff/print_file_stats_json.h"

class QApplication;
class QCheckBox;
class QCloseEvent;
class QDoubleSpinBox;
class QLineEdit;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

namespace dtf::qtui::prn_converter {

inline constexpr const char* kOrganization = "ZUVRA";
inline constexpr const char* kApplication = "ZUVra PRN Converter";

class ConverterWindow : public QWidget {
 public:
  explicit ConverterWindow(QWidget* parent = nullptr);
  ~ConverterWindow() override;

  // Fills the input from a start argument: the derived output when the
  // output is empty, then the header.
  void open_start_path(const QString& path);
  void inspect_input_header();
  void analyze_dots();
  void convert_file();
  void edit_tavik_settings();
  void edit_ink_settings();

  QString default_output_path(const QString& input) const;
  const PrintFileConversionAnalysis& analysis() const { return analysis_; }
  const TavikPrnDecodeOptions& tavik_options() const { return tavik_options_; }
  const PrintFileInkUsageSettings& ink() const { return ink_; }
  bool header_loaded() const { return header_loaded_; }
  bool converting() const { return converting_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_ui();
  void build_header_row(QVBoxLayout* root);
  void build_bottom_row(QVBoxLayout* root);
  void connect_controls();
  void load_settings();
  void save_settings();
  void choose_input_file();
  void choose_output_file();
  void reset_tavik_options_for_changed_input();
  // The header inspection (dots false) or the full dot analysis.
  void load_input(bool dots);
  void show_load_error(const QString& title);
  void update_resize_width_limit();
  // Enabled states of the state table: no file, loaded, analysed, failed.
  void apply_control_states();
  // All input controls off while a conversion runs, so nothing the
  // progress callback lets through can start another operation.
  void set_controls_enabled_for_conversion(bool enabled);
  void fill_table();
  void fill_summary();

  QSettings settings_;
  QLineEdit* input_edit_ = nullptr;
  QLineEdit* output_edit_ = nullptr;
  QPushButton* input_browse_ = nullptr;
  QPushButton* output_browse_ = nullptr;
  QPushButton* analyze_button_ = nullptr;
  QPushButton* tavik_button_ = nullptr;
  QPushButton* settings_button_ = nullptr;
  QPushButton* convert_button_ = nullptr;
  QLabel* summary_label_ = nullptr;
  QTableWidget* channel_table_ = nullptr;
  QPlainTextEdit* details_view_ = nullptr;
  QCheckBox* write_stats_check_ = nullptr;
  QCheckBox* restore_proportions_check_ = nullptr;
  QCheckBox* resize_check_ = nullptr;
  QSpinBox* resize_width_spin_ = nullptr;
  QString last_dir_;
  QString options_input_path_;
  int resize_width_pixels_ = 100;
  PrintFileInkUsageSettings ink_;
  PrintFileConversionAnalysis analysis_;
  TavikPrnDecodeOptions tavik_options_;
  bool header_loaded_ = false;
  bool converting_ = false;
};

// A label that opens the maker's web site on a left click.
class LogoLinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  ~LogoLinkLabel() override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The maker's web domain as the title and the logo show it, and its home
// page.
inline constexpr const char* kMakerDomain = "zuvra.com";
inline constexpr const char* kMakerHomePage = "https://zuvra.com/";

QIcon zuvra_app_icon();
std::string to_utf8_string(const QString& text);

// Shared by the window, the table and the ink settings dialog.
QTableWidgetItem* readonly_item(const QString& text, Qt::Alignment alignment);
QString format_count(std::uint64_t value);
QString format_volume(double millilitres);
QString format_money_value(double value);
QString format_percent(double ratio);
QDoubleSpinBox* make_drop_size_spinbox(double initial_ml, QWidget* parent);

// The ink settings dialog behind "Settings...": true when accepted, with
// the usable values in `ink`.
bool run_ink_settings_dialog(QWidget* parent, PrintFileInkUsageSettings& ink);

// Style, palette and style sheet of the stand-alone converter program.
void apply_converter_application_style(QApplication& application);

}  // namespace dtf::qtui::prn_converter
