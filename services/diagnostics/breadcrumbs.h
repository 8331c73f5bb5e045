#pragma once

// Breadcrumbs: short, time-stamped records of what the program did, kept in
// a bounded in-memory ring of this session for diagnostics reports, and
// written to the diagnostics log as they happen. Recording never throws and
// never blocks for long, so any code path may leave one, on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dtf {

using DiagnosticsFields = std::vector<std::pair<std::string, std::string>>;

struct DiagnosticsBreadcrumb {
  std::int64_t unix_ms = 0;
  std::string name;
  DiagnosticsFields fields;  // values sanitized
};

// The ring keeps the most recent breadcrumbs of the session.
inline constexpr std::size_t kDiagnosticsBreadcrumbCapacity = 256;
// Longer names and values are cut to this many bytes (at a UTF-8 boundary).
inline constexpr std::size_t kDiagnosticsBreadcrumbTextLimit = 512;

// Appends one breadcrumb. Control characters in the name and values become
// spaces, so a value cannot forge further lines of the log or the report.
void diagnostics_record_breadcrumb(const std::string& name, const DiagnosticsFields& fields = {}) noexcept;

// The breadcrumbs held now, oldest first.
std::vector<DiagnosticsBreadcrumb> diagnostics_recent_breadcrumbs();

// Empties the ring (tests start from a known state with it).
void diagnostics_clear_breadcrumbs();

}  // namespace dtf
