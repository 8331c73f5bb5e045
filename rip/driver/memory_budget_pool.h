#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "rip/driver/memory_snapshot.h"

namespace dtf {

// Every quantity of one automatic cache ceiling decision.
struct RipCacheCeilingObservation {
  std::uint64_t headroom_bytes = 0;          // memory to keep free
  std::uint64_t critical_bytes = 0;          // half the headroom
  std::uint64_t noncache_process_bytes = 0;  // process use less the cache
  std::uint64_t physical_share_bytes = 0;    // a quarter of physical memory
  std::uint64_t process_share_bytes = 0;     // half of physical less non-cache use
  std::uint64_t allocation_share_bytes = 0;  // half of (allocation room + cache)
  std::uint64_t hard_ceiling_bytes = 0;      // the smallest share
  std::uint64_t release_bytes = 0;           // pressure branch only
  std::uint64_t reclaim_step_bytes = 0;      // extra growth when comfortable
  std::uint64_t available_growth_bytes = 0;  // non-pressure branch only
  bool pressure_branch = false;
};

// Every input and intermediate quantity of one working-memory reservation,
// for the memory event lines and failure reports.
struct RipWorkingMemoryObservation {
  SystemMemorySnapshot snapshot;
  RipCacheCeilingObservation ceiling;
  std::uint64_t demand_bytes = 0;
  std::uint64_t cache_allocated_bytes = 0;
  std::uint64_t cache_reserved_bytes = 0;
  std::uint64_t working_reserved_before_bytes = 0;
  std::uint64_t cache_owners = 0;
  std::uint64_t working_owners_before = 0;
  std::uint64_t automatic_ceiling_bytes = 0;
  std::uint64_t available_after_reservations_bytes = 0;
  std::uint64_t preferred_bytes = 0;
  std::uint64_t budget_bytes = 0;  // the grant
  std::uint64_t minimum_required_bytes = 0;
  std::uint64_t soft_budget_bytes = 0;
  std::uint64_t unallocated_cache_promises_bytes = 0;
  std::uint64_t unpromised_allocation_bytes = 0;
  std::uint64_t remaining_working_share_bytes = 0;
  std::uint64_t pageable_working_capacity_bytes = 0;
  bool pageable_working_admitted = false;
  bool blocked_by_other_working = false;
  bool live_print_minimum_admitted = false;
  bool blocked_by_live_print = false;
  bool live_print = false;
  bool preserve_repeat_cache_headroom = false;
};

// How large the drop-map cache may be for this snapshot, given what it
// holds now. `critical_floor` lets it grow down to the critical reserve
// instead of the full headroom. Throws std::invalid_argument for a snapshot
// with no physical memory or more available than physical.
std::uint64_t automatic_rip_cache_ceiling(const SystemMemorySnapshot& snapshot, std::uint64_t cache_allocated_bytes,
                                          bool live_print, bool critical_floor,
                                          RipCacheCeilingObservation* observation);

// The one process-wide memory budget shared by sheet RIPs (working memory
// for their strip buffers) and reuse pipelines (drop-map caches whose size
// they renegotiate while they run). It never allocates and never reads the
// system: every deciding call is handed a fresh snapshot. All byte sums
// saturate at 2^64 - 1 and all differences stop at 0.
class RipCacheBudgetPool {
 public:
  // An address unique per claimant for the claim's lifetime; never
  // dereferenced.
  using Owner = const void*;

  RipCacheBudgetPool() = default;
  RipCacheBudgetPool(const RipCacheBudgetPool&) = delete;
  RipCacheBudgetPool& operator=(const RipCacheBudgetPool&) = delete;

  // Grants working memory and records it as the owner's claim, also when
  // the grant is below `minimum_required_bytes`; the observation tells the
  // caller whether to wait for other sheets or a live print.
  std::uint64_t reserve_working(Owner owner, std::uint64_t demand_bytes, const SystemMemorySnapshot& snapshot,
                                bool live_print, bool preserve_repeat_cache_headroom,
                                RipWorkingMemoryObservation* observation, std::uint64_t minimum_required_bytes);
  void shrink_working(Owner owner, std::uint64_t bytes);
  void release_working(Owner owner);
  // Returns once all working claims together are below `threshold_bytes`,
  // or 100 ms after the call.
  void wait_for_working_release(std::uint64_t threshold_bytes);

  // The owner's fair share of the cache budget (water-filling over all
  // cache claims); raises the owner's reservation to it, never lowers it.
  std::uint64_t request(Owner owner, std::uint64_t desired_bytes, std::uint64_t allocated_bytes,
                        const SystemMemorySnapshot& snapshot, bool live_print);
  // Sets the owner's claim; may only lower or keep the reservation.
  void commit(Owner owner, std::uint64_t reserved_bytes, std::uint64_t allocated_bytes);
  void release(Owner owner);

 private:
  struct CacheClaim {
    std::uint64_t desired_bytes = 0;
    std::uint64_t reserved_bytes = 0;
    std::uint64_t allocated_bytes = 0;  // <= reserved_bytes after every successful call
  };

  std::uint64_t working_sum_locked() const;

  // Guards both maps; no call leaves the pool while holding it.
  mutable std::mutex mutex_;
  std::map<Owner, CacheClaim> cache_claims_;
  std::map<Owner, std::uint64_t> working_claims_;
  std::condition_variable working_released_;
};

// The pool of this process, created on first use, destroyed at exit.
RipCacheBudgetPool& process_rip_cache_budget_pool();

}  // namespace dtf
