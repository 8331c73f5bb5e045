// Stands in until the service stops its sessions and tasks in order: with
// nothing started, the members are simply destroyed.
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

ProductQtRuntimeService::~ProductQtRuntimeService() = default;

}  // namespace dtf::gui::runtime
