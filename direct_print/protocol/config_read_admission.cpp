#include <set>

#include "direct_print/profile/profile_parsers_internal.h"
#include "direct_print/protocol/config_read_route.h"

namespace dtf::direct_print {

namespace profile_detail {

namespace {

const std::string kRoutesPath = "profile.protocol.startup.config_read_admission";
constexpr const char* kStatusTransitionWatchdog = "status_transition";

// What the routes read so far have claimed: one allowed-status and one
// protective-alarm route, and each predicate and semantic tuple once.
struct RouteClaims {
  std::set<std::string> ids;
  bool allowed_status = false;
  bool protective_alarm = false;
  std::set<std::string> predicates;
  std::vector<CommandTuple> tuples;
};

StartupConfigAdmissionSignal admission_signal(const Json& value, const std::string& path) {
  const std::string text = string_value(value, path, false);
  if (text == "allowed_status") return StartupConfigAdmissionSignal::allowed_status;
  if (text == "status_predicate") return StartupConfigAdmissionSignal::status_predicate;
  if (text == "protective_alarm") return StartupConfigAdmissionSignal::protective_alarm;
  if (text == "semantic_tuple") return StartupConfigAdmissionSignal::semantic_tuple;
  if (text == "semantic_tuple_and_status_predicate") {
    return StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate;
  }
  invalid(path,
          "expected allowed_status, status_predicate, protective_alarm, semantic_tuple or "
          "semantic_tuple_and_status_predicate");
}

// A settle time must end before the status_transition watchdog gives up.
std::uint32_t settle_time(const Json& value, const std::string& path, const ProtocolSpec& spec) {
  const auto ms = integer_value<std::uint32_t>(value, path, 1, 4294967295u);
  const auto watchdog = spec.watchdogs_ms.find(kStatusTransitionWatchdog);
  if (watchdog == spec.watchdogs_ms.end() || ms >= watchdog->second) {
    invalid(path, "must be shorter than the status_transition watchdog");
  }
  return ms;
}

std::string route_predicate(const Json& route, const std::string& path, const ProtocolSpec& spec,
                            RouteClaims& claims, bool check_duplicate_now) {
  const std::string predicate_path = member_path(path, "status_predicate");
  std::string name = string_value(route.at("status_predicate"), predicate_path, false);
  if (!spec.status_predicates.contains(name)) invalid(predicate_path, "references an unknown status predicate");
  if (check_duplicate_now && !claims.predicates.insert(name).second) {
    invalid(predicate_path, "duplicates a config-read status predicate");
  }
  return name;
}

void claim_tuple(const CommandTuple& tuple, const std::string& path, RouteClaims& claims) {
  for (const CommandTuple& earlier : claims.tuples) {
    if (earlier == tuple) invalid(path, "duplicates a config-read semantic tuple");
  }
  claims.tuples.push_back(tuple);
}

void read_signal_members(const Json& route, const std::string& path, const ProtocolSpec& spec, RouteClaims& claims,
                         StartupConfigAdmissionRule& rule) {
  const std::string signal_path = member_path(path, "signal");
  const std::string predicate_path = member_path(path, "status_predicate");
  const std::string tuple_path = member_path(path, "semantic_tuple");
  switch (rule.signal) {
    case StartupConfigAdmissionSignal::allowed_status:
      if (claims.allowed_status) invalid(signal_path, "duplicates the allowed-status route");
      claims.allowed_status = true;
      break;
    case StartupConfigAdmissionSignal::protective_alarm:
      if (claims.protective_alarm) invalid(signal_path, "duplicates the protective-alarm route");
      claims.protective_alarm = true;
      break;
    case StartupConfigAdmissionSignal::status_predicate:
      if (!has_key(route, "status_predicate")) invalid(predicate_path, "is required for status_predicate admission");
      rule.status_predicate = route_predicate(route, path, spec, claims, true);
      break;
    case StartupConfigAdmissionSignal::semantic_tuple:
      if (!has_key(route, "semantic_tuple")) invalid(tuple_path, "is required for semantic_tuple admission");
      rule.semantic_tuple = tuple_value(route.at("semantic_tuple"), tuple_path);
      claim_tuple(*rule.semantic_tuple, tuple_path, claims);
      break;
    case StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate: {
      const char* reason = "is required for semantic_tuple_and_status_predicate admission";
      if (!has_key(route, "semantic_tuple")) invalid(tuple_path, reason);
      if (!has_key(route, "status_predicate")) invalid(predicate_path, reason);
      rule.semantic_tuple = tuple_value(route.at("semantic_tuple"), tuple_path);
      rule.status_predicate = route_predicate(route, path, spec, claims, false);
      claim_tuple(*rule.semantic_tuple, tuple_path, claims);
      if (!claims.predicates.insert(*rule.status_predicate).second) {
        invalid(predicate_path, "duplicates a config-read status predicate");
      }
      break;
    }
  }
}

StartupStatusTransitionGateSpec status_transition_gate(const Json& value, const std::string& path,
                                                       const StartupConfigAdmissionRule& rule,
                                                       const ProtocolSpec& spec) {
  exact_keys(value, {"algorithm", "status_vid", "arm_on_transition", "settle_ms"}, {}, path);
  StartupStatusTransitionGateSpec gate;
  const std::string algorithm_path = member_path(path, "algorithm");
  gate.algorithm = string_value(value.at("algorithm"), algorithm_path, false);
  if (gate.algorithm != "printexp-status-change-timer-v1") {
    invalid(algorithm_path, "expected printexp-status-change-timer-v1");
  }
  const std::string arm_path = member_path(path, "arm_on_transition");
  if (string_value(value.at("arm_on_transition"), arm_path, false) != "changed") invalid(arm_path, "expected changed");
  gate.arm_on_transition = StartupStatusTransitionArm::changed;
  const std::string vid_path = member_path(path, "status_vid");
  gate.status_vid = integer_value<std::uint16_t>(value.at("status_vid"), vid_path, 0, 65535);
  bool listed = false;
  for (const std::uint16_t vid : spec.full_status_vids) listed = listed || vid == gate.status_vid;
  if (!listed) invalid(vid_path, "must reference a field in full_status_vids");
  gate.settle_ms = settle_time(value.at("settle_ms"), member_path(path, "settle_ms"), spec);
  // The timer is armed by the VID's change away from zero, so the route's
  // predicate must hold it at zero whichever clause matches.
  for (const StatusPredicateAlternative& alternative : spec.status_predicates.at(*rule.status_predicate)) {
    const auto it = alternative.find(gate.status_vid);
    if (it == alternative.end() || it->second != 0) {
      invalid(path, "its route status predicate must require status_vid=0 in every clause");
    }
  }
  return gate;
}

StartupConfigAdmissionRule config_read_route(const Json& route, const std::string& path, const ProtocolSpec& spec,
                                             RouteClaims& claims) {
  exact_keys(route, {"id", "signal", "read_command"},
             {"status_predicate", "semantic_tuple", "status_transition_gate", "production_block_reason",
              "production_block_stage", "fallback_settle_ms"},
             path);
  StartupConfigAdmissionRule rule;
  const std::string id_path = member_path(path, "id");
  rule.id = string_value(route.at("id"), id_path, false);
  if (!claims.ids.insert(rule.id).second) invalid(id_path, "duplicates a config-read route id");
  const std::string command_path = member_path(path, "read_command");
  rule.read_command = string_value(route.at("read_command"), command_path, false);
  if (has_key(route, "production_block_reason")) {
    rule.production_block_reason =
        string_value(route.at("production_block_reason"), member_path(path, "production_block_reason"), false);
  }
  if (has_key(route, "production_block_stage")) {
    const std::string stage_path = member_path(path, "production_block_stage");
    if (!rule.production_block_reason) invalid(stage_path, "requires production_block_reason");
    const std::string stage = string_value(route.at("production_block_stage"), stage_path, false);
    if (stage == "before_config_read") {
      rule.production_block_stage = StartupProductionBlockStage::before_config_read;
    } else if (stage == "before_job_start") {
      rule.production_block_stage = StartupProductionBlockStage::before_job_start;
    } else {
      invalid(stage_path, "must be before_config_read or before_job_start");
    }
  }
  const auto command = spec.commands.find(rule.read_command);
  if (command == spec.commands.end()) invalid(command_path, "references an unknown command");
  if (!command->second.reply_tuple) invalid(command_path, "requires an exact semantic reply tuple");

  rule.signal = admission_signal(route.at("signal"), member_path(path, "signal"));
  read_signal_members(route, path, spec, claims, rule);
  const bool predicate_signal = rule.signal == StartupConfigAdmissionSignal::status_predicate ||
                                rule.signal == StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate;
  const bool tuple_signal = rule.signal == StartupConfigAdmissionSignal::semantic_tuple ||
                            rule.signal == StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate;
  if (has_key(route, "status_predicate") && !predicate_signal) {
    invalid(member_path(path, "status_predicate"),
            "is only valid for status_predicate or semantic_tuple_and_status_predicate admission");
  }
  if (has_key(route, "semantic_tuple") && !tuple_signal) {
    invalid(member_path(path, "semantic_tuple"),
            "is only valid for semantic_tuple or semantic_tuple_and_status_predicate admission");
  }

  const std::string settle_path = member_path(path, "fallback_settle_ms");
  if (rule.signal == StartupConfigAdmissionSignal::allowed_status) {
    if (!has_key(route, "fallback_settle_ms")) invalid(settle_path, "is required for allowed_status admission");
    rule.fallback_settle_ms = settle_time(route.at("fallback_settle_ms"), settle_path, spec);
  } else if (has_key(route, "fallback_settle_ms")) {
    invalid(settle_path, "is only valid for allowed_status admission");
  }

  if (has_key(route, "status_transition_gate")) {
    const std::string gate_path = member_path(path, "status_transition_gate");
    if (rule.signal != StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate) {
      invalid(gate_path, "is only valid for semantic_tuple_and_status_predicate admission");
    }
    rule.status_transition_gate = status_transition_gate(route.at("status_transition_gate"), gate_path, rule, spec);
  }
  return rule;
}

bool is_structural(const StartupConfigAdmissionRule& rule) {
  return rule.signal == StartupConfigAdmissionSignal::status_predicate ||
         rule.signal == StartupConfigAdmissionSignal::semantic_tuple ||
         rule.signal == StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate;
}

// Two alternatives can hold together unless a VID both name is required to
// different values.
bool alternatives_compatible(const StatusPredicateAlternative& a, const StatusPredicateAlternative& b) {
  for (const auto& [vid, value] : a) {
    const auto it = b.find(vid);
    if (it != b.end() && it->second != value) return false;
  }
  return true;
}

bool predicates_may_overlap(const StatusPredicate& a, const StatusPredicate& b) {
  for (const auto& alternative_a : a) {
    for (const auto& alternative_b : b) {
      if (alternatives_compatible(alternative_a, alternative_b)) return true;
    }
  }
  return false;
}

// Start-up classification must be unique: no status can admit two
// structural routes. A route without a predicate (a bare semantic tuple)
// admits on any status, so it may only stand alone.
void check_structural_domains(const std::vector<StartupConfigAdmissionRule>& routes, const ProtocolSpec& spec) {
  std::vector<const StartupConfigAdmissionRule*> structural;
  for (const auto& rule : routes) {
    if (is_structural(rule)) structural.push_back(&rule);
  }
  for (std::size_t a = 0; a + 1 < structural.size(); ++a) {
    for (std::size_t b = a + 1; b < structural.size(); ++b) {
      const auto& first = *structural[a];
      const auto& second = *structural[b];
      const bool overlap = !first.status_predicate || !second.status_predicate ||
                           predicates_may_overlap(spec.status_predicates.at(*first.status_predicate),
                                                  spec.status_predicates.at(*second.status_predicate));
      if (overlap) {
        invalid(kRoutesPath, "structural route domains overlap between '" + first.id + "' and '" + second.id +
                                 "'; startup classification must be unique");
      }
    }
  }
}

// The compact configuration store's route must read with the one PrintExp
// 5.8.2 exchange that the store's evidence was captured from.
void check_compact_store_route(const DirectPrintProfile& profile, const ProtocolSpec& spec) {
  if (!profile.compact_config_store) return;
  const std::string path = "profile.compact_config_store.route_id";
  const StartupConfigAdmissionRule* route = nullptr;
  for (const auto& rule : spec.startup.config_read_admission) {
    if (rule.id == profile.compact_config_store->route_id) {
      route = &rule;
      break;
    }
  }
  if (route == nullptr) invalid(path, "does not reference a startup config-read route");
  const CommandSpec& command = spec.commands.at(route->read_command);
  if (!(command.tuple == CommandTuple{2, 3, 100}) || !(command.reply_tuple == CommandTuple{7, 3, 100})) {
    invalid(path, "must bind the exact PrintExp 5.8.2 2/3/100 -> 7/3/100 exchange");
  }
  // One record, selector mask 1.
  static const std::vector<std::uint8_t> kRequestBody = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                                                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  if (!command.records.empty() || command.suffix != kRequestBody) {
    invalid(path, "must emit the physically acknowledged one-record PrintExp 5.8.2 selector-mask-1 request body");
  }
}

}  // namespace

void read_config_read_admission(const Json& startup, const DirectPrintProfile& profile, ProtocolSpec& spec) {
  const Json& routes = startup.at("config_read_admission");
  if (!routes.is_array() || routes.empty()) invalid(kRoutesPath, "expected a non-empty specific-first route array");
  RouteClaims claims;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    spec.startup.config_read_admission.push_back(config_read_route(routes[i], element_path(kRoutesPath, i), spec, claims));
  }
  if (!claims.allowed_status || !claims.protective_alarm) {
    invalid(kRoutesPath, "must explicitly define allowed-status and protective-alarm routes");
  }
  check_structural_domains(spec.startup.config_read_admission, spec);
  check_compact_store_route(profile, spec);
}

}  // namespace profile_detail

std::optional<DirectPrintProfile> bind_direct_print_config_read_route(const DirectPrintProfile& profile,
                                                                      const std::string& route_id,
                                                                      std::string* error) {
  const auto fail = [error](std::string text) -> std::optional<DirectPrintProfile> {
    if (error != nullptr) *error = std::move(text);
    return std::nullopt;
  };
  const ProtocolSpec& protocol = profile.protocol;
  const StartupConfigAdmissionRule* route = nullptr;
  for (const auto& rule : protocol.startup.config_read_admission) {
    if (rule.id != route_id) continue;
    if (route != nullptr) return fail("Direct Print startup route '" + route_id + "' is declared more than once.");
    route = &rule;
  }
  if (route == nullptr) return fail("Direct Print startup selected unknown config-read route '" + route_id + "'.");
  if (!protocol.config_write) return fail("Direct Print startup route has no logical configuration read contract.");
  const auto logical = protocol.commands.find(protocol.config_write->read_command);
  const auto routed = protocol.commands.find(route->read_command);
  if (logical == protocol.commands.end() || routed == protocol.commands.end() || !routed->second.reply_tuple) {
    return fail("Direct Print startup route '" + route_id + "' has an incomplete config-read command binding.");
  }
  std::optional<DirectPrintProfile> bound(profile);
  bound->protocol.commands[protocol.config_write->read_command] = routed->second;
  if (error != nullptr) error->clear();
  return bound;
}

}  // namespace dtf::direct_print
