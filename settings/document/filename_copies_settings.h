#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/filename_copy_markers.h"

namespace dtf {

// Strict reader of the "filename_copies" member; "markers" may be one text
// (split at commas, semicolons, tabs and line breaks) or an array.
bool filename_copies_from_json_checked(const nlohmann::json& member, FilenameCopiesSettings& settings,
                                       std::string& error, std::vector<std::string>* unrecognized = nullptr);
// Always the three members; markers as the normalised array.
nlohmann::json filename_copies_to_json(const FilenameCopiesSettings& settings);

}  // namespace dtf
