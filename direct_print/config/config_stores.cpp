#include "core/foundation/sha256.h"
#include "direct_print/profile/profile_files_internal.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

// The one PrintExp 5.8.2 exchange both stores rest on: selector mask 1,
// the separately retained isolated-runtime request {3,0,1,2} and reply
// package kind 0.
bool is_printexp_582_request(std::int32_t selector_mask, const std::vector<std::int32_t>& request_values,
                             std::uint8_t package_kind) {
  return selector_mask == 1 && request_values == std::vector<std::int32_t>{3, 0, 1, 2} && package_kind == 0;
}

std::vector<std::int32_t> request_record_values(const Json& value, const std::string& path) {
  const auto values = fixed_integer_array<std::int32_t, 4>(value, path, -2147483648LL, 2147483647u);
  return {values.begin(), values.end()};
}

// Reads the store's file and compares its digest with the declared one.
void verify_store_file(const std::filesystem::path& profile_path, const std::filesystem::path& relative,
                       const std::string& sha256, const std::string& section_path, const char* mismatch) {
  const std::filesystem::path file = profile_path.parent_path() / relative;
  const std::string bytes =
      read_binary_file(profile_path, file, member_path(section_path, "relative_path"), kMaxProfileDataFileBytes);
  if (sha256_hex(bytes) != sha256) invalid(member_path(section_path, "sha256"), mismatch);
}

DirectPrintCompactConfigStoreSpec compact_config_store_spec(const Json& value, const std::string& path,
                                                            const std::filesystem::path& profile_path) {
  exact_keys(value,
             {"algorithm", "route_id", "startup_request_selector_mask", "isolated_printexp_request_record_values",
              "response_package_kind", "relative_path", "sha256", "identity_fields"},
             {}, path);
  DirectPrintCompactConfigStoreSpec spec;
  const std::string algorithm_path = member_path(path, "algorithm");
  spec.algorithm = string_value(value.at("algorithm"), algorithm_path, false);
  if (spec.algorithm != "printexp-582-selector0-xpv-hydration-v4") {
    invalid(algorithm_path, "unsupported compact configuration hydration algorithm");
  }
  spec.route_id = string_value(value.at("route_id"), member_path(path, "route_id"), false);
  spec.startup_request_selector_mask = integer_value<std::int32_t>(
      value.at("startup_request_selector_mask"), member_path(path, "startup_request_selector_mask"), 1, 1);
  spec.isolated_printexp_request_record_values = request_record_values(
      value.at("isolated_printexp_request_record_values"), member_path(path, "isolated_printexp_request_record_values"));
  spec.response_package_kind = integer_value<std::uint8_t>(value.at("response_package_kind"),
                                                           member_path(path, "response_package_kind"), 0, 3);
  if (!is_printexp_582_request(spec.startup_request_selector_mask, spec.isolated_printexp_request_record_values,
                               spec.response_package_kind)) {
    invalid(path,
            "PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separately retained "
            "isolated-runtime request {3,0,1,2}, and response package kind 0");
  }
  spec.relative_path = profile_relative_path(value.at("relative_path"), member_path(path, "relative_path")).string();
  spec.sha256 = sha256_value(value.at("sha256"), member_path(path, "sha256"));

  const std::string fields_path = member_path(path, "identity_fields");
  const Json& fields = value.at("identity_fields");
  if (!fields.is_array() || fields.empty()) invalid(fields_path, "expected a non-empty array");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string field_path = element_path(fields_path, i);
    const Json& field = fields[i];
    exact_keys(field, {"record_id", "slot", "wire_type"}, {}, field_path);
    DirectPrintCompactConfigIdentityFieldSpec entry;
    entry.record_id = integer_value<std::uint16_t>(field.at("record_id"), member_path(field_path, "record_id"), 0, 65535);
    entry.slot = integer_value<std::uint16_t>(field.at("slot"), member_path(field_path, "slot"), 0, 65535);
    entry.wire_type = integer_value<std::uint8_t>(field.at("wire_type"), member_path(field_path, "wire_type"), 0, 255);
    for (const auto& earlier : spec.identity_fields) {
      if (earlier == entry) invalid(field_path, "duplicates a compact identity field");
    }
    spec.identity_fields.push_back(entry);
  }

  verify_store_file(profile_path, spec.relative_path, spec.sha256, path,
                    "compact configuration manifest SHA-256 mismatch");
  return spec;
}

DirectPrint582FactoryPackStoreSpec factory_pack_store_spec(const Json& value, const std::string& path,
                                                           const std::filesystem::path& profile_path) {
  exact_keys(value,
             {"algorithm", "route_id", "startup_request_selector_mask", "isolated_printexp_request_record_values",
              "response_scalar_header_values", "response_package_kind", "card_init_factory_id_offset",
              "relative_path", "sha256"},
             {}, path);
  DirectPrint582FactoryPackStoreSpec spec;
  const std::string algorithm_path = member_path(path, "algorithm");
  spec.algorithm = string_value(value.at("algorithm"), algorithm_path, false);
  if (spec.algorithm != "printexp-582-cardinit-factory-pack-v1") {
    invalid(algorithm_path, "unsupported PrintExp factory-pack algorithm");
  }
  spec.route_id = string_value(value.at("route_id"), member_path(path, "route_id"), false);
  spec.startup_request_selector_mask = integer_value<std::int32_t>(
      value.at("startup_request_selector_mask"), member_path(path, "startup_request_selector_mask"), 1, 1);
  spec.isolated_printexp_request_record_values = request_record_values(
      value.at("isolated_printexp_request_record_values"), member_path(path, "isolated_printexp_request_record_values"));

  const std::string scalars_path = member_path(path, "response_scalar_header_values");
  const Json& scalars = value.at("response_scalar_header_values");
  if (!scalars.is_array() || scalars.size() != spec.response_scalar_header_values.size()) {
    invalid(scalars_path, "expected five scalar constraints");
  }
  for (std::size_t i = 0; i < spec.response_scalar_header_values.size(); ++i) {
    if (scalars[i].is_null()) continue;
    spec.response_scalar_header_values[i] =
        integer_value<std::int64_t>(scalars[i], element_path(scalars_path, i), kAnyMinimum, 9223372036854775807u);
  }

  spec.response_package_kind = integer_value<std::uint8_t>(value.at("response_package_kind"),
                                                           member_path(path, "response_package_kind"), 0, 3);
  spec.card_init_factory_id_offset = integer_value<std::uint32_t>(
      value.at("card_init_factory_id_offset"), member_path(path, "card_init_factory_id_offset"), 0, 4096);
  if (!is_printexp_582_request(spec.startup_request_selector_mask, spec.isolated_printexp_request_record_values,
                               spec.response_package_kind) ||
      spec.card_init_factory_id_offset != 27) {
    invalid(path,
            "PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separate isolated-runtime "
            "request {3,0,1,2}, CardInit kind 0, and factory-ID offset 27");
  }
  spec.relative_path = profile_relative_path(value.at("relative_path"), member_path(path, "relative_path")).string();
  spec.sha256 = sha256_value(value.at("sha256"), member_path(path, "sha256"));
  verify_store_file(profile_path, spec.relative_path, spec.sha256, path, "factory-pack catalog SHA-256 mismatch");
  return spec;
}

}  // namespace

void read_config_stores(const Json& root, const std::filesystem::path& profile_path, DirectPrintProfile& profile) {
  if (has_key(root, "compact_config_store")) {
    profile.compact_config_store =
        compact_config_store_spec(root.at("compact_config_store"), "profile.compact_config_store", profile_path);
  }
  if (has_key(root, "factory_pack_store")) {
    profile.factory_pack_store =
        factory_pack_store_spec(root.at("factory_pack_store"), "profile.factory_pack_store", profile_path);
  }
}

}  // namespace dtf::direct_print::profile_detail
