#include <cerrno>
#include <cstdlib>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print {

bool status_satisfies_predicate(const DirectPrintStatusValues& status, const StatusPredicate& predicate) {
  for (const StatusPredicateAlternative& alternative : predicate) {
    bool all = true;
    for (const auto& [vid, expected] : alternative) {
      const auto it = status.find(vid);
      if (it == status.end() || it->second != expected) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

namespace profile_detail {

namespace {

const std::string kProtocolPath = "profile.protocol";

// A VID written as an object key in decimal, read the way strtoul does
// (leading blanks and a sign accepted), then held to the whole key and to
// 16 bits.
std::uint16_t vid_key(const std::string& key, const std::string& object_path) {
  const std::string path = member_path(object_path, key);
  const char* begin = key.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(begin, &end, 10);
  if (end == begin || errno == ERANGE) invalid(path, "VID key must be decimal");
  if (static_cast<std::size_t>(end - begin) != key.size() || number >= 65536) invalid(path, "VID key is out of range");
  return static_cast<std::uint16_t>(number);
}

// Reads the members of an object of VID keys into `out`. Two keys that name
// one VID (7 and 07) keep the value of the first in key order.
void read_vid_values(const Json& object, const std::string& object_path, std::map<std::uint16_t, std::int64_t>& out) {
  for (const auto& [key, value] : object.items()) {
    const std::uint16_t vid = vid_key(key, object_path);
    const auto number = integer_value<std::int64_t>(value, member_path(object_path, key), kAnyMinimum, kAnyMaximum);
    out.emplace(vid, number);
  }
}

void read_status_predicates(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "status_predicates");
  const Json& predicates = require_object(protocol, "status_predicates", kProtocolPath);
  if (predicates.empty()) invalid(path, "must not be empty");
  for (const auto& [name, value] : predicates.items()) {
    const std::string predicate_path = member_path(path, name);
    std::vector<std::pair<const Json*, std::string>> alternatives;
    if (value.is_object()) {
      alternatives.emplace_back(&value, predicate_path);
    } else if (value.is_array() && !value.empty()) {
      for (std::size_t i = 0; i < value.size(); ++i) alternatives.emplace_back(&value[i], element_path(predicate_path, i));
    } else {
      invalid(predicate_path, "expected a non-empty object or array of alternatives");
    }
    StatusPredicate predicate;
    for (const auto& [alternative_json, alternative_path] : alternatives) {
      if (!alternative_json->is_object() || alternative_json->empty()) {
        invalid(alternative_path, "expected non-empty object");
      }
      StatusPredicateAlternative alternative;
      read_vid_values(*alternative_json, alternative_path, alternative);
      for (const auto& earlier : predicate) {
        if (earlier == alternative) invalid(alternative_path, "duplicates an earlier alternative");
      }
      predicate.push_back(std::move(alternative));
    }
    spec.status_predicates[name] = std::move(predicate);
  }
}

void read_panel_actions(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "panel_actions");
  const Json& actions = require_object(protocol, "panel_actions", kProtocolPath);
  if (actions.empty()) invalid(path, "must declare the supported physical-panel actions");
  for (const auto& [name, value] : actions.items()) {
    const std::string action_path = member_path(path, name);
    exact_keys(value, {"tuple"}, {"integer_records", "bytes_record_vid", "contains_hex"}, action_path);
    DirectPrintPanelActionSpec action;
    action.tuple = tuple_value(value.at("tuple"), member_path(action_path, "tuple"));
    if (has_key(value, "integer_records")) {
      const std::string records_path = member_path(action_path, "integer_records");
      const Json& records = require_object(value, "integer_records", action_path);
      if (records.empty()) invalid(records_path, "must not be empty");
      read_vid_values(records, records_path, action.integer_records);
    }
    const bool has_vid = has_key(value, "bytes_record_vid");
    const bool has_contains = has_key(value, "contains_hex");
    if (has_vid != has_contains) invalid(action_path, "byte matching requires bytes_record_vid and contains_hex");
    if (has_vid) {
      action.bytes_record_vid = integer_value<std::uint16_t>(value.at("bytes_record_vid"),
                                                             member_path(action_path, "bytes_record_vid"), 0, 65535);
      const std::string contains_path = member_path(action_path, "contains_hex");
      action.contains = hex_bytes(value.at("contains_hex"), contains_path);
      if (action.contains.empty()) invalid(contains_path, "must not be empty");
    }
    if (action.integer_records.empty() && !has_vid) invalid(action_path, "requires an exact record matcher");
    spec.panel_actions[name] = std::move(action);
  }
}

}  // namespace

void read_protocol_status_sections(const Json& protocol, const std::filesystem::path& profile_path,
                                   ProtocolSpec& spec) {
  if (has_key(protocol, "diagnostics")) {
    spec.diagnostics = diagnostic_spec(protocol.at("diagnostics"), member_path(kProtocolPath, "diagnostics"),
                                       profile_path);
  }
  read_status_predicates(protocol, spec);
  read_panel_actions(protocol, spec);
}

}  // namespace profile_detail

}  // namespace dtf::direct_print
