// Stands in until the archive-to-installer migration exists: there is
// never a migration to run, so start-up goes on at once.
#include "runtime/startup/first_run_migration.h"

namespace dtf::gui::runtime {

void perform_first_run_migration(const std::wstring&) {}

}  // namespace dtf::gui::runtime
