#include "settings/devices/tavik_model.h"

#include <stdexcept>

namespace dtf::tavik {

const char* model_token(Model model) {
  switch (model) {
    case Model::r600: return "r600";
    case Model::r900: return "r900";
  }
  throw std::invalid_argument("Unsupported Tavik model; open Printer Settings to select a supported model.");
}

Model parse_model(const std::string& token) {
  if (token == "r600") return Model::r600;
  if (token == "r900") return Model::r900;
  throw std::invalid_argument("Unsupported Tavik model '" + token + "'.");
}

}  // namespace dtf::tavik
