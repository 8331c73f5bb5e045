#pragma once

// The live figures of a Direct Print queue job (media printed and left, its
// speed, the time it has been printing and still needs) and the number
// format of lengths and rates in the Direct Print panel.

#include <chrono>
#include <cstdint>
#include <string>

#include "runtime/direct_print/direct_print_runtime_state.h"

namespace dtf::gui::runtime {

struct RuntimeDirectPrintMetrics {
  bool valid = false;  // the other fields were computed
  double printed_mm = 0.0;
  double remaining_mm = 0.0;
  double speed_m_per_hour = 0.0;
  double area_m2_per_hour = 0.0;  // speed times print width
  std::int64_t active_ns = 0;     // printing time so far, pauses excluded
  std::int64_t remaining_ns = 0;  // at the current speed
  std::int64_t estimated_total_ns = 0;
};

// Valid only for a job with a positive, finite total length; a feed job
// needs a positive feed rate, any other job a confirmed physical start.
RuntimeDirectPrintMetrics runtime_direct_print_metric_state(const RuntimeDirectPrintQueueItem& item,
                                                            std::chrono::steady_clock::time_point now);

// One decimal, negatives as 0, "--" when not finite.
std::string runtime_direct_print_metric_number(double value);

}  // namespace dtf::gui::runtime
