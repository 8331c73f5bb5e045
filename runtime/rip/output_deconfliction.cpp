#include "runtime/rip/output_deconfliction.h"

#include <algorithm>

#include "nesting/output_naming/output_collisions.h"
#include "rip/driver/sheet_pipeline.h"
#include "runtime/rip/rip_worker.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {
namespace {

// The base the sheet pipeline will really use: it cuts a print-file or
// output extension off the end of the base it is given.
std::string effective_sheet_base(const std::string& base, const std::string& extension) {
  const std::string single = sheet_output_paths(base, extension, 1).front();
  return single.substr(0, single.size() - extension.size());
}

OutputCollisionPlan plan_for(const RuntimeRipJobRequest& request) {
  OutputCollisionPlan plan;
  if (request.single_output) {
    plan.kind = 1;
    plan.path = request.output_path;
    plan.sheet_count = 1;
    plan.extension = ".prt";
    return plan;
  }
  plan.kind = 0;
  plan.extension = rip_sheet_output_extension(request);
  plan.base_path = effective_sheet_base(request.output_base_path, plan.extension);
  plan.sheet_count = std::max<std::uint64_t>(request.sheets.size(), 1);
  return plan;
}

}  // namespace

bool apply_runtime_output_collision_deconflict(ProductQtRuntimeService& service,
                                               std::vector<RuntimeRipJobRequest>& requests, std::string& error) {
  error.clear();
  std::vector<OutputCollisionPlan> plans;
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const RuntimeRipJobRequest& request = requests[i];
    if (request.output_path_lease) continue;  // a request back in the queue keeps its names
    if (request.single_output && request.output_path.empty()) {
      error = "Internal error: single-file RIP job has empty output path.";
      return false;
    }
    if (!request.single_output && request.output_base_path.empty()) {
      error = "Internal error: sheet RIP job has empty output base path.";
      return false;
    }
    plans.push_back(plan_for(request));
    positions.push_back(i);
  }
  if (plans.empty()) return true;

  std::shared_ptr<OutputPathLease> lease = output_path_reservations().reserve(plans);
  if (plans.size() != positions.size()) {
    error = "Internal error: output collision planner size mismatch.";
    return false;  // the lease goes with this scope, freeing its names
  }
  std::size_t changed = 0;
  for (std::size_t j = 0; j < plans.size(); ++j) {
    RuntimeRipJobRequest& request = requests[positions[j]];
    request.output_path_lease = lease;
    if (request.single_output) {
      request.output_path = plans[j].path;
    } else {
      request.output_base_path = plans[j].base_path;
    }
    if (plans[j].name_changed) {
      request.deconflict_applied = true;
      ++changed;
    }
  }
  if (changed > 0) {
    service.state.append_log_line("[INFO] Output path deconflict applied to " + std::to_string(changed) +
                                  " RIP job(s).");
  }
  return true;
}

}  // namespace dtf::gui::runtime
