// Stands in until cards edit copies: pending edits are not shown on cards
// and no catch-up refresh follows a gesture.
#include "ui/main_window/main_window.h"

namespace dtf::qtui {

void QtMainWindowPreview::sync_pending_preparation_quantity_widget(const QString&, int) {}

void QtMainWindowPreview::schedule_deferred_runtime_refresh_after_gesture() {}

}  // namespace dtf::qtui
