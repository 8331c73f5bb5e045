#include "rip/compositor/output_env_override.h"

#include <mutex>
#include <set>
#include <string>

#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"

namespace dtf {

bool output_env_override_truthy_value(const char* value) {
  if (value == nullptr || value[0] == '\0') return false;
  const std::string v = lower_ascii(value);
  return !(v == "0" || v == "false" || v == "off" || v == "no");
}

void log_output_env_override_ignored_once(const char* name) {
  // Never destroyed, so a worker still running at exit can report safely.
  static auto* const mutex = new std::mutex;
  static auto* const reported = new std::set<std::string>;
  const std::string key = name == nullptr ? std::string() : std::string(name);
  {
    std::lock_guard<std::mutex> lock(*mutex);
    if (!reported->insert(key).second) return;
  }
  Logger::instance().log(LogLevel::WARN, "RIP output env override ignored in production/release: ",
                         key.empty() ? std::string("<unknown>") : key,
                         " (enable DTF_ENABLE_RIP_DEBUG_ENV_OVERRIDES or KELMORIN_ALLOW_OUTPUT_ENV_OVERRIDES for dev "
                         "builds)");
}

}  // namespace dtf
