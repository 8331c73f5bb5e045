#pragma once

// Job settings as a strict JSON document embedded in other documents (the
// ready-output catalogue, the workspace session's per-row overrides). The
// decoder refuses anything it does not fully understand: every key known,
// every required key present, every value of its kind and in its range.
// The first violation throws std::invalid_argument "Saved job settings
// field '<path>' <text>"; the caller's value is replaced only when all of
// the document was accepted. The encoder never hands out a document the
// decoder would refuse: it decodes its own result first.

#include <nlohmann/json.hpp>

#include "settings/job/job_settings.h"

namespace dtf::job_session_detail {

template <typename T>
nlohmann::json encode_document(const T& value);
template <typename T>
void decode_document(const nlohmann::json& document, T& value);

// "schema_version" 1, or 2 with "tavik" and "tavik_profile" for a
// vendor-printer device; the remembered vendor-printer preferences and the
// saved board output are not carried.
template <>
nlohmann::json encode_document<JobSettings>(const JobSettings& value);
template <>
void decode_document<JobSettings>(const nlohmann::json& document, JobSettings& value);

}  // namespace dtf::job_session_detail
