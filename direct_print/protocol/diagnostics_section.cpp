#include "core/foundation/sha256.h"
#include "direct_print/profile/profile_files_internal.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

constexpr std::uint32_t kMaxDiagnosticCode = 1000000;

void read_catalog(const Json& catalog, const std::string& catalog_path, DirectPrintDiagnosticSpec& spec) {
  exact_keys(catalog, {"schema_version", "source", "source_sha256", "record_count", "entries"}, {}, catalog_path);
  integer_value<std::uint32_t>(catalog.at("schema_version"), member_path(catalog_path, "schema_version"), 1, 1);
  // Where the catalog was produced from: checked, not kept.
  string_value(catalog.at("source"), member_path(catalog_path, "source"), false);
  sha256_value(catalog.at("source_sha256"), member_path(catalog_path, "source_sha256"));
  const std::string count_path = member_path(catalog_path, "record_count");
  if (integer_value<std::uint32_t>(catalog.at("record_count"), count_path, 1, kMaxDiagnosticCode) !=
      spec.expected_entries) {
    invalid(count_path, "does not match the profile's expected entry count");
  }
  const std::string entries_path = member_path(catalog_path, "entries");
  const Json& entries = catalog.at("entries");
  if (!entries.is_array() || entries.size() != spec.expected_entries) {
    invalid(entries_path, "entry count does not match the declared catalog count");
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string entry_path = element_path(entries_path, i);
    const Json& value = entries[i];
    exact_keys(value, {"code", "source_code", "module", "type", "summary", "reason", "solution"}, {}, entry_path);
    DirectPrintDiagnosticCatalogEntry entry;
    const std::string code_path = member_path(entry_path, "code");
    entry.code = integer_value<std::uint32_t>(value.at("code"), code_path, 1, kMaxDiagnosticCode);
    entry.source_code = string_value(value.at("source_code"), member_path(entry_path, "source_code"), false);
    entry.module = string_value(value.at("module"), member_path(entry_path, "module"), false);
    entry.type = string_value(value.at("type"), member_path(entry_path, "type"), false);
    entry.summary = string_value(value.at("summary"), member_path(entry_path, "summary"), false);
    entry.reason = string_value(value.at("reason"), member_path(entry_path, "reason"), true);
    entry.solution = string_value(value.at("solution"), member_path(entry_path, "solution"), true);
    if (spec.catalog_entries.contains(entry.code)) invalid(code_path, "duplicate diagnostic code");
    const std::uint32_t code = entry.code;
    spec.catalog_entries.emplace(code, std::move(entry));
  }
}

void read_handling(const Json& handling, const std::string& path, DirectPrintDiagnosticSpec& spec) {
  if (!handling.is_array() || handling.empty()) invalid(path, "expected a non-empty array");
  for (std::size_t i = 0; i < handling.size(); ++i) {
    const std::string element = element_path(path, i);
    const Json& value = handling[i];
    exact_keys(value, {"code", "action", "operator_message_key"}, {}, element);
    const std::string code_path = member_path(element, "code");
    const auto code = integer_value<std::uint32_t>(value.at("code"), code_path, 1, kMaxDiagnosticCode);
    const auto catalogued = spec.catalog_entries.find(code);
    if (catalogued == spec.catalog_entries.end()) invalid(code_path, "references an unknown diagnostic catalog code");
    DirectPrintDiagnosticHandlingSpec entry;
    const std::string action_path = member_path(element, "action");
    entry.action = string_value(value.at("action"), action_path, false);
    if (entry.action != "pause_active_print") invalid(action_path, "unsupported diagnostic handling action");
    const std::string key_path = member_path(element, "operator_message_key");
    entry.operator_message_key = string_value(value.at("operator_message_key"), key_path, false);
    // An empty medium stops the board with an error; an automatic data
    // pause is only a warning.
    const char* required_module = nullptr;
    if (entry.operator_message_key == "media_empty") {
      required_module = "Error";
    } else if (entry.operator_message_key == "automatic_data_pause") {
      required_module = "Warning";
    } else {
      invalid(key_path, "unsupported concise operator message key");
    }
    if (catalogued->second.module != required_module) {
      invalid(code_path, "recoverable " + entry.operator_message_key + " handling must reference a catalogued " +
                             required_module);
    }
    if (spec.handling.contains(code)) invalid(code_path, "duplicates a diagnostic handling code");
    spec.handling.emplace(code, std::move(entry));
  }
}

}  // namespace

DirectPrintDiagnosticSpec diagnostic_spec(const Json& value, const std::string& path,
                                          const std::filesystem::path& profile_path) {
  exact_keys(value,
             {"decoder", "tuple", "message_record_vid", "level_record_vid", "code_record_vid", "parameter_record_vid",
              "catalog_relative_path", "catalog_sha256", "expected_entries"},
             {"handling"}, path);
  DirectPrintDiagnosticSpec spec;
  const std::string decoder_path = member_path(path, "decoder");
  spec.decoder = string_value(value.at("decoder"), decoder_path, false);
  if (spec.decoder != "printexp-6-0-0-error-catalog-v1") invalid(decoder_path, "unsupported printer diagnostic decoder");
  spec.tuple = tuple_value(value.at("tuple"), member_path(path, "tuple"));
  const auto vid = [&](const char* key) {
    return integer_value<std::uint16_t>(value.at(key), member_path(path, key), 0, 65535);
  };
  spec.message_record_vid = vid("message_record_vid");
  spec.level_record_vid = vid("level_record_vid");
  spec.code_record_vid = vid("code_record_vid");
  spec.parameter_record_vid = vid("parameter_record_vid");
  const std::uint16_t vids[] = {spec.message_record_vid, spec.level_record_vid, spec.code_record_vid,
                                spec.parameter_record_vid};
  for (std::size_t a = 0; a < 4; ++a) {
    for (std::size_t b = a + 1; b < 4; ++b) {
      if (vids[a] == vids[b]) invalid(path, "diagnostic record VIDs must be distinct");
    }
  }
  const std::string relative_path_path = member_path(path, "catalog_relative_path");
  spec.catalog_relative_path = profile_relative_path(value.at("catalog_relative_path"), relative_path_path);
  const std::string sha_path = member_path(path, "catalog_sha256");
  spec.catalog_sha256 = sha256_value(value.at("catalog_sha256"), sha_path);
  spec.expected_entries =
      integer_value<std::uint32_t>(value.at("expected_entries"), member_path(path, "expected_entries"), 1, kMaxDiagnosticCode);

  const std::filesystem::path file = profile_path.parent_path() / spec.catalog_relative_path;
  const std::string bytes = read_binary_file(profile_path, file, relative_path_path, kMaxProfileJsonBytes);
  if (sha256_hex(bytes) != spec.catalog_sha256) invalid(sha_path, "diagnostic catalog SHA-256 mismatch");
  // Parsed only once its digest matched: a malformed catalog can come only
  // from a profile that names the digest of a malformed file, and the
  // parser's own error then says what is wrong with it.
  const Json catalog = Json::parse(bytes);
  read_catalog(catalog, member_path(path, "catalog"), spec);

  if (has_key(value, "handling")) read_handling(value.at("handling"), member_path(path, "handling"), spec);
  return spec;
}

}  // namespace dtf::direct_print::profile_detail
