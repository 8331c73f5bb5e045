// Stands in until the window speaks to screen readers: no announcements.
#include "ui/main_window/main_window.h"

namespace dtf::qtui {

QString QtMainWindowPreview::accessibility_queue_announcement(const QueueRow&, bool) const { return {}; }

void QtMainWindowPreview::emit_accessibility_announcement(const QString&, int) {}

void QtMainWindowPreview::refresh_primary_workflow_accessibility() {}

void QtMainWindowPreview::install_accessibility_factory_once() {}

}  // namespace dtf::qtui
