#pragma once

// The coordinator's callback bundle as the service fills it at construction:
// queue rows, status texts, progress lines, which preparation rows a RIP
// owns, how heavy a job is, how many run at once, and how a worker starts.

#include <string>
#include <vector>

#include "rip/driver/rip_hardware_profile.h"
#include "runtime/rip/rip_job_records.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Fills every hook this service implements. The pre-RIP check's reactions
// to a verdict belong to the check and are installed with it.
void configure_runtime_rip_job_coordinator_callbacks(ProductQtRuntimeService& service);

// The weight of a request: one sheet of print width x height for a single
// file, the sum over the sheets of sheet width x length otherwise, each at
// the job's resolution; 0 pixels when a size or resolution is unusable, the
// largest count when the product overflows.
RipJobWeightEstimate runtime_rip_job_weight(const RuntimeRipJobRequest& request);

// The body of the batch hook that runs before a checked batch is queued:
// every source path is moved to its immutable snapshot, verified PNG colour
// snapshots are bound, and the output names are made collision-free. False
// (with the error reported) drops the whole batch.
bool prepare_runtime_rip_requests(ProductQtRuntimeService& service, std::vector<RuntimeRipJobRequest>& requests);

}  // namespace dtf::gui::runtime
