#include "core/foundation/sha256.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

DirectPrintProfile parse_profile(const Json& document, const std::filesystem::path& path, std::string_view text) {
  const std::string root = "profile";
  exact_keys(document,
             {"schema_version", "profile_id", "display_name", "support", "endpoint_suggestion", "process_interlock",
              "fingerprint", "ready_file", "protocol", "encoder", "job_start_records", "pass_info_records",
              "pass_end_records", "wire_protocol_dialects", "classification_matrix", "nozzle_check", "operations",
              "settings", "eclosion_engine", "service_strip", "live_print_geometry"},
             {"media_feed", "record_source_bindings", "retired_persisted_setting_ids", "compact_config_store",
              "factory_pack_store"},
             root);

  DirectPrintProfile profile;
  profile.schema_version = integer_value<std::uint32_t>(document.at("schema_version"), "profile.schema_version", 2, 2);
  profile.profile_id = string_value(document.at("profile_id"), "profile.profile_id", false);
  profile.display_name = string_value(document.at("display_name"), "profile.display_name", false);

  // The order of the sections is part of the contract: the stores exist
  // before the protocol's start-up routes check one of them, and a profile
  // with several faults reports the earliest section's.
  read_config_stores(document, path, profile);
  read_identity_sections(document, profile);
  profile.ready_file = ready_file_spec(document);
  read_protocol_section(document, path, profile);

  // The encoder, geometry, record lists, wire dialects, classification
  // matrix, nozzle check, settings, eclosion engine and operations sections
  // are required keys; their parsers and the checks across sections come
  // with the job builder and the protocol runner that read them.

  // Set only once every check has passed.
  profile.source_path = path;
  profile.document_sha256 = sha256_hex(text);
  return profile;
}

}  // namespace dtf::direct_print::profile_detail
