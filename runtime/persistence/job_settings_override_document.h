#pragma once

// A row's job-settings override as a JSON document (the workspace session
// keeps one per row that has an override): only the members that are set,
// plus the ICC override mode. Same field rules, paths and messages as the
// job settings document; every member is optional except "schema_version"
// and "icc_mode", and custom ICC settings are required for a custom mode.

#include <nlohmann/json.hpp>

#include "runtime/persistence/job_settings_document.h"

namespace dtf::job_session_detail {

template <>
nlohmann::json encode_document<JobSettingsOverride>(const JobSettingsOverride& value);
template <>
void decode_document<JobSettingsOverride>(const nlohmann::json& document, JobSettingsOverride& value);

}  // namespace dtf::job_session_detail
