#pragma once

// A RIP job's completion as a worker hands it back after success, for tests
// that apply completions without running a RIP.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/rip/rip_job_records.h"

namespace dtf::testing {

// Job `job` of row `row_id`, queue row "queue:" + (job + 1), sendable, with
// these print files.
inline gui::runtime::RuntimeRipJobCompletion succeeded_rip_completion(std::uint64_t job, std::string row_id,
                                                                      std::string title,
                                                                      std::vector<std::string> outputs) {
  gui::runtime::RuntimeRipJobCompletion done;
  done.job_id = job;
  done.queue_id = "queue:" + std::to_string(job + 1);
  done.row_id = std::move(row_id);
  done.title = std::move(title);
  done.succeeded = true;
  done.sendable = true;
  done.outputs = std::move(outputs);
  return done;
}

}  // namespace dtf::testing
