// Stands in until files can be imported: every import is refused and there
// is never import work to do.
#include "runtime/import/import_commands.h"

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

dtf::qtui::CommandResult import_unavailable() {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.import_unavailable",
          "Importing files is not available in this build.", 0};
}

}  // namespace

dtf::qtui::CommandResult add_paths_with_result(ProductQtRuntimeService&, std::vector<std::string>,
                                               const dtf::qtui::UiWindowContext&) {
  return import_unavailable();
}

dtf::qtui::CommandResult ProductQtRuntimeService::add_paths(std::vector<std::string>, std::uint64_t) {
  return import_unavailable();
}

void start_runtime_import(ProductQtRuntimeService&, std::vector<std::string>, const dtf::qtui::UiWindowContext&,
                          const dtf::HotFolderReadyFile*) {}

void poll_runtime_import(ProductQtRuntimeService&) {}

bool runtime_import_work_pending(const ProductQtRuntimeService&) { return false; }

void cancel_runtime_import(ProductQtRuntimeService&) {}

void shutdown_runtime_import(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
