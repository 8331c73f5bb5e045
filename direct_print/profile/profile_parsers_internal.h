#pragma once

// The parsers of the profile document, in the order the loader calls them.
// Each reads one section or sub-object through the value readers and throws
// the validation error ("<JSON path>: <reason>") at the first violation.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "direct_print/profile/direct_print_profile.h"
#include "direct_print/profile/profile_values_internal.h"
#include "direct_print/profile/table_asset.h"

namespace dtf::direct_print::profile_detail {

// The whole document: `path` is the file it was read from, `text` its bytes.
DirectPrintProfile parse_profile(const Json& document, const std::filesystem::path& path, std::string_view text);

// "compact_config_store" and "factory_pack_store" of the root, when present.
void read_config_stores(const Json& root, const std::filesystem::path& profile_path, DirectPrintProfile& profile);

// "support", "endpoint_suggestion", "process_interlock", "fingerprint".
void read_identity_sections(const Json& root, DirectPrintProfile& profile);

ReadyFileSpec ready_file_spec(const Json& root);

// The whole protocol section; the start-up part checks the route of the
// compact configuration store already in `profile`.
void read_protocol_section(const Json& root, const std::filesystem::path& profile_path, DirectPrintProfile& profile);

// Steps of the protocol section, in order, each on the protocol object.
void read_protocol_framing(const Json& protocol, ProtocolSpec& spec);
void read_protocol_status_sections(const Json& protocol, const std::filesystem::path& profile_path,
                                   ProtocolSpec& spec);
void read_protocol_commands(const Json& protocol, ProtocolSpec& spec);
void read_startup_section(const Json& protocol, const DirectPrintProfile& profile, ProtocolSpec& spec);
void read_config_read_admission(const Json& startup, const DirectPrintProfile& profile, ProtocolSpec& spec);
void read_job_start_section(const Json& protocol, ProtocolSpec& spec);

DirectPrintDiagnosticSpec diagnostic_spec(const Json& value, const std::string& path,
                                          const std::filesystem::path& profile_path);

std::vector<RecordTemplate> records(const Json& value, const std::string& path);

XpvFieldBindingSpec xpv_field_binding_spec(const Json& value, const std::string& path);

// A table asset declaration, verified against its file; the file's bytes
// go to `bytes` when given.
DirectPrintAssetSpec asset_spec(const Json& value, const std::string& path, const std::filesystem::path& profile_path,
                                std::string* bytes);

}  // namespace dtf::direct_print::profile_detail
