#include <stdexcept>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

const std::string kProtocolPath = "profile.protocol";

// The timers the default job flow takes from the watchdogs. A missing one
// ends the load with the standard text of a failed map lookup, which names
// no JSON path.
std::uint32_t watchdog_ms(const ProtocolSpec& spec, const char* name) {
  const auto it = spec.watchdogs_ms.find(name);
  if (it == spec.watchdogs_ms.end()) throw std::out_of_range("map::at:  key not found");
  return it->second;
}

}  // namespace

void read_job_start_section(const Json& protocol, ProtocolSpec& spec) {
  const std::string preamble_path = member_path(kProtocolPath, "job_start_preamble");
  const Json& preamble = protocol.at("job_start_preamble");
  if (!preamble.is_array() || preamble.empty()) invalid(preamble_path, "expected a non-empty command array");
  DirectPrintJobFlowSpec& flow = spec.job_flow;
  for (std::size_t k = 0; k < preamble.size(); ++k) {
    const std::string element = element_path(preamble_path, k);
    std::string name = string_value(preamble[k], element, false);
    const auto command = spec.commands.find(name);
    if (command == spec.commands.end()) invalid(element, "references an unknown command");
    if (!command->second.reply_tuple) invalid(element, "requires an exact semantic reply tuple");
    for (const auto& earlier : flow.preamble) {
      if (earlier.command == name) invalid(element, "duplicates a preamble command");
    }
    flow.preamble.push_back(DirectPrintJobPreambleStepSpec{std::move(name), 0});
  }

  spec.job_terminal_reply_tuple =
      tuple_value(protocol.at("job_terminal_reply_tuple"), member_path(kProtocolPath, "job_terminal_reply_tuple"));
  flow.cancel_terminal_reply_supersedes_outer_acceptance =
      boolean_value(protocol.at("cancel_terminal_reply_supersedes_outer_acceptance"),
                    member_path(kProtocolPath, "cancel_terminal_reply_supersedes_outer_acceptance"));

  flow.start_boundary = DirectPrintJobStartBoundary::status_predicate;
  spec.native_nozzle_start_boundary = DirectPrintJobStartBoundary::status_predicate;
  flow.start_status_predicate = "print_started";
  flow.start_requires_fresh_status = false;
  // A loaded allowed-status route has already required this watchdog.
  flow.start_status_timeout_ms = watchdog_ms(spec, "status_transition");
  flow.completion_status_predicate = "idle";
  flow.completion_status_timeout_ms = watchdog_ms(spec, "drain");
  flow.cancel_completion_timeout_ms = watchdog_ms(spec, "cancel");
}

}  // namespace dtf::direct_print::profile_detail
