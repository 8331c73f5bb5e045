#include <set>

#include "core/foundation/string_util.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

void read_support(const Json& root, DirectPrintProfile& profile) {
  const std::string path = "profile.support";
  const Json& support = require_object(root, "support", "profile");
  exact_keys(support, {"transmission_enabled", "evidence_contract", "evidence_commit", "scope"}, {}, path);
  profile.transmission_enabled =
      boolean_value(support.at("transmission_enabled"), member_path(path, "transmission_enabled"));
  profile.evidence_contract =
      string_value(support.at("evidence_contract"), member_path(path, "evidence_contract"), false);
  profile.evidence_commit = string_value(support.at("evidence_commit"), member_path(path, "evidence_commit"), false);
  profile.scope = string_value(support.at("scope"), member_path(path, "scope"), false);
}

void read_endpoint_suggestion(const Json& root, DirectPrintProfile& profile) {
  const std::string path = "profile.endpoint_suggestion";
  const Json& endpoint = require_object(root, "endpoint_suggestion", "profile");
  exact_keys(endpoint, {"host", "port"}, {}, path);
  profile.host = string_value(endpoint.at("host"), member_path(path, "host"), false);
  profile.port = integer_value<std::uint16_t>(endpoint.at("port"), member_path(path, "port"), 1, 65535);
}

void read_process_interlock(const Json& root, DirectPrintProfile& profile) {
  const std::string path = "profile.process_interlock";
  const Json& interlock = require_object(root, "process_interlock", "profile");
  exact_keys(interlock, {"image_names"}, {}, path);
  const std::string names_path = member_path(path, "image_names");
  const Json& names = interlock.at("image_names");
  if (!names.is_array() || names.empty()) invalid(names_path, "expected non-empty array");
  // Executable image names are matched without regard to ASCII case, so
  // two that differ only in case would name one program twice.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name = string_value(names[i], element_path(names_path, i), false);
    if (!seen.insert(lower_ascii(name)).second) invalid(names_path, "duplicate process image");
    profile.image_names.push_back(std::move(name));
  }
}

ProfileValueKind fingerprint_kind(const Json& value, const std::string& path) {
  const std::string text = string_value(value, path, false);
  if (text == "integer") return ProfileValueKind::integer;
  if (text == "number") return ProfileValueKind::number;
  if (text == "string") return ProfileValueKind::string;
  if (text == "array_byte_fill") return ProfileValueKind::array_byte_fill;
  invalid(path, "unsupported fingerprint kind");
}

FingerprintRequirement fingerprint_requirement(const Json& field, const std::string& path) {
  exact_keys(field, {"name", "record_id", "wire_type", "kind", "equals"}, {"count", "string_match"}, path);
  FingerprintRequirement requirement;
  requirement.name = string_value(field.at("name"), member_path(path, "name"), false);
  requirement.record_id = integer_value<std::uint16_t>(field.at("record_id"), member_path(path, "record_id"), 0, 65535);
  requirement.wire_type = integer_value<std::uint8_t>(field.at("wire_type"), member_path(path, "wire_type"), 0, 255);
  if (has_key(field, "count")) {
    requirement.count =
        integer_value<std::uint32_t>(field.at("count"), member_path(path, "count"), 1, 4294967295u);
  }
  requirement.kind = fingerprint_kind(field.at("kind"), member_path(path, "kind"));
  if (requirement.kind == ProfileValueKind::array_byte_fill &&
      (!requirement.count || requirement.wire_type < 128)) {
    invalid(path, "array_byte_fill requires an array wire type and count");
  }

  const std::string equals_path = member_path(path, "equals");
  const Json& equals = field.at("equals");
  switch (requirement.kind) {
    case ProfileValueKind::integer:
      requirement.equals = integer_value<std::int64_t>(equals, equals_path, kAnyMinimum, kAnyMaximum);
      break;
    case ProfileValueKind::number:
      requirement.equals = number_value(equals, equals_path);
      break;
    case ProfileValueKind::string:
      requirement.equals = string_value(equals, equals_path, true);
      break;
    case ProfileValueKind::array_byte_fill:
      requirement.equals = integer_value<std::int64_t>(equals, equals_path, 0, 255);
      break;
  }

  if (has_key(field, "string_match")) {
    const std::string match_path = member_path(path, "string_match");
    if (requirement.kind != ProfileValueKind::string) {
      invalid(match_path, "is supported only for string fingerprint fields");
    }
    const std::string match = string_value(field.at("string_match"), match_path, false);
    if (match == "exact") {
      requirement.string_match = FingerprintStringMatch::exact;
    } else if (match == "starts_with") {
      requirement.string_match = FingerprintStringMatch::starts_with;
    } else {
      invalid(match_path, "expected exact or starts_with");
    }
  }
  return requirement;
}

void read_fingerprint(const Json& root, DirectPrintProfile& profile) {
  const std::string path = "profile.fingerprint";
  const Json& fingerprint = require_object(root, "fingerprint", "profile");
  exact_keys(fingerprint, {"metadata", "parser", "required_xpv_fields"}, {}, path);
  // Describes where the values come from; required, never kept.
  if (!fingerprint.at("metadata").is_object()) invalid(member_path(path, "metadata"), "expected object");
  profile.parser = string_value(fingerprint.at("parser"), member_path(path, "parser"), false);

  const std::string fields_path = member_path(path, "required_xpv_fields");
  const Json& fields = fingerprint.at("required_xpv_fields");
  if (!fields.is_array() || fields.empty()) invalid(fields_path, "expected non-empty array");
  std::set<std::string> names;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string field_path = element_path(fields_path, i);
    FingerprintRequirement requirement = fingerprint_requirement(fields[i], field_path);
    if (!names.insert(requirement.name).second) invalid(member_path(field_path, "name"), "duplicate fingerprint field");
    profile.required_xpv_fields.push_back(std::move(requirement));
  }
}

}  // namespace

void read_identity_sections(const Json& root, DirectPrintProfile& profile) {
  read_support(root, profile);
  read_endpoint_suggestion(root, profile);
  read_process_interlock(root, profile);
  read_fingerprint(root, profile);
}

}  // namespace dtf::direct_print::profile_detail
