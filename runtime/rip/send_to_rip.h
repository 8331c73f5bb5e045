#pragma once

// The "Send to RIP" command: checks the rows, builds one request per row and
// starts the pre-RIP check that queues them.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/rip/rip_job_records.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// `ids` empty: the selected preparation rows. The flag does not change
// what happens.
dtf::qtui::CommandResult send_to_rip_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                 const dtf::qtui::UiWindowContext& context, bool from_command = true);

// Every source a request reads, in request order: its single source, the
// sources of its placed items sheet by sheet, its PDF sources; empty paths
// left out, duplicates kept.
std::vector<std::string> runtime_rip_request_source_paths(const std::vector<RuntimeRipJobRequest>& requests);

// The working folder's refusal text for RIP outputs (never empty).
std::string working_folder_ready_error();

}  // namespace dtf::gui::runtime
