#include "runtime/direct_print/direct_print_runtime_state.h"

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kDirectPrintUnavailable = "Direct Print is not available in this build.";

}  // namespace

void poll_direct_print_task(ProductQtRuntimeService&) {}

void poll_direct_print_idle_connection(ProductQtRuntimeService&) {}

bool direct_print_task_running(const ProductQtRuntimeService&) { return false; }

std::string direct_print_operation_name(const ProductQtRuntimeService&) { return {}; }

RuntimeDirectPrintQueueItem* find_direct_print_item(ProductQtRuntimeService& service, const std::string& id) {
  for (RuntimeDirectPrintQueueItem& item : service.direct_print.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

void show_direct_print_item(ProductQtRuntimeService&, const RuntimeDirectPrintQueueItem&, bool) {}

// The queue document belongs to the Direct Print runtime; without it there
// is nothing this build could write.
bool persist_runtime_direct_print_queue_state(ProductQtRuntimeService&) { return false; }

void direct_print_action(ProductQtRuntimeService& service, std::vector<std::string>, const std::string&,
                         std::uint64_t) {
  service.direct_print.status_text = kDirectPrintUnavailable;
}

bool reset_direct_print_media_roll(ProductQtRuntimeService& service, double, std::int32_t) {
  service.direct_print.status_text = kDirectPrintUnavailable;
  return false;
}

void clear_direct_print_region(ProductQtRuntimeService&, const std::vector<std::string>&) {}

void shutdown_runtime_direct_print(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
