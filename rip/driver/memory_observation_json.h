#pragma once

#include <nlohmann/json.hpp>

#include "rip/driver/memory_budget_pool.h"

namespace dtf {

// The sixteen members of a memory snapshot, under the names every memory
// document of the RIP uses for them, in declaration order.
nlohmann::ordered_json system_memory_snapshot_json(const SystemMemorySnapshot& snapshot);

// The "zuvra.rip.memory_budget.v1" document of one working-memory
// reservation: the schema, the snapshot, then every other field, each under
// its own name and in that order. Byte counts are unsigned integers, flags
// booleans.
nlohmann::ordered_json rip_working_memory_observation_json(const RipWorkingMemoryObservation& observation);

}  // namespace dtf
