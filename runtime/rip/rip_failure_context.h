#pragma once

// The diagnostic document of a failed RIP job, "zuvra.rip.failure_context.v1":
// what the job was, where and how it failed, the memory situation after the
// failure and, for a refused memory plan, the budget and the plan's request.
// It carries no file name, path or image content (sources appear only as a
// format, a page and a role) and stays small however large the job is: at
// most 32 channels, 8 sources and 16 placements, with the rest counted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "imaging/sources/image_types.h"
#include "rip/common/drop_map.h"
#include "rip/driver/memory_budget_pool.h"
#include "rip/driver/stream_memory_plan.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

// What a refused memory plan reported beyond its observation and request.
struct RipMemoryPlanRefusal {
  std::uint64_t minimum_required_bytes = 0;
  std::optional<StreamRipMemorySheetIdentity> failing_sheet;
};

// Filled by the RIP worker; borrows everything it points to for the call.
// The three list pointers and the three C strings are never null.
struct RipFailureDiagnosticInput {
  const JobSettings* job_settings = nullptr;
  const std::vector<Sheet>* sheets = nullptr;
  const std::vector<ImageSourceRef>* original_white_sources = nullptr;
  std::uint64_t job_id = 0;
  bool single_image = false;
  bool tcp_output = false;
  bool direct_spool = false;
  bool raster_file = false;
  const std::string* single_source_path = nullptr;
  float print_width_in = 0.0f;
  float print_height_in = 0.0f;
  float sheet_width_in = 0.0f;
  const char* worker_phase = "preflight";
  std::int32_t progress_percent = -1;
  std::uint64_t elapsed_ms = 0;
  const SystemMemorySnapshot* failure_memory = nullptr;
  const char* memory_status = "not_attempted";
  const char* failure_kind = "other_exception";
  const RipAllocationContext* failing_allocation = nullptr;
  std::int32_t strips_done = -1;
  std::int32_t strips_total = -1;
  const RipWorkingMemoryObservation* working_memory = nullptr;
  const StreamRipMemoryPlanRequest* memory_plan_request = nullptr;
  const RipMemoryPlanRefusal* memory_plan_refusal = nullptr;
};

// The compact JSON text, members in key order. Never throws: a document
// that cannot be built or serialised (memory, invalid UTF-8) is
// {"schema":"zuvra.rip.failure_context.v1","unavailable":true}.
std::string rip_failure_diagnostic_context(const RipFailureDiagnosticInput& input) noexcept;

// "pdf", "png", "tiff", "jpeg", "photoshop" or "other", by the path's
// extension in any ASCII case.
const char* diagnostic_source_format(const std::string& path);

}  // namespace dtf::gui::runtime
