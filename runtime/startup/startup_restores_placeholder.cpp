// Stands in until the previous session is restored at start-up: the
// service starts empty, and since the saved documents were not read, their
// automatic saving stays off so that nothing replaces them unread.
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores.h"

namespace dtf::gui::runtime {

void reconcile_runtime_hotfolder_startup(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
