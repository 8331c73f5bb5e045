// The PRN converter window on Qt's offscreen platform: a board file written
// by the HosonWriter and Tavik PRNs from the test encoder are inspected,
// analysed and converted through the window's own controls, and what the
// window shows is checked against the analysis and the files it wrote.

#include <tiffio.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "printfile/analysis/print_file_conversion_analysis.h"
#include "printfile/bigtiff/print_file_stats_json.h"
#include "rip/board_file/hoson_writer.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/support/test_support.h"
#include "testing/ui/grab_to_test_output.h"
#include "ui/dialogs/prn_converter/converter_window_internal.h"
#include "ui/dialogs/prn_converter/prn_converter.h"

namespace dtf::qtui::prn_converter {
namespace {

namespace fs = std::filesystem;

// Answers the modal windows the converter opens: message boxes are
// recorded and closed; named dialogs get a scripted action once.
class ModalDriver {
 public:
  struct Message {
    QString title;
    QString text;
    QMessageBox::Icon icon;
  };

  ModalDriver() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }

  // `act` runs once when the dialog named `name` is the active modal window.
  void on_dialog(const QString& name, std::function<void(QDialog*)> act) { dialogs_[name] = std::move(act); }

  std::vector<Message> messages;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      messages.push_back({box->windowTitle(), box->text(), box->icon()});
      box->done(QMessageBox::Ok);
      return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      const auto found = dialogs_.find(dialog->objectName());
      if (found == dialogs_.end()) return;
      std::function<void(QDialog*)> act = std::move(found->second);
      dialogs_.erase(found);
      act(dialog);
    }
  }

  QTimer timer_;
  std::map<QString, std::function<void(QDialog*)>> dialogs_;
};

// Clicks a dialog button from the dialog's own event loop, so that a
// message box it opens is answered by the driver too.
void click_later(QDialog* dialog, QDialogButtonBox::StandardButton which) {
  QPushButton* button = dialog->findChild<QDialogButtonBox*>()->button(which);
  QTimer::singleShot(0, button, [button] { button->click(); });
}

template <typename T>
T* child(QWidget& window, const char* name) {
  T* found = window.findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

class PrnConverterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((dir_ / "config").string()));
    QSettings(kOrganization, kApplication).clear();
  }

  // A sheet of random drop levels written by the board print-file writer
  // (Hoson, Q3900 head); white is left empty.
  std::string writer_file(std::uint32_t width = 1203, std::uint32_t height = 37) {
    std::mt19937 random(3);
    std::vector<DropMap> maps;
    for (int ink = 0; ink < 5; ++ink) {
      DropMap map{width, height, {}};
      map.allocate();
      if (ink != 4) {
        for (auto& v : map.data) v = static_cast<std::uint8_t>(random() % 4);
      }
      maps.push_back(std::move(map));
    }
    HosonWriter writer;
    writer.set_device(DeviceSpec{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::Board});
    const std::string path = (dir_ / "sheet.prt").string();
    writer.write_dropmaps(maps, path);
    return path;
  }

  void open(ConverterWindow& window, const std::string& path) {
    QLineEdit* input = child<QLineEdit>(window, "prnConverterInput");
    input->setText(QString::fromStdString(path));
    QTest::keyClick(input, Qt::Key_Return);
  }

  testing::TempDir dir_;
};

TEST_F(PrnConverterWindow, HeaderThenAnalysisOfAWriterFileShowTheAnalysis) {
  ModalDriver driver;
  const std::string path = writer_file();
  ConverterWindow window;
  window.show();
  EXPECT_EQ(child<QLabel>(window, "prnConverterSummary")->text(), "No file loaded");
  EXPECT_FALSE(child<QPushButton>(window, "prnConverterAnalyze")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(window, "prnConverterConvert")->isEnabled());
  QCheckBox* write_stats = child<QCheckBox>(window, "prnConverterWriteStats");
  EXPECT_TRUE(write_stats->isChecked());
  EXPECT_FALSE(write_stats->isEnabled());
  EXPECT_EQ(window.windowTitle(), "ZUVra PRN Converter - ZUVRA.COM");

  open(window, path);
  ASSERT_TRUE(driver.messages.empty()) << driver.messages.front().text.toStdString();
  const PrintFileConversionAnalysis header = inspect_print_file_header_for_conversion(path, {});
  EXPECT_EQ(child<QLineEdit>(window, "prnConverterOutput")->text().toStdString(),
            (dir_ / "sheet_channels.tif").string());
  QTableWidget* table = child<QTableWidget>(window, "prnConverterChannels");
  ASSERT_EQ(table->rowCount(), static_cast<int>(header.slots.size()));
  for (int row = 0; row < table->rowCount(); ++row) {
    EXPECT_EQ(table->item(row, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(row, 1)->text(), QString::number(row + 1));
    EXPECT_EQ(table->item(row, 1)->data(Qt::UserRole).toUInt(), static_cast<uint>(row));
    EXPECT_EQ(qobject_cast<QComboBox*>(table->cellWidget(row, 2))->currentText().toStdString(),
              header.slots[row].name);
    for (int column = 3; column < 10; ++column) EXPECT_EQ(table->item(row, column)->text(), "-");
  }
  EXPECT_EQ(child<QLabel>(window, "prnConverterSummary")->text(),
            QString("Hoson PRT/PRN | 1203 x 37 px | %1 x %2 dpi | slots %3 | header only | stride %4")
                .arg(header.x_dpi)
                .arg(header.y_dpi)
                .arg(header.channels)
                .arg(header.stride));
  const QString details = child<QPlainTextEdit>(window, "prnConverterDetails")->toPlainText();
  EXPECT_TRUE(details.endsWith("All header slots are selected by default; adjust Export if needed.")) << details.toStdString();
  EXPECT_TRUE(details.contains("Body: " + QLocale().toString(static_cast<qulonglong>(header.actual_body_size)) +
                               " bytes, matches header"));
  EXPECT_TRUE(child<QPushButton>(window, "prnConverterAnalyze")->isEnabled());
  EXPECT_FALSE(write_stats->isEnabled());

  QTest::mouseClick(child<QPushButton>(window, "prnConverterAnalyze"), Qt::LeftButton);
  ASSERT_TRUE(driver.messages.empty());
  const PrintFileConversionAnalysis dots = analyze_print_file_dots(path, {});
  ASSERT_TRUE(dots.dots_analyzed);
  int active = 0;
  for (int row = 0; row < table->rowCount(); ++row) {
    const PrintFileDotStats& s = dots.slots[row];
    active += s.export_by_default ? 1 : 0;
    EXPECT_EQ(table->item(row, 0)->checkState(), s.export_by_default ? Qt::Checked : Qt::Unchecked) << s.name;
    EXPECT_EQ(table->item(row, 3)->text(), QLocale().toString(static_cast<qulonglong>(s.s_dots))) << s.name;
    EXPECT_EQ(table->item(row, 4)->text(), QLocale().toString(static_cast<qulonglong>(s.m_dots))) << s.name;
    EXPECT_EQ(table->item(row, 5)->text(), QLocale().toString(static_cast<qulonglong>(s.l_dots))) << s.name;
    EXPECT_EQ(table->item(row, 6)->text(), "0.0000");  // no drop volumes set yet
    EXPECT_EQ(table->item(row, 7)->text(), "$0.00");
    EXPECT_EQ(table->item(row, 9)->text(), QString::number(s.equivalent_coverage * 100, 'f', 2) + " %");
  }
  EXPECT_GT(dots.slots[1].s_dots, 1000u);  // so the counts show their grouping
  EXPECT_TRUE(table->item(1, 3)->text().contains(','));
  EXPECT_TRUE(child<QLabel>(window, "prnConverterSummary")->text().contains(QString("| active %1 |").arg(active)));
  EXPECT_TRUE(write_stats->isEnabled());
  testing::grab_to_test_output(window, "prn converter/analysed board file");
}

TEST_F(PrnConverterWindow, ConversionWritesWhatTheWindowShows) {
  ModalDriver driver;
  const std::string path = writer_file();
  ConverterWindow window;
  window.show();
  open(window, path);
  QTest::mouseClick(child<QPushButton>(window, "prnConverterAnalyze"), Qt::LeftButton);

  // Drop volumes and a price through the ink settings dialog.
  driver.on_dialog("prnConverterInkDialog", [](QDialog* dialog) {
    dialog->findChild<QDoubleSpinBox*>("inkSmallDrop")->setValue(3e-9);
    dialog->findChild<QDoubleSpinBox*>("inkMediumDrop")->setValue(6e-9);
    dialog->findChild<QDoubleSpinBox*>("inkLargeDrop")->setValue(9e-9);
    dialog->findChild<QDoubleSpinBox*>("inkPrice")->setValue(120.0);
    click_later(dialog, QDialogButtonBox::Ok);
  });
  QTest::mouseClick(child<QPushButton>(window, "prnConverterInkSettings"), Qt::LeftButton);
  EXPECT_EQ(window.ink().medium_drop_ml, 6e-9);
  QTableWidget* table = child<QTableWidget>(window, "prnConverterChannels");
  const PrintFileConversionAnalysis& analysis = window.analysis();
  for (int row = 0; row < table->rowCount(); ++row) {
    const double ml = print_file_slot_ink_ml(analysis.slots[row], window.ink());
    EXPECT_EQ(table->item(row, 6)->text(), format_volume(ml));
    EXPECT_EQ(table->item(row, 7)->text(), format_money_value(print_file_ink_cost_usd(ml, window.ink())));
  }

  // Rename the cyan row's ink and convert.
  qobject_cast<QComboBox*>(table->cellWidget(1, 2))->setCurrentText("  Cyan ");
  QTest::mouseClick(child<QPushButton>(window, "prnConverterConvert"), Qt::LeftButton);
  ASSERT_EQ(driver.messages.size(), 1u);
  const std::string output = (dir_ / "sheet_channels.tif").string();
  const std::string stats = (dir_ / "sheet_channels.stats.json").string();
  int exported = 0;
  for (const PrintFileDotStats& s : analysis.slots) exported += s.export_by_default ? 1 : 0;
  EXPECT_EQ(driver.messages[0].title, "Conversion complete");
  EXPECT_EQ(driver.messages[0].icon, QMessageBox::Information);
  EXPECT_EQ(driver.messages[0].text.toStdString(), "BigTIFF written:\n" + output + "\n\nExported channels: " +
                                                       std::to_string(exported) + "\nStats JSON:\n" + stats);

  TIFF* tif = TIFFOpen(output.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint16_t samples = 0;
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  EXPECT_EQ(samples, exported);
  TIFFClose(tif);

  // The sidecar's numbers are the window's numbers.
  const nlohmann::json doc = nlohmann::json::parse(testing::read_file(stats));
  ASSERT_EQ(doc["slots"].size(), static_cast<std::size_t>(table->rowCount()));
  double total = 0.0;
  for (int row = 0; row < table->rowCount(); ++row) {
    const nlohmann::json& slot = doc["slots"][row];
    EXPECT_EQ(table->item(row, 3)->text(), format_count(slot["s_dots"].get<std::uint64_t>()));
    EXPECT_EQ(table->item(row, 6)->text(), format_volume(slot["ink_ml"].get<double>()));
    EXPECT_EQ(table->item(row, 7)->text(), format_money_value(slot["ink_cost_usd"].get<double>()));
    total += slot["ink_ml"].get<double>();
  }
  EXPECT_EQ(doc["slots"][1]["export_name"], "Cyan");
  EXPECT_TRUE(child<QPlainTextEdit>(window, "prnConverterDetails")
                  ->toPlainText()
                  .contains("Total ink: " + format_volume(total) + " mL"));
  // The conversion leaves the window as it was.
  EXPECT_TRUE(window.analysis().dots_analyzed);
  EXPECT_TRUE(child<QPushButton>(window, "prnConverterConvert")->isEnabled());
  EXPECT_TRUE(child<QCheckBox>(window, "prnConverterWriteStats")->isEnabled());
}

TEST_F(PrnConverterWindow, NothingElseRunsWhileAConversionProcessesEvents) {
  ModalDriver driver;
  const std::string path = writer_file(64, 400);
  ConverterWindow window;
  window.show();
  open(window, path);
  bool progress_visible = false;
  bool convert_enabled = true;
  bool analyze_enabled = true;
  bool input_enabled = true;
  bool still_open = false;
  QTimer::singleShot(0, &window, [&] {
    // Runs inside the first progress callback, while the conversion is
    // under way on this thread.
    auto* progress = window.findChild<QProgressDialog*>("prnConverterProgress");
    progress_visible = progress != nullptr && progress->isVisible();
    QPushButton* convert = window.findChild<QPushButton*>("prnConverterConvert");
    QPushButton* analyze = window.findChild<QPushButton*>("prnConverterAnalyze");
    convert_enabled = convert->isEnabled();
    analyze_enabled = analyze->isEnabled();
    input_enabled = window.findChild<QLineEdit*>("prnConverterInput")->isEnabled();
    QTest::mouseClick(convert, Qt::LeftButton);
    QTest::mouseClick(analyze, Qt::LeftButton);
    window.convert_file();
    window.analyze_dots();
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    still_open = window.isVisible();
  });
  QTest::mouseClick(child<QPushButton>(window, "prnConverterConvert"), Qt::LeftButton);
  EXPECT_TRUE(progress_visible);
  EXPECT_FALSE(convert_enabled);
  EXPECT_FALSE(analyze_enabled);
  EXPECT_FALSE(input_enabled);
  EXPECT_TRUE(still_open);
  ASSERT_EQ(driver.messages.size(), 1u);  // one conversion, nothing nested
  EXPECT_EQ(driver.messages[0].title, "Conversion complete");
  EXPECT_FALSE(window.analysis().dots_analyzed);  // no analysis ran inside
  EXPECT_TRUE(child<QPushButton>(window, "prnConverterConvert")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>(window, "prnConverterInput")->isEnabled());
}

TEST_F(PrnConverterWindow, CancelLeavesNoOutput) {
  ModalDriver driver;
  const std::string path = writer_file(64, 400);
  ConverterWindow window;
  window.show();
  open(window, path);
  QTimer::singleShot(0, &window, [&] { window.findChild<QProgressDialog*>("prnConverterProgress")->cancel(); });
  QTest::mouseClick(child<QPushButton>(window, "prnConverterConvert"), Qt::LeftButton);
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(driver.messages[0].title, "Conversion failed");
  EXPECT_EQ(driver.messages[0].text, "conversion cancelled");
  EXPECT_EQ(driver.messages[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(fs::exists(dir_ / "sheet_channels.tif"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    if (e.path().filename() != "config") names.push_back(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"sheet.prt"}));
}

TEST_F(PrnConverterWindow, MissingInputShowsOpenFailed) {
  ModalDriver driver;
  ConverterWindow window;
  window.show();
  open(window, (dir_ / "missing.prt").string());
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(driver.messages[0].title, "Open failed");
  EXPECT_EQ(driver.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(driver.messages[0].text.startsWith("cannot stat file: "));
  EXPECT_EQ(child<QLabel>(window, "prnConverterSummary")->text(), "Error: " + driver.messages[0].text);
  EXPECT_FALSE(child<QPushButton>(window, "prnConverterAnalyze")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(window, "prnConverterConvert")->isEnabled());
  EXPECT_EQ(child<QTableWidget>(window, "prnConverterChannels")->rowCount(), 0);
  // Converting does nothing without a header.
  QTest::mouseClick(child<QPushButton>(window, "prnConverterConvert"), Qt::LeftButton);
  EXPECT_EQ(driver.messages.size(), 1u);
  EXPECT_FALSE(fs::exists(dir_ / "missing_channels.tif"));
}

TEST_F(PrnConverterWindow, TavikGeometryDialogAppliesToOneInputOnly) {
  ModalDriver driver;
  testing::TavikPlanes planes(24, 9);
  planes.at(0, 3, 4) = 3;
  const std::string path = (dir_ / "r600.prn").string();
  testing::write_file(path, testing::encode_tavik_prn(planes, testing::TavikEncodeOptions{.x_dpi = 600, .r600 = true}));
  ConverterWindow window;
  window.show();
  open(window, path);
  ASSERT_EQ(driver.messages.size(), 1u);  // automatic detection cannot read the R600 nozzle layout
  EXPECT_EQ(driver.messages[0].title, "Open failed");
  EXPECT_TRUE(driver.messages[0].text.startsWith("Tavik TVR at byte ")) << driver.messages[0].text.toStdString();

  // R600 without a width: refused, the dialog stays; then completed.
  driver.on_dialog("prnConverterTavikDialog", [&driver](QDialog* dialog) {
    dialog->findChild<QComboBox*>("tavikPrnModel")->setCurrentIndex(1);
    EXPECT_TRUE(dialog->findChild<QSpinBox*>("tavikPrnImageWidth")->isEnabled());
    dialog->findChild<QSpinBox*>("tavikPrnImageHeight")->setValue(9);
    dialog->findChild<QCheckBox*>("tavikPrnFactoryCalibration")->setChecked(true);
    click_later(dialog, QDialogButtonBox::Ok);
    QTimer::singleShot(200, dialog, [dialog, &driver] {
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_EQ(driver.messages.size(), 2u);
      EXPECT_EQ(driver.messages[1].title, "R600 geometry required");
      dialog->findChild<QSpinBox*>("tavikPrnImageWidth")->setValue(24);
      click_later(dialog, QDialogButtonBox::Ok);
    });
  });
  QTest::mouseClick(child<QPushButton>(window, "prnConverterTavikSettings"), Qt::LeftButton);
  ASSERT_EQ(driver.messages.size(), 2u);
  EXPECT_EQ(window.tavik_options().model, 1u);
  EXPECT_EQ(window.tavik_options().image_width, 24u);
  EXPECT_EQ(window.tavik_options().factory_calibration, 1u);
  ASSERT_TRUE(window.header_loaded()) << window.analysis().error;
  EXPECT_TRUE(child<QLabel>(window, "prnConverterSummary")->text().startsWith("Tavik R600 / R607 RC51 v2.4 | 24 x 9 px"));
  const QString details = child<QPlainTextEdit>(window, "prnConverterDetails")->toPlainText();
  EXPECT_FALSE(details.contains("Body:"));
  EXPECT_FALSE(details.contains("Row cycle:"));

  // "TK-R900 / R907" is stored with every other field 0.
  driver.on_dialog("prnConverterTavikDialog", [](QDialog* dialog) {
    dialog->findChild<QComboBox*>("tavikPrnModel")->setCurrentIndex(2);
    EXPECT_FALSE(dialog->findChild<QSpinBox*>("tavikPrnImageWidth")->isEnabled());
    click_later(dialog, QDialogButtonBox::Ok);
  });
  QTest::mouseClick(child<QPushButton>(window, "prnConverterTavikSettings"), Qt::LeftButton);
  EXPECT_EQ(window.tavik_options().model, 2u);
  EXPECT_EQ(window.tavik_options().image_width, 0u);

  // Another input discards the options.
  const std::string other = writer_file(8, 2);
  open(window, other);
  EXPECT_EQ(window.tavik_options().model, 0u);
  EXPECT_TRUE(window.header_loaded()) << window.analysis().error;
}

TEST_F(PrnConverterWindow, EditedInputIsReReadWithoutStatistics) {
  ModalDriver driver;
  const std::string path = writer_file(40, 6);
  const std::string copy = (dir_ / "copy.prt").string();
  fs::copy_file(path, copy);
  ConverterWindow window;
  window.show();
  open(window, path);
  QTest::mouseClick(child<QPushButton>(window, "prnConverterAnalyze"), Qt::LeftButton);
  ASSERT_TRUE(window.analysis().dots_analyzed);
  child<QLineEdit>(window, "prnConverterInput")->setText(QString::fromStdString(copy));
  QTest::mouseClick(child<QPushButton>(window, "prnConverterConvert"), Qt::LeftButton);
  ASSERT_EQ(driver.messages.size(), 1u);
  EXPECT_EQ(driver.messages[0].title, "Conversion complete");
  EXPECT_FALSE(driver.messages[0].text.contains("Stats JSON"));
  EXPECT_FALSE(window.analysis().dots_analyzed);
  EXPECT_FALSE(fs::exists(dir_ / "sheet_channels.stats.json"));
}

TEST_F(PrnConverterWindow, PreferencesAreReadSafelyAndKept) {
  {
    QSettings stored(kOrganization, kApplication);
    stored.setValue("resize/widthPixels", -5);
    stored.setValue("resize/enabled", true);
    stored.setValue("ink/smallDropMl", -1.0);
    stored.setValue("ink/mediumDropMl", std::numeric_limits<double>::infinity());
    stored.setValue("ink/largeDropMl", 2e-9);
    stored.setValue("ink/pricePerLiterUsd", std::nan(""));
  }
  {
    ConverterWindow window;
    window.show();
    EXPECT_EQ(window.size(), QSize(1080, 720));
    EXPECT_EQ(child<QSpinBox>(window, "prnConverterResizeWidth")->value(), 1);
    EXPECT_TRUE(child<QSpinBox>(window, "prnConverterResizeWidth")->isEnabled());
    EXPECT_EQ(window.ink().small_drop_ml, 0.0);
    EXPECT_EQ(window.ink().medium_drop_ml, 0.0);
    EXPECT_EQ(window.ink().large_drop_ml, 2e-9);
    EXPECT_EQ(window.ink().price_per_liter_usd, 0.0);
    child<QSpinBox>(window, "prnConverterResizeWidth")->setValue(5000);
    window.close();
  }
  EXPECT_EQ(QSettings(kOrganization, kApplication).value("resize/widthPixels").toInt(), 5000);

  // A file narrower than the remembered width shows its own maximum; the
  // remembered width survives.
  ModalDriver driver;
  testing::TavikPlanes planes(1001, 3);
  planes.at(1, 0, 0) = 2;
  const std::string prn = (dir_ / "page.prn").string();
  testing::write_file(prn, testing::encode_tavik_prn(planes));  // 1200 x 600 dpi
  {
    ConverterWindow window;
    window.show();
    open(window, prn);
    QSpinBox* width = child<QSpinBox>(window, "prnConverterResizeWidth");
    EXPECT_EQ(width->maximum(), 1001);
    EXPECT_EQ(width->value(), 1001);
    child<QCheckBox>(window, "prnConverterRestoreProportions")->click();
    EXPECT_EQ(width->maximum(), 501);  // 1001 x 600 / 1200 = 500.5, away from zero
    child<QCheckBox>(window, "prnConverterRestoreProportions")->click();
    EXPECT_EQ(width->maximum(), 1001);
    window.close();
  }
  EXPECT_EQ(QSettings(kOrganization, kApplication).value("resize/widthPixels").toInt(), 5000);
  EXPECT_TRUE(driver.messages.empty());
}

TEST_F(PrnConverterWindow, DialogStartLeavesTheHostAsItWas) {
  ModalDriver driver;
  const QString name = QCoreApplication::applicationName();
  const QString organisation = QCoreApplication::organizationName();
  QWidget host;
  bool saw_dialog = false;
  QString title;
  driver.on_dialog("prnConverterDialog", [&](QDialog* dialog) {
    saw_dialog = true;
    title = dialog->windowTitle();
    EXPECT_NE(dialog->findChild<ConverterWindow*>("prnConverterContent"), nullptr);
    EXPECT_EQ(dialog->size(), QSize(1080, 720));
    QTimer::singleShot(0, dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); });
  });
  show_prn_converter_dialog(&host);
  EXPECT_TRUE(saw_dialog);
  EXPECT_EQ(title, "ZUVra PRN Converter - ZUVRA.COM");
  EXPECT_EQ(QCoreApplication::applicationName(), name);
  EXPECT_EQ(QCoreApplication::organizationName(), organisation);
  for (QWidget* widget : QApplication::allWidgets()) {
    EXPECT_NE(widget->objectName(), "prnConverterContent");
    EXPECT_NE(widget->objectName(), "prnConverterDialog");
  }
  // The preferences were saved when the dialog closed, under the
  // converter's own names.
  EXPECT_EQ(QSettings(kOrganization, kApplication).value("windowSize").toSize(), QSize(1080, 720));
}

TEST_F(PrnConverterWindow, StartPathAndDefaultOutput) {
  ModalDriver driver;
  const std::string path = writer_file(8, 2);
  ConverterWindow window;
  window.show();
  EXPECT_EQ(window.default_output_path("/data/sheet.v2.prn"), "/data/sheet.v2_channels.tif");
  window.open_start_path(QString::fromStdString(path));
  EXPECT_TRUE(window.header_loaded());
  EXPECT_EQ(child<QLineEdit>(window, "prnConverterOutput")->text().toStdString(),
            (dir_ / "sheet_channels.tif").string());
  // Return keeps an output that is already there.
  child<QLineEdit>(window, "prnConverterOutput")->setText("/elsewhere/out.tif");
  open(window, path);
  EXPECT_EQ(child<QLineEdit>(window, "prnConverterOutput")->text(), "/elsewhere/out.tif");
  EXPECT_TRUE(driver.messages.empty());
}

}  // namespace
}  // namespace dtf::qtui::prn_converter

namespace dtf::qtui::prn_converter {
namespace {

TEST(PrnConverterFormats, SmallVolumesAndCostsKeepTheirDigits) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(format_volume(0.0000003), "0.000000300");
  EXPECT_EQ(format_volume(0.0), "0.0000");
  EXPECT_EQ(format_volume(12.5), "12.5000");
  EXPECT_EQ(format_money_value(0.004), "$0.004000");
  EXPECT_EQ(format_money_value(1234.5), "$1,234.50");
  EXPECT_EQ(format_percent(0.16666), "16.67 %");
  EXPECT_EQ(format_count(1234567), "1,234,567");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(format_money_value(0.0), "$0,00");
  EXPECT_EQ(format_count(1234567), "1.234.567");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

}  // namespace
}  // namespace dtf::qtui::prn_converter
