#include "rip/driver/memory_budget_pool.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>

#include "rip/driver/saturating_math.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kMinimumHeadroom = 128 * kMiB;
constexpr std::uint64_t kMinimumPreferred = 64 * kMiB;

// Claims near 2^64 must never wrap into small numbers: a wrapped sum would
// hand out memory that is already promised.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return saturating_add_u64(a, b); }
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return saturating_sub_u64(a, b); }
std::uint64_t min3(std::uint64_t a, std::uint64_t b, std::uint64_t c) { return std::min({a, b, c}); }
std::uint64_t min4(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) { return std::min({a, b, c, d}); }

void check_snapshot(const SystemMemorySnapshot& snapshot) {
  if (snapshot.physical_total_bytes == 0 || snapshot.physical_available_bytes > snapshot.physical_total_bytes) {
    throw std::invalid_argument("Invalid memory observation for the RIP cache budget");
  }
}

// The shares a budget gives its claims by water-filling: every claim that
// wants no more than an equal share of what is left gets what it wants; the
// rest split the remainder equally.
std::map<RipCacheBudgetPool::Owner, std::uint64_t> water_fill(
    std::uint64_t budget, const std::map<RipCacheBudgetPool::Owner, std::uint64_t>& desired) {
  std::map<RipCacheBudgetPool::Owner, std::uint64_t> settled;
  std::uint64_t remaining = budget;
  std::uint64_t open = desired.size();
  while (open > 0) {
    const std::uint64_t share = remaining / open;
    bool settled_any = false;
    for (const auto& [owner, want] : desired) {
      if (settled.count(owner) != 0 || want > share) continue;
      settled.emplace(owner, want);
      remaining = sub(remaining, want);
      --open;
      settled_any = true;
    }
    if (!settled_any) {
      for (const auto& [owner, want] : desired) settled.emplace(owner, share);  // keeps existing entries
      break;
    }
  }
  return settled;
}

}  // namespace

std::uint64_t automatic_rip_cache_ceiling(const SystemMemorySnapshot& snapshot, std::uint64_t cache_allocated_bytes,
                                          bool live_print, bool critical_floor,
                                          RipCacheCeilingObservation* observation) {
  check_snapshot(snapshot);
  const std::uint64_t physical = snapshot.physical_total_bytes;
  const std::uint64_t available = snapshot.physical_available_bytes;
  const std::uint64_t cache = cache_allocated_bytes;

  RipCacheCeilingObservation o;
  // A live print keeps twice the headroom: the printer must never stall.
  o.headroom_bytes = std::max(physical / (live_print ? 16 : 32), kMinimumHeadroom);
  o.critical_bytes = o.headroom_bytes / 2;
  o.noncache_process_bytes = sub(snapshot.process_used_bytes, cache);
  o.physical_share_bytes = physical / 4;
  o.process_share_bytes = sub(physical / 2, o.noncache_process_bytes);
  o.allocation_share_bytes = add(snapshot.allocation_available_bytes, cache) / 2;
  o.hard_ceiling_bytes = min3(o.allocation_share_bytes, o.process_share_bytes, o.physical_share_bytes);

  std::uint64_t ceiling = 0;
  if (snapshot.low_memory || available <= o.critical_bytes) {
    // Under pressure the cache gives back at least a quarter, or enough to
    // restore the headroom.
    o.pressure_branch = true;
    o.release_bytes = std::max(cache / 4, sub(o.headroom_bytes, available));
    ceiling = std::min(sub(cache, o.release_bytes), o.hard_ceiling_bytes);
  } else {
    const std::uint64_t floor = critical_floor ? o.critical_bytes : o.headroom_bytes;
    o.reclaim_step_bytes = live_print || critical_floor || available < o.headroom_bytes ? 0 : physical / 256;
    o.available_growth_bytes = add(sub(available, floor), o.reclaim_step_bytes);
    ceiling = std::min(add(cache, o.available_growth_bytes), o.hard_ceiling_bytes);
  }
  if (observation != nullptr) *observation = o;
  return ceiling;
}

std::uint64_t RipCacheBudgetPool::working_sum_locked() const {
  std::uint64_t sum = 0;
  for (const auto& [owner, bytes] : working_claims_) sum = add(sum, bytes);
  return sum;
}

std::uint64_t RipCacheBudgetPool::reserve_working(Owner owner, std::uint64_t demand_bytes,
                                                  const SystemMemorySnapshot& snapshot, bool live_print,
                                                  bool preserve_repeat_cache_headroom,
                                                  RipWorkingMemoryObservation* observation,
                                                  std::uint64_t minimum_required_bytes) {
  std::lock_guard lock(mutex_);
  if (working_claims_.count(owner) != 0) throw std::logic_error("RIP working memory already reserved");
  if (minimum_required_bytes > demand_bytes) throw std::invalid_argument("RIP minimum working memory exceeds demand");

  RipWorkingMemoryObservation o;
  o.snapshot = snapshot;
  o.demand_bytes = demand_bytes;
  o.minimum_required_bytes = minimum_required_bytes;
  o.live_print = live_print;
  o.preserve_repeat_cache_headroom = preserve_repeat_cache_headroom;
  const std::uint64_t physical = snapshot.physical_total_bytes;
  const std::uint64_t minimum = minimum_required_bytes;

  const std::uint64_t working = working_sum_locked();
  std::uint64_t cache_allocated = 0;
  std::uint64_t cache_reserved = 0;
  for (const auto& [claimant, claim] : cache_claims_) {
    cache_allocated = add(cache_allocated, claim.allocated_bytes);
    cache_reserved = add(cache_reserved, claim.reserved_bytes);
  }
  o.working_reserved_before_bytes = working;
  o.working_owners_before = working_claims_.size();
  o.cache_allocated_bytes = cache_allocated;
  o.cache_reserved_bytes = cache_reserved;
  o.cache_owners = cache_claims_.size();

  o.automatic_ceiling_bytes = automatic_rip_cache_ceiling(snapshot, cache_allocated, live_print, false, &o.ceiling);
  const std::uint64_t promised = add(working, cache_reserved);
  o.available_after_reservations_bytes = sub(o.automatic_ceiling_bytes, promised);

  // A sheet that can live with little asks for a smaller slice, and one
  // that shares the machine with a repeated-image cache leaves it room.
  std::uint64_t divisor = 64;
  if (!live_print) {
    if (minimum == 0) {
      divisor = preserve_repeat_cache_headroom ? 32 : 16;
    } else {
      divisor = preserve_repeat_cache_headroom ? 16 : 8;
    }
  }
  o.preferred_bytes = std::max(physical / divisor, kMinimumPreferred);
  o.soft_budget_bytes = min3(o.available_after_reservations_bytes, o.preferred_bytes, demand_bytes);

  // Memory the system could still page in for us, beyond the soft budget.
  o.unallocated_cache_promises_bytes = sub(cache_reserved, cache_allocated);
  o.unpromised_allocation_bytes =
      sub(snapshot.allocation_available_bytes, add(working, o.unallocated_cache_promises_bytes));
  o.remaining_working_share_bytes = sub(physical / 4, working);
  o.pageable_working_capacity_bytes = min4(o.unpromised_allocation_bytes / 2, o.remaining_working_share_bytes,
                                           o.preferred_bytes, demand_bytes);

  std::uint64_t grant = o.soft_budget_bytes;
  if (!live_print && minimum != 0 && minimum <= o.pageable_working_capacity_bytes) {
    grant = std::max(o.soft_budget_bytes, o.pageable_working_capacity_bytes);
  }
  if (live_print && grant < minimum) {
    const bool candidate = minimum <= sub(o.ceiling.hard_ceiling_bytes, promised) &&
                           minimum <= o.pageable_working_capacity_bytes;
    const bool admitted = candidate && !o.ceiling.pressure_branch &&
                          minimum <= sub(snapshot.physical_available_bytes, add(o.ceiling.critical_bytes, promised));
    if (admitted) grant = minimum;
    o.live_print_minimum_admitted = admitted;
    o.blocked_by_live_print = candidate && !admitted;
  }
  o.pageable_working_admitted = grant > o.soft_budget_bytes && !live_print;
  if (!live_print && minimum != 0 && grant < minimum && working != 0) {
    // Would the minimum fit if the other sheets held nothing? Then waiting
    // for them helps; otherwise it never will.
    const bool fits_pageable =
        minimum <= min4(sub(snapshot.allocation_available_bytes, o.unallocated_cache_promises_bytes) / 2,
                        physical / 4, o.preferred_bytes, demand_bytes);
    const bool fits_ceiling =
        minimum <= min3(sub(o.automatic_ceiling_bytes, cache_reserved), o.preferred_bytes, demand_bytes);
    o.blocked_by_other_working = fits_pageable || fits_ceiling;
  }
  o.budget_bytes = grant;

  working_claims_.emplace(owner, grant);
  if (observation != nullptr) *observation = o;
  return grant;
}

void RipCacheBudgetPool::shrink_working(Owner owner, std::uint64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    std::uint64_t& claim = working_claims_.at(owner);
    if (bytes > claim) throw std::logic_error("RIP working memory plan exceeded its reservation");
    claim = bytes;
  }
  working_released_.notify_all();
}

void RipCacheBudgetPool::release_working(Owner owner) {
  {
    std::lock_guard lock(mutex_);
    working_claims_.erase(owner);
  }
  working_released_.notify_all();
}

void RipCacheBudgetPool::wait_for_working_release(std::uint64_t threshold_bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  std::unique_lock lock(mutex_);
  while (working_sum_locked() >= threshold_bytes) {
    if (working_released_.wait_until(lock, deadline) == std::cv_status::timeout) return;
  }
}

std::uint64_t RipCacheBudgetPool::request(Owner owner, std::uint64_t desired_bytes, std::uint64_t allocated_bytes,
                                          const SystemMemorySnapshot& snapshot, bool live_print) {
  std::lock_guard lock(mutex_);
  CacheClaim& claim = cache_claims_[owner];
  if (allocated_bytes > claim.reserved_bytes) throw std::logic_error("RIP cache exceeded its memory reservation");
  claim.desired_bytes = desired_bytes;
  claim.allocated_bytes = allocated_bytes;

  std::uint64_t cache_allocated = 0;
  std::uint64_t others_reserved = 0;
  std::map<Owner, std::uint64_t> desired;
  for (const auto& [claimant, c] : cache_claims_) {
    cache_allocated = add(cache_allocated, c.allocated_bytes);
    if (claimant != owner) others_reserved = add(others_reserved, c.reserved_bytes);
    desired.emplace(claimant, c.desired_bytes);
  }
  const std::uint64_t working = working_sum_locked();
  check_snapshot(snapshot);

  const std::uint64_t soft =
      sub(automatic_rip_cache_ceiling(snapshot, cache_allocated, live_print, false, nullptr), working);
  const std::uint64_t hard =
      sub(automatic_rip_cache_ceiling(snapshot, cache_allocated, live_print, true, nullptr), working);
  // Reservations already above the soft ceiling stay granted while they fit
  // under the hard one, so a cache is not shrunk by every small wobble.
  const std::uint64_t total_reserved = add(claim.reserved_bytes, others_reserved);
  const std::uint64_t budget = soft < total_reserved && total_reserved <= hard ? total_reserved : soft;

  const std::uint64_t share = water_fill(budget, desired).at(owner);
  const std::uint64_t grant = std::min(sub(budget, others_reserved), share);
  claim.reserved_bytes = std::max(claim.reserved_bytes, grant);
  return grant;
}

void RipCacheBudgetPool::commit(Owner owner, std::uint64_t reserved_bytes, std::uint64_t allocated_bytes) {
  std::lock_guard lock(mutex_);
  CacheClaim& claim = cache_claims_.at(owner);
  if (allocated_bytes > reserved_bytes || reserved_bytes > claim.reserved_bytes) {
    throw std::logic_error("Invalid RIP cache reservation commit");
  }
  claim.reserved_bytes = reserved_bytes;
  claim.allocated_bytes = allocated_bytes;
}

void RipCacheBudgetPool::release(Owner owner) {
  std::lock_guard lock(mutex_);
  cache_claims_.erase(owner);
}

RipCacheBudgetPool& process_rip_cache_budget_pool() {
  static RipCacheBudgetPool pool;
  return pool;
}

}  // namespace dtf
