#pragma once

// The outputs of a finished RIP job become ready outputs: one plain row for
// a single file, or a group row followed by one child row per sheet. Their
// files move from the job's pending folder into the output's own folder of
// the ready-output store, the rows and records join the output queue, the
// preview store is written in the background and the catalogue is saved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"
#include "runtime/contract/queue_row_state_kind.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The id of the registered row (the group's for several outputs); empty
// without outputs. Throws std::runtime_error with the operator sentence for
// an incomplete vendor-printer manifest or unusable storage; rows, records
// and numbers used before the failure stay.
std::string register_runtime_rip_outputs(ProductQtRuntimeService& service, const std::string& title,
                                         const std::vector<std::string>& outputs,
                                         const std::vector<dtf::qtui::PreviewSheet>& sheets,
                                         dtf::qtui::QueueRowStateKind state, bool sendable, bool save_to_folder,
                                         std::uint64_t job_id, const std::optional<JobSettings>& tavik_job,
                                         const std::vector<std::string>& prn_checksums);

struct RuntimeRipOutputRegistration {
  std::string title;
  std::vector<std::string> outputs;
  std::vector<dtf::qtui::PreviewSheet> sheets;
  dtf::qtui::QueueRowStateKind state = dtf::qtui::QueueRowStateKind::ready;
  bool sendable = false;
  bool save_to_folder = false;
  std::string kind;
  std::string parent_id;
  std::int32_t child_count = 0;
  std::uint64_t job_id = 0;
  bool save_now = false;
  bool move_files = false;
  std::optional<JobSettings> tavik_job;
  std::vector<std::string> checksums;
};

// One row and its record; the new id, empty without outputs.
std::string register_runtime_rip_output(ProductQtRuntimeService& service, RuntimeRipOutputRegistration output);

// Rows in ascending order index (stable: a group stays before its children).
void runtime_sort_output_queue_rows_by_live_order(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
