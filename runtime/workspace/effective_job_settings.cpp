#include "runtime/workspace/effective_job_settings.h"

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

JobSettings effective_job_settings_for_row(const ProductQtRuntimeService& service,
                                           const dtf::qtui::PreparationRow& row) {
  // A nest's files print as their nest: the override is looked up under
  // the nest's id, never under the file's own.
  const std::string& key = row.kind == "nest_file" ? row.parent_id : row.id;
  const JobSettingsOverride* job_override = service.workspace.overrides.job_override(key);
  if (job_override == nullptr) return service.config.job_settings;
  return resolve_job_settings(service.config.job_settings, *job_override);
}

}  // namespace dtf::gui::runtime
