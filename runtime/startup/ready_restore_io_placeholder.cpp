// Stands in until the ready-output restore shows its progress window: every
// step runs inline, as without an application object.
#include "runtime/startup/ready_restore_io.h"

namespace dtf::gui::runtime {

ProductGuiReadyRestoreIo::ProductGuiReadyRestoreIo(UiLanguage) {}

ProductGuiReadyRestoreIo::~ProductGuiReadyRestoreIo() = default;

void ProductGuiReadyRestoreIo::begin_catalog_commit(UiLanguage) {
  if (cancel_requested.load()) throw Cancelled{};
  cancellable = false;
}

}  // namespace dtf::gui::runtime
