#pragma once

// The scripted start used to prove an installed update: one raster is
// imported before the window opens, optionally moved into a new nest, and
// optionally queued for the RIP as the window's first command. Messages go
// to standard error only.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct SeedStartupRequest {
  std::string seed_raster;     // UTF-8 (or the raw bytes of a non-UTF-8 name)
  std::string seed_nest_mode;  // "box", "vector" or "vector_grouped" make a nest
  bool create_seed_nest = false;
  bool run_seed_rip = false;
  std::int64_t import_timeout_ms = 30000;
};

inline constexpr int kSeedImportFailedExitCode = 19;
inline constexpr int kSeedTargetMissingExitCode = 20;
inline constexpr int kSeedImportTimeoutExitCode = 21;

// 0 when the seed row (or its nest) exists and is selected, with the RIP
// command appended when asked; otherwise the exit code above.
int run_seed_startup(ProductQtRuntimeService& service, const SeedStartupRequest& request,
                     std::vector<dtf::qtui::MainWindowCommandRequest>& startup_commands);

}  // namespace dtf::gui::runtime
