// Stands in until the ready outputs are restored at start-up: the
// preparation list is read back, the catalogue is not; since it was not
// read, its automatic saving stays off so that nothing replaces it unread.
// Where no catalogue exists there is nothing to protect, and saving stays
// on.
#include <filesystem>
#include <system_error>

#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores.h"

namespace dtf::gui::runtime {

namespace {

bool document_absent(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  return !path.empty() && status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

void restore_runtime_preparation_session_state(ProductQtRuntimeService& service) {
  restore_runtime_preparation_session_document(service);
}

void restore_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service) {
  service.config.ready_catalog_autosave_allowed = document_absent(runtime_ready_rip_output_state_path(service));
}

void restore_runtime_direct_print_queue_state(ProductQtRuntimeService&) {}

void reconcile_runtime_hotfolder_startup(ProductQtRuntimeService&) {}

void ProductQtRuntimeService::refresh_direct_print_profile() {}

}  // namespace dtf::gui::runtime
