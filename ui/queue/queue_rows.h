#pragma once

// Queue rows as the RIP-output and Direct Print lists keep them: the item
// data roles of a row's fields, the colour tone of a row, the list order,
// the change signature and the status text shown for a row.

#include <QColor>
#include <QString>
#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {

// "~<minutes> min" for a known, finite, non-negative estimate (minutes
// rounded up), else the "No estimate" text.
QString direct_print_estimate_text(const std::optional<double>& seconds, UiLanguage language);

}  // namespace dtf

namespace dtf::qtui {

// Item data roles of the fields of a QueueRow on a list item.
enum QueueItemRole : int {
  QueueIdRole = Qt::UserRole,
  QueueTitleRole = Qt::UserRole + 1,
  QueueSendableRole = Qt::UserRole + 2,
  QueueSaveToFolderRole = Qt::UserRole + 3,
  QueueKindRole = Qt::UserRole + 4,
  QueueParentIdRole = Qt::UserRole + 5,
  QueueChildCountRole = Qt::UserRole + 6,
  QueueExpandedRole = Qt::UserRole + 7,
  QueueOrderIndexRole = Qt::UserRole + 8,
  QueueCancelableRole = Qt::UserRole + 9,
  QueueStatusTextRole = Qt::UserRole + 10,
  QueueStateKindRole = Qt::UserRole + 11,
  QueueHasRegionRole = Qt::UserRole + 12,
  QueueRegionStartRole = Qt::UserRole + 13,
  QueueRegionEndRole = Qt::UserRole + 14,
  QueueActionsEnabledRole = Qt::UserRole + 15,
  QueueEnqueueWhenReadyRole = Qt::UserRole + 16,
  QueueRetrySourceRole = Qt::UserRole + 17,
  QueueResumeRegionRole = Qt::UserRole + 18,
};

// Whether the row belongs to the Direct Print queue (kind "direct_print_...").
bool queue_row_is_direct_print(const QueueRow& row);
// The colour tone 0..7 of a row, and the text colour of that tone.
int queue_row_visual_tone(const QueueRow& row);
QColor queue_row_tone_color(const QueueRow& row);
// The sheet number a "rip_output_child" row shows (negative as 0); 0 for others.
int queue_row_display_sheet_index(const QueueRow& row);

// Stable sort into the order the RIP-output list shows: rows with a
// non-zero live order first, ascending; the others keep their order after.
void sort_queue_rows_by_live_order(std::vector<QueueRow>& rows);
// Hash over every shown field of every row, seeded with the UI language.
std::uint64_t queue_rows_signature(const std::vector<QueueRow>& rows, UiLanguage language);
// The status column text of a row in `language`: the three send phrases and
// the state's default text are translated (a suffix after a blank kept),
// an empty text shows the state's label, anything else goes through the
// inline text table.
QString localized_queue_state_text(const QueueRow& row, UiLanguage language);

}  // namespace dtf::qtui
