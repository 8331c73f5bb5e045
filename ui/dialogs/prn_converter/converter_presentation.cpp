// The converter window's channel table, summary, details text and the ink
// settings dialog: how an analysis and the ink estimate are shown.

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/dialogs/prn_converter/converter_window_internal.h"

namespace dtf::qtui::prn_converter {
namespace {

const QStringList kChannelNames = {"K",          "C",           "M",          "Y",
                                   "W",          "Red",         "Green",      "Blue",
                                   "Orange",     "Light Cyan",  "Light Magenta", "Fluorescent Red",
                                   "Fluorescent Green", "Varnish"};

class InkSettingsDialog : public QDialog {
 public:
  InkSettingsDialog(QWidget* parent, const PrintFileInkUsageSettings& ink) : QDialog(parent) {
    setWindowTitle("Settings");
    setWindowIcon(zuvra_app_icon());
    setModal(true);
    setObjectName("prnConverterInkDialog");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    small_ = make_drop_size_spinbox(usable_ink_value(ink.small_drop_ml), this);
    medium_ = make_drop_size_spinbox(usable_ink_value(ink.medium_drop_ml), this);
    large_ = make_drop_size_spinbox(usable_ink_value(ink.large_drop_ml), this);
    price_ = new QDoubleSpinBox(this);
    price_->setDecimals(4);
    price_->setRange(0.0, 1000000.0);
    price_->setSingleStep(1.0);
    price_->setPrefix("$");
    price_->setSuffix(" / L");
    price_->setKeyboardTracking(false);
    price_->setValue(usable_ink_value(ink.price_per_liter_usd));
    small_->setObjectName("inkSmallDrop");
    medium_->setObjectName("inkMediumDrop");
    large_->setObjectName("inkLargeDrop");
    price_->setObjectName("inkPrice");
    form->addRow("S drop:", small_);
    form->addRow("M drop:", medium_);
    form->addRow("L drop:", large_);
    form->addRow("Ink price:", price_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  ~InkSettingsDialog() override = default;

  PrintFileInkUsageSettings values() const {
    return {usable_ink_value(small_->value()), usable_ink_value(medium_->value()), usable_ink_value(large_->value()),
            usable_ink_value(price_->value())};
  }

 private:
  QDoubleSpinBox* small_ = nullptr;
  QDoubleSpinBox* medium_ = nullptr;
  QDoubleSpinBox* large_ = nullptr;
  QDoubleSpinBox* price_ = nullptr;
};

}  // namespace

QTableWidgetItem* readonly_item(const QString& text, Qt::Alignment alignment) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  return item;
}

QString format_count(std::uint64_t value) { return QLocale().toString(static_cast<qulonglong>(value)); }

QString format_volume(double millilitres) {
  return QLocale().toString(millilitres, 'f', millilitres > 0.0 && millilitres < 0.001 ? 9 : 4);
}

QString format_money_value(double value) {
  return "$" + QLocale().toString(value, 'f', value > 0.0 && value < 0.01 ? 6 : 2);
}

QString format_percent(double ratio) { return QLocale().toString(ratio * 100.0, 'f', 2) + " %"; }

QDoubleSpinBox* make_drop_size_spinbox(double initial_ml, QWidget* parent) {
  auto* spin = new QDoubleSpinBox(parent);
  spin->setDecimals(12);
  spin->setRange(0.0, 1000000.0);
  spin->setSingleStep(1e-9);
  spin->setSuffix(" mL");
  spin->setKeyboardTracking(false);
  spin->setValue(initial_ml);
  return spin;
}

bool run_ink_settings_dialog(QWidget* parent, PrintFileInkUsageSettings& ink) {
  InkSettingsDialog dialog(parent, ink);
  if (dialog.exec() != QDialog::Accepted) return false;
  ink = dialog.values();
  return true;
}

void ConverterWindow::fill_table() {
  const std::vector<PrintFileDotStats>& slots = analysis_.slots;
  // Emptied first: the old rows' combo boxes are hidden at once rather than
  // left on screen until their deferred deletion.
  channel_table_->setRowCount(0);
  channel_table_->setRowCount(static_cast<int>(slots.size()));
  const Qt::Alignment right = Qt::AlignRight;
  for (int row = 0; row < static_cast<int>(slots.size()); ++row) {
    const PrintFileDotStats& s = slots[static_cast<std::size_t>(row)];
    auto* export_item = new QTableWidgetItem();
    export_item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    export_item->setCheckState(s.export_by_default ? Qt::Checked : Qt::Unchecked);
    export_item->setTextAlignment(Qt::AlignCenter);
    channel_table_->setItem(row, 0, export_item);

    QTableWidgetItem* slot_item = readonly_item(QString::number(std::uint64_t{s.slot} + 1), right);
    slot_item->setData(Qt::UserRole, QVariant::fromValue(static_cast<uint>(s.slot)));
    channel_table_->setItem(row, 1, slot_item);

    const QString name = QString::fromUtf8(s.name.c_str());
    QStringList names = kChannelNames;
    if (!name.isEmpty() && !names.contains(name)) names.prepend(name);
    auto* combo = new QComboBox();
    combo->setEditable(true);
    combo->addItems(names);
    combo->setCurrentText(name);
    channel_table_->setCellWidget(row, 2, combo);

    QStringList cells;
    if (analysis_.dots_analyzed) {
      const double ml = print_file_slot_ink_ml(s, ink_);
      cells = {format_count(s.s_dots),
               format_count(s.m_dots),
               format_count(s.l_dots),
               format_volume(ml),
               format_money_value(print_file_ink_cost_usd(ml, ink_)),
               format_percent(s.nonzero_ratio),
               format_percent(s.equivalent_coverage)};
    } else {
      for (int i = 0; i < 7; ++i) cells << "-";
    }
    for (int i = 0; i < 7; ++i) channel_table_->setItem(row, 3 + i, readonly_item(cells[i], right));
  }
}

void ConverterWindow::fill_summary() {
  const PrintFileConversionAnalysis& a = analysis_;
  QString status = "header only";
  if (a.dots_analyzed) {
    int active = 0;
    for (const PrintFileDotStats& s : a.slots) active += s.export_by_default ? 1 : 0;
    status = QString("active %1").arg(active);
  }
  summary_label_->setText(QString("%1 | %2 x %3 px | %4 x %5 dpi | slots %6 | %7 | stride %8")
                              .arg(QString::fromUtf8(a.format.c_str()))
                              .arg(a.width)
                              .arg(a.height)
                              .arg(a.x_dpi)
                              .arg(a.y_dpi)
                              .arg(a.channels)
                              .arg(status)
                              .arg(a.stride));

  QStringList lines;
  lines << QString("File size: %1 bytes").arg(format_count(a.file_size));
  if (!a.tavik_prn) {
    lines << QString("Body: %1 bytes, %2")
                 .arg(format_count(a.actual_body_size), a.body_matches ? "matches header" : "does not match header");
    lines << QString("Row cycle: %1 bytes").arg(format_count(a.row_cycle_bytes));
  }
  if (a.dots_analyzed) {
    lines << QString("Ink settings: S=%1 mL, M=%2 mL, L=%3 mL, price=%4 / L")
                 .arg(format_volume(usable_ink_value(ink_.small_drop_ml)),
                      format_volume(usable_ink_value(ink_.medium_drop_ml)),
                      format_volume(usable_ink_value(ink_.large_drop_ml)),
                      format_money_value(usable_ink_value(ink_.price_per_liter_usd)));
    double total_ml = 0.0;
    double total_cost = 0.0;
    for (const PrintFileDotStats& s : a.slots) {
      const double ml = print_file_slot_ink_ml(s, ink_);
      const double cost = print_file_ink_cost_usd(ml, ink_);
      total_ml += ml;
      total_cost += cost;
      lines << QString("Slot %1 %2: S=%3, M=%4, L=%5, ink=%6 mL, cost=%7, coverage=%8")
                   .arg(QString::number(std::uint64_t{s.slot} + 1), QString::fromUtf8(s.name.c_str()),
                        format_count(s.s_dots), format_count(s.m_dots), format_count(s.l_dots), format_volume(ml),
                        format_money_value(cost), format_percent(s.equivalent_coverage));
    }
    lines << QString("Total ink: %1 mL, %2").arg(format_volume(total_ml), format_money_value(total_cost));
  } else {
    lines << "Header loaded. Dot counts and ink usage were not read."
          << "Click Analyze only when S/M/L dots, coverage, or stats JSON are needed."
          << "All header slots are selected by default; adjust Export if needed.";
  }
  details_view_->setPlainText(lines.join("\n"));
}

}  // namespace dtf::qtui::prn_converter
