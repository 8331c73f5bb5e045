#pragma once

// Environment variables that would change printed output (forcing a source
// loading path, the legacy sheet pipeline, a debug choke strategy) are never
// honoured: the place that knows one reads it, reports a true value once per
// process, and carries on exactly as without it.

namespace dtf {

// False for null, the empty text and, ignoring case, "0", "false", "off"
// and "no"; true for anything else.
bool output_env_override_truthy_value(const char* value);

// Logs at WARN, the first time for each name in the process, that the
// override is ignored. Safe from any thread.
void log_output_env_override_ignored_once(const char* name);

}  // namespace dtf
