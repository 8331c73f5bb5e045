#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf {

// Linearization files (".dtflin"): the limit, gamma and optional 256-entry
// curve of each ink channel slot, as a small JSON document tagged
// "kelmorin_linearization", schema version 1. Colour-configuration packages
// reuse the header check and the "linearization" section codec.
//
// Every operation that takes an error text fills it (when given) only when
// it fails, and returns false then.

// Largest linearization file read, in bytes.
inline constexpr std::uint64_t kLinearizationFileMaxBytes = 2097152;

// All twenty channels, without job settings.
bool export_linearization_file(const std::string& path, const RipSettings& settings, std::string* error);
// The channels linearization covers for the resolved job, plus its
// "job_settings". Lets the "Invalid ICC settings: " error of the job
// settings writer through; nothing is written then.
bool export_linearization_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                               std::string* error);
// `out` becomes `base` with its channels replaced from the file; use it only
// after true. "job_settings" in the file is ignored. A header member of the
// wrong JSON type raises the JSON library's type error.
bool import_linearization_file(const std::string& path, const RipSettings& base, RipSettings& out, std::string* error);

// {"channels": {...}} for the listed slots in list order; indices above 19
// are skipped.
nlohmann::json linearization_to_json(const RipSettings& settings, const std::vector<int>& channel_indices);

// "type" must equal `expected_type` and "schema_version" must be 1. A
// present "type" that is not a string, or "schema_version" that is not a
// number, raises the JSON library's type error.
bool validate_package_header(const nlohmann::json& root, const char* expected_type, std::string* error);

// Lays a linearization section over `base` into `out`: C, M, Y, K and W are
// required, other slots keep the base's values when absent; limits, gammas
// and curve entries are clamped to their ranges.
bool apply_linearization_json(const nlohmann::json& section, const RipSettings& base, RipSettings& out,
                              std::string* error);

namespace linearization_file_detail {

// Whole seconds since 1970-01-01 UTC, in decimal: the "created_at" of
// linearization files and packages.
std::string created_at_now();

}  // namespace linearization_file_detail

}  // namespace dtf
