#pragma once

// The scripted seed start-up of the command line (--seed-raster,
// --create-seed-nest-on-start, --seed-nest-mode, --run-seed-rip-on-start):
// the seed raster is imported through the service, optionally laid into a
// new nest, selected, and its Send to RIP becomes a start-up command of the
// window. The program's entry runs it after constructing the service and
// before the window opens; its messages go to standard error only.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeSeedStartupOptions {
  std::string seed_raster;  // UTF-8; empty: no seed start-up
  bool create_seed_nest = false;
  std::string seed_nest_mode;  // "box", "vector" or "vector_grouped"
  bool run_seed_rip = false;
  std::uint32_t import_wait_ms = 30000;
  // Called while the import runs, to keep the event loop alive (processing
  // events without user input); may be empty.
  std::function<void()> process_events;
};

struct RuntimeSeedStartupResult {
  // 0, or the process exit code: 19 the seed could not be added, 20 no
  // seed target exists, 21 the import did not finish in time.
  int exit_code = 0;
  std::string target_row_id;
  // What the window runs first: the Send to RIP of the target.
  std::vector<dtf::qtui::MainWindowCommandRequest> startup_commands;
};

RuntimeSeedStartupResult run_runtime_seed_startup(ProductQtRuntimeService& service,
                                                  const RuntimeSeedStartupOptions& options, std::ostream& errors);

}  // namespace dtf::gui::runtime
