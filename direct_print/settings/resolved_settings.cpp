#include "direct_print/settings/resolved_settings.h"

namespace dtf::direct_print {

std::optional<std::string> ResolvedDirectPrintSettings::text(const std::string& id) const {
  const auto it = values.find(id);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> ResolvedDirectPrintSettings::boolean(const std::string& id) const {
  const auto it = values.find(id);
  if (it == values.end()) return std::nullopt;
  if (it->second == "true") return true;
  if (it->second == "false") return false;
  return std::nullopt;
}

}  // namespace dtf::direct_print
