#pragma once

#include <nlohmann/json.hpp>

#include "settings/job/job_settings.h"

namespace dtf {

// The job settings that belong to a colour calibration, as linearization
// files and colour-configuration packages carry them in "job_settings":
// device and print mode, channel map, ICC settings, sheet geometry, white
// generation and choke, resampling and the ink budgets.

// The subset of the resolved job. Throws std::runtime_error
// "Invalid ICC settings: <reason>" when the ICC settings are not valid;
// nothing is returned then.
nlohmann::json job_to_json(const JobSettings& job);

// `current` with the subset laid over it, tolerantly: members of another
// JSON type are skipped, numbers clamped, unknown tokens fall back (their
// readers warn), older key names are read when the newer is absent, and
// the result is normalised for its device. A subset that is not an object
// changes nothing. Throws std::runtime_error
// "Invalid imported ICC settings: <reason>" for ICC settings that fail
// validation.
JobSettings job_from_json(const nlohmann::json& subset, const JobSettings& current);

// A JSON number as single precision; a magnitude beyond the float range
// becomes an infinity (never an undefined conversion). False for a value
// that is not a number.
bool json_number_to_float(const nlohmann::json& value, float& out);

}  // namespace dtf
