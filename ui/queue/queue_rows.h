#pragma once

// Queue rows as the RIP-output and Direct Print lists keep them: the item
// data roles of a row's fields, the list order and the change signature.

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <vector>

#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"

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

// Stable sort into the order the RIP-output list shows: rows with a
// non-zero live order first, ascending; the others keep their order after.
void sort_queue_rows_by_live_order(std::vector<QueueRow>& rows);
// Hash over every shown field of every row, seeded with the UI language.
std::uint64_t queue_rows_signature(const std::vector<QueueRow>& rows, UiLanguage language);

}  // namespace dtf::qtui
