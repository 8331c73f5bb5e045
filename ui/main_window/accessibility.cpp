// What screen readers hear from the main window: names and descriptions of
// the lists, the log view and the preview, and announcements of RIP rows.
#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtGlobal>

#include <algorithm>
#include <limits>

#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/preparation/preparation_accessibility.h"
#include "ui/preparation/preparation_panel.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

// A summary ends the first sentence of a template: drop its own final
// punctuation so the template's full stop is not doubled.
QString cleaned_summary(const QString& text) {
  QString summary = text.simplified();
  static const QString kEnders = QStringLiteral(".!?\u3002\uFF01\uFF1F");
  while (!summary.isEmpty() && kEnders.contains(summary.back())) {
    summary.chop(1);
    summary = summary.trimmed();
  }
  return summary;
}

void set_accessible_texts(QWidget* widget, const QString& name, const QString& description) {
  if (widget == nullptr) return;
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
  if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

}  // namespace

void QtMainWindowPreview::install_accessibility_factory_once() { install_preparation_accessibility_factory(); }

void QtMainWindowPreview::refresh_primary_workflow_accessibility() {
  const auto apply = [this](QWidget* target, UiTextKey name_key, UiTextKey description_key, const QLabel* summary_label) {
    if (target == nullptr) return;
    const QString name = localized_text(name_key);
    QString summary = summary_label != nullptr ? cleaned_summary(summary_label->text()) : QString();
    if (summary.isEmpty()) summary = name;
    QString description = localized_text(description_key);
    description.replace(QStringLiteral("{summary}"), summary);
    set_accessible_texts(target, name, description.simplified());
  };
  apply(preparation_list_, UiTextKey::PreparationListAccessibleName, UiTextKey::PreparationListAccessibleDescription,
        preparation_title_label_);
  apply(rip_output_list_, UiTextKey::RipOutputListAccessibleName, UiTextKey::RipOutputListAccessibleDescription,
        rip_output_header_);
  if (log_pane_ != nullptr) {
    set_accessible_texts(log_pane_->view, localized_text(UiTextKey::LogViewAccessibleName),
                         localized_text(UiTextKey::LogViewAccessibleDescription).simplified());
  }
}

void QtMainWindowPreview::refresh_preview_canvas_accessibility() {
  PreviewCanvas* canvas = preview_canvas();
  if (canvas == nullptr) return;
  const QString name = localized_text(UiTextKey::PreviewCanvasAccessibleName);
  const std::vector<PreviewSheet>& sheets = canvas->sheets();
  std::uint64_t items = 0;
  QString caption = canvas->preview_message();
  for (const PreviewSheet& sheet : sheets) {
    items += sheet.items.size();
    if (caption.isEmpty() && !sheet.title.empty()) caption = QString::fromStdString(sheet.title);
  }
  caption = caption.simplified();
  QString description;
  if (!sheets.empty() || items > 0 || !caption.isEmpty()) {
    if (caption.isEmpty()) caption = name;
    QString view = canvas->fit_to_view()
                       ? localized_text(UiTextKey::PreviewFitStatus)
                       : localized_text(UiTextKey::PreviewZoomStatusPrefix) + QLatin1Char(' ') +
                             QString::number(qRound64(canvas->zoom() * 100.0)) + QLatin1Char('%');
    if (canvas->busy_overlay()) {
      const QString busy = canvas->busy_text().simplified();
      view += QLatin1Char(' ') + (busy.isEmpty() ? localized_text(UiTextKey::PreviewUpdating) : busy);
    }
    description = localized_text(UiTextKey::PreviewCanvasAccessibleDescription);
    description.replace(QStringLiteral("{caption}"), caption);
    description.replace(QStringLiteral("{sheets}"), QString::number(sheets.size()));
    description.replace(QStringLiteral("{items}"),
                        QString::number(std::min<std::uint64_t>(items, std::numeric_limits<std::int32_t>::max())));
    description.replace(QStringLiteral("{view}"), view);
  } else {
    description = localized_text(UiTextKey::EmptyStateNoPreviewTitle) + QStringLiteral(". ") +
                  localized_text(UiTextKey::EmptyStateNoPreviewHint);
  }
  set_accessible_texts(canvas, name, description);
}

QString QtMainWindowPreview::accessibility_queue_announcement(const QueueRow& row, bool progress_only) const {
  const QString name = QString::fromStdString(row.title.empty() ? row.detail : row.title).trimmed();
  const QString state = progress_only
                            ? QString::number(std::clamp(row.progress_percent, 0, 100)) + QLatin1Char('%')
                            : localized_queue_state_text(row, ui_language());
  if (!name.isEmpty() && !state.isEmpty()) return name + QStringLiteral(". ") + state;
  return name.isEmpty() ? state : name;
}

void QtMainWindowPreview::emit_accessibility_announcement(const QString& text, int politeness) {
  if (text.trimmed().isEmpty()) return;
  ++accessibility_announcement_count_;
  last_accessibility_announcement_ = text;
  last_accessibility_politeness_ = politeness == 1 ? QStringLiteral("assertive") : QStringLiteral("polite");
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  // Announcement events exist from Qt 6.8 on; older builds keep the counters only.
  if (QAccessible::isActive()) {
    QAccessibleAnnouncementEvent event(this, text);
    event.setPoliteness(politeness == 1 ? QAccessible::AnnouncementPoliteness::Assertive
                                        : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
  }
#endif
}

}  // namespace dtf::qtui
