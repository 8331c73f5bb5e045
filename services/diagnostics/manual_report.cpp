#include "services/diagnostics/manual_report.h"

namespace dtf {

ManualDiagnosticsReportResult queue_manual_diagnostics_report(const DiagnosticsFields&) {
  ManualDiagnosticsReportResult result;
  result.error = "Diagnostic report delivery is not available in this build.";
  return result;
}

}  // namespace dtf
