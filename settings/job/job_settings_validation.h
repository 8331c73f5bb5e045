#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/job/job_settings.h"
#include "settings/job/job_settings_json.h"

namespace dtf {

// The strict checks every job settings document passes before it is read
// and before a file is written or overwritten. The first failing check ends
// the run; its sentence goes to `error` (when given). Nothing is corrected
// and nothing is logged here.

// The JSON value kinds a job settings field may have.
enum class JobFieldKind { string, boolean, number, integer, array, object };

// "name", or "prefix.name" under a prefix ("icc.intent").
std::string job_settings_field_path(std::string_view prefix, std::string_view name);

// Passes when the key is absent or the value is not an object; otherwise the
// value must have the kind and its limits: strings at most 32768 bytes,
// numbers finite and within float range, integers within 32-bit int.
bool validate_optional_job_field_type(const nlohmann::json& object, std::string_view key, JobFieldKind kind,
                                      std::string* error, std::string_view prefix = {});

// Fails for the first key, in byte order, not in `allowed`.
bool reject_unknown_job_fields(const nlohmann::json& object, std::span<const std::string_view> allowed,
                               std::string* error, std::string_view prefix = {});

// Checks a whole document. `base` supplies what an absent key means for the
// device rules (board, head, channel map, ICC). When the document holds
// "tavik_printers", the preferences and saved board output it holds are
// stored in the out parameters (when given) as soon as they are read; they
// mean something only when the whole check passes. Exceptions of the
// catalogue operations (the refusal of a vendor-printer channel map) pass
// through.
bool validate_job_settings_schema(const nlohmann::json& document, const JobSettings& base, std::string* error,
                                  TavikPrinterPreferencesMap* printers = nullptr,
                                  std::optional<SavedBoardOutput>* board_output = nullptr);

// Checks the "icc" object against the channel map it may feed; unknown keys
// are refused only in unversioned documents.
bool validate_job_settings_icc_schema(const nlohmann::json& icc, const std::vector<OutputChannelAssignment>& map,
                                      const IccSettings& base, bool versioned, std::string* error);

}  // namespace dtf
