#pragma once

// Operator-requested diagnostics reports. This build has no report uploader:
// a request is answered "not queued" with a sentence that says so, so the
// operator is never told a report went out when it did not.

#include <string>

#include "services/diagnostics/breadcrumbs.h"

namespace dtf {

struct ManualDiagnosticsReportResult {
  bool queued = false;
  std::string report_id;
  std::string error;
  std::string evidence_note;  // non-empty when some evidence could not be included
};

ManualDiagnosticsReportResult queue_manual_diagnostics_report(const DiagnosticsFields& operation_details);

}  // namespace dtf
