#include "rip/driver/memory_observation_json.h"

namespace dtf {

nlohmann::ordered_json system_memory_snapshot_json(const SystemMemorySnapshot& s) {
  nlohmann::ordered_json j;
  j["observation_source"] = s.observation_source != nullptr ? s.observation_source : "";
  j["physical_total_bytes"] = s.physical_total_bytes;
  j["physical_available_bytes"] = s.physical_available_bytes;
  j["process_used_bytes"] = s.process_used_bytes;
  j["process_resident_bytes"] = s.process_resident_bytes;
  j["process_private_or_footprint_observed"] = s.process_private_or_footprint_observed;
  j["process_private_or_footprint_bytes"] = s.process_private_or_footprint_bytes;
  j["process_swapped_bytes"] = s.process_swapped_bytes;
  j["allocation_available_bytes"] = s.allocation_available_bytes;
  j["hard_limits_observed"] = s.hard_limits_observed;
  j["process_commit_limit_bytes"] = s.process_commit_limit_bytes;
  j["process_commit_available_bytes"] = s.process_commit_available_bytes;
  j["process_virtual_total_bytes"] = s.process_virtual_total_bytes;
  j["process_virtual_available_bytes"] = s.process_virtual_available_bytes;
  j["low_memory_signal_observed"] = s.low_memory_signal_observed;
  j["low_memory"] = s.low_memory;
  return j;
}

nlohmann::ordered_json rip_working_memory_observation_json(const RipWorkingMemoryObservation& o) {
  const SystemMemorySnapshot& s = o.snapshot;
  const RipCacheCeilingObservation& c = o.ceiling;
  nlohmann::ordered_json j;
  j["schema"] = "zuvra.rip.memory_budget.v1";
  j.update(system_memory_snapshot_json(s));
  j["live_print"] = o.live_print;
  j["preserve_repeat_cache_headroom"] = o.preserve_repeat_cache_headroom;
  j["demand_bytes"] = o.demand_bytes;
  j["cache_allocated_bytes"] = o.cache_allocated_bytes;
  j["cache_reserved_bytes"] = o.cache_reserved_bytes;
  j["working_reserved_before_bytes"] = o.working_reserved_before_bytes;
  j["cache_owners"] = o.cache_owners;
  j["working_owners_before"] = o.working_owners_before;
  j["headroom_bytes"] = c.headroom_bytes;
  j["critical_bytes"] = c.critical_bytes;
  j["noncache_process_bytes"] = c.noncache_process_bytes;
  j["physical_share_bytes"] = c.physical_share_bytes;
  j["process_share_bytes"] = c.process_share_bytes;
  j["allocation_share_bytes"] = c.allocation_share_bytes;
  j["hard_ceiling_bytes"] = c.hard_ceiling_bytes;
  j["pressure_branch"] = c.pressure_branch;
  j["release_bytes"] = c.release_bytes;
  j["reclaim_step_bytes"] = c.reclaim_step_bytes;
  j["available_growth_bytes"] = c.available_growth_bytes;
  j["automatic_ceiling_bytes"] = o.automatic_ceiling_bytes;
  j["available_after_reservations_bytes"] = o.available_after_reservations_bytes;
  j["preferred_bytes"] = o.preferred_bytes;
  j["minimum_required_bytes"] = o.minimum_required_bytes;
  j["soft_budget_bytes"] = o.soft_budget_bytes;
  j["unallocated_cache_promises_bytes"] = o.unallocated_cache_promises_bytes;
  j["unpromised_allocation_bytes"] = o.unpromised_allocation_bytes;
  j["remaining_working_share_bytes"] = o.remaining_working_share_bytes;
  j["pageable_working_capacity_bytes"] = o.pageable_working_capacity_bytes;
  j["pageable_working_admitted"] = o.pageable_working_admitted;
  j["blocked_by_other_working"] = o.blocked_by_other_working;
  j["live_print_minimum_admitted"] = o.live_print_minimum_admitted;
  j["blocked_by_live_print"] = o.blocked_by_live_print;
  j["budget_bytes"] = o.budget_bytes;
  return j;
}

}  // namespace dtf
