#include "runtime/service/runtime_service_entry.h"

#include <utility>

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

std::shared_ptr<ProductQtRuntimeService> create_product_runtime_service(RipSettings settings,
                                                                        JobSettings job_settings) {
  return std::make_shared<ProductQtRuntimeService>(std::move(settings), std::move(job_settings));
}

std::shared_ptr<dtf::qtui::MainWindowRuntimeService> as_main_window_runtime_service(
    std::shared_ptr<ProductQtRuntimeService> service) {
  return service;
}

bool product_runtime_startup_cancelled(const ProductQtRuntimeService& service) { return service.config.do_not_persist; }

const RipSettings& product_runtime_settings(const ProductQtRuntimeService& service) { return service.config.settings; }

std::vector<StartupRestoreNotice> take_startup_restore_notices(ProductQtRuntimeService& service) {
  return std::exchange(service.config.startup_notices, {});
}

dtf::qtui::CommandResult add_paths(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                   std::uint64_t window_id) {
  return service.add_paths(std::move(paths), window_id);
}

}  // namespace dtf::gui::runtime
