// Stands in until the runtime writes its performance telemetry: lines are
// dropped.
#include "runtime/workspace/perf_telemetry.h"

namespace dtf::gui::runtime {

void append_runtime_perf_telemetry_line(const std::string&) {}

std::string runtime_perf_name_for_path(const std::string&) { return {}; }

}  // namespace dtf::gui::runtime
