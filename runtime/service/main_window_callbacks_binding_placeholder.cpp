// Stands in until the window's callback bundle is bound to the service: the
// window gets the service interface alone, and skips every other hook.
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"

namespace dtf::gui::runtime {

dtf::qtui::MainWindowCallbacks make_product_qt_callbacks(const std::shared_ptr<ProductQtRuntimeService>& service) {
  dtf::qtui::MainWindowCallbacks callbacks;
  callbacks.runtime = service;
  return callbacks;
}

}  // namespace dtf::gui::runtime
