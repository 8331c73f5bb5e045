#pragma once

// The service's RIP members: the rows whose job is queued or running, the
// job coordinator, the completions waiting for the operator's choice, and
// the disk-cache files rows own.

#include <deque>
#include <functional>
#include <future>

#include "rip/driver/rip_hardware_profile.h"
#include "runtime/rip/active_rip_sources.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/rip/rip_job_records.h"
#include "runtime/rip/rip_worker.h"
#include "runtime/workspace/disk_cache_ownership.h"

namespace dtf::gui::runtime {

using RuntimeRipJobCoordinator =
    ProductGuiRipJobCoordinator<RuntimeRipJobRequest, RuntimeRipJobCompletion, RipJobWeightEstimate>;

// Starts a worker body on a thread of its own and hands back its future.
// The default is std::async with the async policy, whose future joins the
// thread when released; a starter that cannot start a thread throws.
using RuntimeRipWorkerThreadStarter =
    std::function<std::future<RuntimeRipJobCompletion>(std::function<RuntimeRipJobCompletion()>)>;

struct RipState {
  ProductGuiActiveRipSourceSession active_sources;
  // Completions that hand their request back for the operator's choice to
  // continue without a failed optional step, oldest first.
  std::deque<RuntimeRipJobCompletion> finished;
  // Which rows own which disk-cache files (kept here for the clean-up of
  // removed rows and of stale task results).
  ProductGuiRuntimeDiskCacheOwnershipStore disk_cache_ownership;
  // Empty: std::async. Tests put in a starter that fails.
  RuntimeRipWorkerThreadStarter worker_thread_starter;
  // The steps every worker runs (the RIP pipelines by default).
  RuntimeRipWorkerSteps worker_steps = RuntimeRipWorkerSteps::defaults();
  // Declared last, so that it goes first: its running workers are asked to
  // stop and joined while everything they could report into still exists.
  RuntimeRipJobCoordinator coordinator;
};

}  // namespace dtf::gui::runtime
