#pragma once

// Before a batch of RIP jobs joins the queue, its output names are made
// distinct from each other, from files on disk and from the names of jobs
// still queued or running; the batch then holds its names reserved until
// the last copy of its requests is gone.

#include <string>
#include <vector>

#include "runtime/rip/rip_job_records.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// True: every request holds a reservation and its resolved output path (or
// base path); requests that already held one keep their names. False: the
// error says why, and no request was changed. Logs how many jobs had to
// take another name.
bool apply_runtime_output_collision_deconflict(ProductQtRuntimeService& service,
                                               std::vector<RuntimeRipJobRequest>& requests, std::string& error);

}  // namespace dtf::gui::runtime
