#pragma once

// One row of the RIP queue or of the ready outputs as the runtime keeps and
// saves it, and the record behind each ready output.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"
#include "runtime/contract/queue_row_state_kind.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

struct ProductGuiQueueRowState {
  std::string id;
  std::string title;
  // Ready outputs: the state kind's default text; RIP jobs: "queued",
  // "running", "cancelling", "completed" or "failed".
  std::string state;
  std::string detail;
  std::string kind;  // "", "rip_output_group" or "rip_output_child"
  std::string parent_id;
  dtf::qtui::QueueRowStateKind state_kind = dtf::qtui::QueueRowStateKind::unknown;
  std::uint64_t order_index = 0;  // the RIP job number; rows are kept in this order
  std::int32_t progress_percent = 0;
  std::int32_t child_count = 0;
  std::int32_t sheet_index = 0;  // 1-based position of a child in its group, else 0
  // Set while a RIP job is queued or running, cleared once its
  // cancellation is requested.
  bool cancelable = false;
  bool selected = false;
  bool sendable = false;
  bool save_to_folder = false;
  bool expanded = false;
  bool verified = false;
  bool actions_enabled = true;
  bool enqueue_when_ready = false;  // add the output to Direct Print after the RIP
  bool retry_source_available = false;
  bool resume_region_available = false;
  std::int32_t detail_kind = 0;  // 1: detail is the print size from the sheets
};

struct RuntimeRipOutputRecord {
  std::vector<std::string> output_paths;  // the print files, in sheet order
  std::vector<dtf::qtui::PreviewSheet> preview_sheets;
  std::vector<std::string> child_ids;  // a group's children, in order
  std::string preview_title;
  std::string record_kind;
  std::string record_parent_id;
  std::uint64_t order_index = 0;
  bool prepared_for_tcp = false;
  bool sendable = false;
  bool save_to_folder = false;
  std::optional<dtf::JobSettings> tavik_job;            // a vendor-printer PRN job
  std::map<std::string, std::string> tavik_prn_sha256;  // output path -> SHA-256 hex
  std::string preview_store_root;                       // the ready-output store folder, when a working folder was set
};

}  // namespace dtf::gui::runtime
