// The desktop program's entry: the arguments in the runtime's wide form,
// the installation's distribution mode, and the runtime entry, whose result
// is the exit code. main() itself prints nothing and parses no switch.
#include <clocale>
#include <utility>

#include "app/runtime_entry.h"
#include "runtime/startup/process_arguments.h"
#include "services/diagnostics/process_diagnostics.h"
#include "services/updates/distribution_mode.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  dtf::gui::runtime::ProductGuiRuntimeMainRequest request;
  if (argc >= 1 && argv != nullptr) {
    for (int i = 0; i < argc; ++i) request.arguments.push_back(dtf::gui::runtime::widen_process_argument(argv[i]));
  }
  const dtf::DistributionModeInfo mode = dtf::classify_current_process_distribution_mode();
  request.installer_migration_required = dtf::distribution_mode_requires_installer_migration(mode.kind);
  request.installer_migration_handler = [] { return 18; };
  const int result = dtf::gui::runtime::run_product_gui_runtime(std::move(request));
  dtf::compact_diagnostics::clean_shutdown_intent(result);
  return result;
}
