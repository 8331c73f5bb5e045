#include "runtime/hotfolder/hotfolder_intake.h"

#include <atomic>
#include <string>

#include "runtime/import/import_commands.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/import_cache_cleanup.h"

namespace dtf::gui::runtime {

bool runtime_hotfolder_intake_allowed(const ProductQtRuntimeService& service) {
  return !runtime_import_work_pending(service) && !runtime_managed_cache_cleanup_active(service) &&
         !service.updates.closing && !service.updates.update_launch_in_progress.load(std::memory_order_acquire);
}

void take_runtime_hotfolder_intake(ProductQtRuntimeService& service) {
  ProductGuiHotFolderPendingEvents pending =
      service.hotfolder.session.take_pending_events(runtime_hotfolder_intake_allowed(service) ? 1 : 0);
  for (std::string& line : pending.log_lines) {
    if (!line.empty()) service.state.append_log_line(std::move(line));
  }
}

}  // namespace dtf::gui::runtime
