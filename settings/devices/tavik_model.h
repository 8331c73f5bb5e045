#pragma once

#include <cstdint>
#include <string>

namespace dtf::tavik {

// The vendor printer family: the R600 family (TK-R600 / R607) and the R900
// family (TK-R900 / R907). Stored as "r600" / "r900".
enum class Model : std::uint8_t { r600 = 0, r900 = 1 };

// "r600" or "r900"; any other value throws std::invalid_argument.
const char* model_token(Model model);

// Exact, case-sensitive inverse of model_token; throws std::invalid_argument
// naming the text for anything else.
Model parse_model(const std::string& token);

}  // namespace dtf::tavik
