#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::direct_print {

// The event that ends the JobStart exchange.
enum class DirectPrintJobStartBoundary : std::int32_t {
  status_predicate = 0,
  outer_acceptance = 1,
};

// What bounds the wait for the start status.
enum class DirectPrintStartStatusTimeoutSource : std::int32_t {
  profile = 0,
  live_config_printing_status_timeout = 1,
  grouped_print_action_timeout = 2,
};

// One command of a step list: sent, its exact reply awaited, then the delay.
struct DirectPrintJobPreambleStepSpec {
  std::string command;
  std::uint32_t post_reply_delay_ms = 0;
};

// One command of the cancel sequence, sent `offset_ms` after it began.
struct DirectPrintTimedControlStepSpec {
  std::string command;
  std::uint32_t offset_ms = 0;
};

// How one print job is started, finished, paused, resumed and cancelled.
// The protocol carries a default flow; a wire dialect may bring its own.
struct DirectPrintJobFlowSpec {
  std::vector<DirectPrintJobPreambleStepSpec> preamble;
  DirectPrintJobStartBoundary start_boundary = DirectPrintJobStartBoundary::status_predicate;
  std::string start_status_predicate = "print_started";
  bool grouped_current_configuration = false;
  bool start_requires_fresh_status = false;
  std::uint32_t start_status_timeout_ms = 0;
  DirectPrintStartStatusTimeoutSource start_status_timeout_source = DirectPrintStartStatusTimeoutSource::profile;
  std::uint32_t start_post_status_delay_ms = 0;
  std::uint32_t pass_end_pre_delay_ms = 0;
  bool terminal_reply_required = true;
  bool cancel_terminal_reply_supersedes_outer_acceptance = false;
  std::string completion_status_predicate = "idle";
  // Empty: none.
  std::string cancel_completion_status_predicate;
  std::string job_result_algorithm;
  bool job_copy_counter_required = false;
  std::uint32_t completion_status_timeout_ms = 0;
  std::vector<std::uint8_t> completion_diagnostic_message;
  std::string pause_command = "pause";
  std::string resume_command = "resume";
  std::vector<DirectPrintTimedControlStepSpec> cancel_steps;
  std::uint32_t cancel_completion_timeout_ms = 0;
};

// The command sequences around the board's own nozzle-check print.
struct DirectPrintNativeNozzleFlowSpec {
  std::vector<DirectPrintJobPreambleStepSpec> preamble;
  std::vector<DirectPrintJobPreambleStepSpec> postamble;
  bool completion_after_postamble = false;
};

}  // namespace dtf::direct_print
