#include "rip/driver/memory_budget_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rip/driver/tests/driver_test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

constexpr std::uint64_t kMiB = 1024ull * 1024ull;
constexpr std::uint64_t kGiB = 1024ull * kMiB;
constexpr std::uint64_t kMax = UINT64_MAX;

SystemMemorySnapshot machine(std::uint64_t physical, std::uint64_t available, std::uint64_t used = 512 * kMiB,
                             std::uint64_t allocation = kMax) {
  SystemMemorySnapshot s;
  s.physical_total_bytes = physical;
  s.physical_available_bytes = available;
  s.process_used_bytes = used;
  s.allocation_available_bytes = allocation;
  return s;
}

struct Claimant {
  int id = 0;
  RipCacheBudgetPool::Owner owner() const { return this; }
};

TEST(RipCacheCeiling, HeadroomScalesWithTheMachine) {
  struct Case {
    std::uint64_t physical;
    bool live;
    std::uint64_t headroom;
  };
  const Case cases[] = {
      {2 * kGiB, false, 128 * kMiB},  // the floor
      {2 * kGiB, true, 128 * kMiB},
      {64 * kGiB, false, 2 * kGiB},
      {64 * kGiB, true, 4 * kGiB},
  };
  for (const Case& c : cases) {
    RipCacheCeilingObservation o;
    automatic_rip_cache_ceiling(machine(c.physical, c.physical / 2), 0, c.live, false, &o);
    EXPECT_EQ(o.headroom_bytes, c.headroom) << c.physical << " live " << c.live;
    EXPECT_EQ(o.critical_bytes, c.headroom / 2);
  }
}

TEST(RipCacheCeiling, BranchesAndShares) {
  // Comfortable: growth to the floor plus one reclaim step, capped by the
  // hard ceiling (a quarter of physical memory here).
  RipCacheCeilingObservation o;
  const SystemMemorySnapshot roomy = machine(16 * kGiB, 8 * kGiB, 2 * kGiB);
  EXPECT_EQ(automatic_rip_cache_ceiling(roomy, 0, false, false, &o), 4 * kGiB);
  EXPECT_FALSE(o.pressure_branch);
  EXPECT_EQ(o.reclaim_step_bytes, 64 * kMiB);
  EXPECT_EQ(o.available_growth_bytes, 8 * kGiB - 512 * kMiB + 64 * kMiB);
  EXPECT_EQ(o.process_share_bytes, 6 * kGiB);
  EXPECT_EQ(o.hard_ceiling_bytes, 4 * kGiB);
  // Below the headroom there is no reclaim step; the critical floor allows
  // growth down to half the headroom.
  const SystemMemorySnapshot tight = machine(16 * kGiB, 400 * kMiB, 2 * kGiB);
  EXPECT_EQ(automatic_rip_cache_ceiling(tight, 100 * kMiB, false, false, &o), 100 * kMiB);
  EXPECT_EQ(o.reclaim_step_bytes, 0u);
  EXPECT_EQ(automatic_rip_cache_ceiling(tight, 100 * kMiB, false, true, &o), 100 * kMiB + 144 * kMiB);

  // Low memory with 1 GiB of cache: give back a quarter.
  SystemMemorySnapshot low = machine(64 * kGiB, 32 * kGiB, 4 * kGiB);
  low.low_memory = true;
  EXPECT_EQ(automatic_rip_cache_ceiling(low, 1 * kGiB, false, false, &o), 768 * kMiB);
  EXPECT_TRUE(o.pressure_branch);
  EXPECT_EQ(o.release_bytes, 256 * kMiB);
  EXPECT_EQ(o.available_growth_bytes, 0u);
  // ... capped by the hard ceiling when the allocation room is small.
  low.allocation_available_bytes = 512 * kMiB;
  EXPECT_EQ(automatic_rip_cache_ceiling(low, 1 * kGiB, false, false, &o), 768 * kMiB);
  EXPECT_EQ(o.allocation_share_bytes, 768 * kMiB);
  low.allocation_available_bytes = 0;
  EXPECT_EQ(automatic_rip_cache_ceiling(low, 1 * kGiB, false, false, &o), 512 * kMiB);
}

TEST(RipCacheCeiling, SumsSaturateAndDifferencesStopAtZero) {
  RipCacheCeilingObservation o;
  // No allocation limit is "all bits set": adding the cache must not wrap.
  SystemMemorySnapshot s = machine(kMax, kMax, 1);
  automatic_rip_cache_ceiling(s, 1 * kGiB, false, false, &o);
  EXPECT_EQ(o.allocation_share_bytes, kMax / 2);
  EXPECT_EQ(o.noncache_process_bytes, 0u);  // process use below the cache
  // A cache allocation near 2^64: cache + growth must stop at the top, so
  // the hard ceiling (a quarter of memory) decides, not a wrapped sum.
  EXPECT_EQ(automatic_rip_cache_ceiling(s, kMax, false, false, &o), kMax / 4);
  EXPECT_EQ(o.allocation_share_bytes, kMax / 2);

  RipCacheBudgetPool pool;
  Claimant a, b, c;
  RipWorkingMemoryObservation w;
  EXPECT_EQ(pool.reserve_working(a.owner(), kMax, s, false, false, &w, 0), kMax / 16);
  pool.reserve_working(b.owner(), kMax, s, false, false, &w, 0);
  pool.reserve_working(c.owner(), kMax, s, false, false, &w, kMax / 8);
  EXPECT_EQ(w.working_reserved_before_bytes, 2 * (kMax / 16));
  EXPECT_EQ(w.unpromised_allocation_bytes, kMax - 2 * (kMax / 16));
  EXPECT_LE(w.budget_bytes, kMax / 4);
}

TEST(RipCacheCeiling, InvalidSnapshotsAreRefused) {
  RipCacheBudgetPool pool;
  Claimant a;
  const char* text = "Invalid memory observation for the RIP cache budget";
  for (const SystemMemorySnapshot& s : {machine(0, 0), machine(kGiB, kGiB + 1)}) {
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { automatic_rip_cache_ceiling(s, 0, false, false, nullptr); }), text);
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pool.reserve_working(a.owner(), kGiB, s, false, false, nullptr, 0); }),
              text);
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pool.request(a.owner(), kGiB, 0, s, false); }), text);
  }
  // No grant was recorded by the failing reservations.
  EXPECT_NO_THROW(pool.reserve_working(a.owner(), kGiB, machine(8 * kGiB, 4 * kGiB), false, false, nullptr, 0));
}

TEST(RipCacheBudgetPool, PreferredSliceOfWorkingMemory) {
  struct Case {
    std::uint64_t physical;
    bool live;
    bool preserve;
    std::uint64_t minimum;
    std::uint64_t preferred;
  };
  const Case cases[] = {
      {64 * kGiB, false, false, 0, 4 * kGiB},
      {64 * kGiB, true, false, 0, 1 * kGiB},
      {64 * kGiB, false, true, 0, 2 * kGiB},
      {64 * kGiB, false, false, 1, 8 * kGiB},
      {64 * kGiB, false, true, 1, 4 * kGiB},
      {2 * kGiB, false, false, 0, 128 * kMiB},
      {2 * kGiB, true, false, 0, 64 * kMiB},  // never below 64 MiB
  };
  for (const Case& c : cases) {
    RipCacheBudgetPool pool;
    Claimant sheet;
    RipWorkingMemoryObservation o;
    const std::uint64_t grant = pool.reserve_working(sheet.owner(), 100 * kGiB, machine(c.physical, c.physical / 2),
                                                     c.live, c.preserve, &o, c.minimum);
    EXPECT_EQ(o.preferred_bytes, c.preferred) << c.physical << " live " << c.live << " min " << c.minimum;
    EXPECT_EQ(o.budget_bytes, grant);
    EXPECT_EQ(o.live_print, c.live);
    EXPECT_EQ(o.preserve_repeat_cache_headroom, c.preserve);
    EXPECT_EQ(o.working_owners_before, 0u);
  }
}

TEST(RipCacheBudgetPool, WaterFillingSharesTheCacheBudget) {
  // An allocation room of 2000 bytes caps every ceiling at 1000.
  const SystemMemorySnapshot s = machine(64 * kGiB, 32 * kGiB, 1 * kGiB, 2000);
  RipCacheBudgetPool pool;
  Claimant a, b, c;
  EXPECT_EQ(pool.request(a.owner(), 100, 0, s, false), 100u);
  EXPECT_EQ(pool.request(b.owner(), 800, 0, s, false), 800u);
  // Shares are now 100, 450, 450, but b still holds its 800.
  EXPECT_EQ(pool.request(c.owner(), 800, 0, s, false), 100u);
  EXPECT_EQ(pool.request(b.owner(), 800, 0, s, false), 450u);
  pool.commit(b.owner(), 450, 0);
  EXPECT_EQ(pool.request(c.owner(), 800, 0, s, false), 450u);
  EXPECT_EQ(pool.request(a.owner(), 100, 0, s, false), 100u);

  RipWorkingMemoryObservation o;
  Claimant sheet;
  pool.reserve_working(sheet.owner(), kGiB, s, false, false, &o, 0);
  EXPECT_EQ(o.cache_owners, 3u);
  EXPECT_EQ(o.cache_reserved_bytes, 1000u);
  EXPECT_EQ(o.cache_allocated_bytes, 0u);
  EXPECT_EQ(o.unallocated_cache_promises_bytes, 1000u);

  pool.release(c.owner());
  pool.release(c.owner());  // no claim: nothing happens
  EXPECT_EQ(pool.request(b.owner(), 800, 0, machine(64 * kGiB, 32 * kGiB, 1 * kGiB, 2000 + 2 * o.budget_bytes),
                         false),
            800u);
}

TEST(RipCacheBudgetPool, HeldReservationsStayWithinTheHardCeiling) {
  RipCacheBudgetPool pool;
  Claimant cache;
  // 16 GiB: headroom 512 MiB, critical 256 MiB, reclaim step 64 MiB.
  const std::uint64_t first = pool.request(cache.owner(), 8 * kGiB, 0, machine(16 * kGiB, 3 * kGiB, 1 * kGiB), false);
  EXPECT_EQ(first, 2624 * kMiB);
  const std::uint64_t held = first / 2;
  pool.commit(cache.owner(), first, held);
  // Memory got tighter: the soft ceiling (held + 1600 - 512 + 64 MiB) is
  // below the reservation, the critical-floor one (held + 1600 - 256 MiB)
  // is not, so the reservation stays.
  const SystemMemorySnapshot tighter = machine(16 * kGiB, 1600 * kMiB, 1 * kGiB + held);
  EXPECT_LT(automatic_rip_cache_ceiling(tighter, held, false, false, nullptr), first);
  EXPECT_EQ(pool.request(cache.owner(), 8 * kGiB, held, tighter, false), first);
  // Under pressure the soft ceiling decides, and the cache must spill.
  const SystemMemorySnapshot pressed = machine(16 * kGiB, 200 * kMiB, 1 * kGiB + held);
  // It gives back a quarter (more than the 312 MiB the headroom lacks).
  EXPECT_EQ(pool.request(cache.owner(), 8 * kGiB, held, pressed, false), held - held / 4);
}

TEST(RipCacheBudgetPool, ClaimErrorsLeaveClaimsAsTheyWere) {
  RipCacheBudgetPool pool;
  Claimant sheet, cache, stranger;
  const SystemMemorySnapshot s = machine(16 * kGiB, 8 * kGiB);
  const std::uint64_t grant = pool.reserve_working(sheet.owner(), 256 * kMiB, s, false, false, nullptr, 0);
  EXPECT_EQ(grant, 256 * kMiB);
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pool.reserve_working(sheet.owner(), kGiB, s, false, false, nullptr, 0); }),
            "RIP working memory already reserved");
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pool.shrink_working(sheet.owner(), grant + 1); }),
            "RIP working memory plan exceeded its reservation");
  pool.shrink_working(sheet.owner(), grant);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { pool.reserve_working(stranger.owner(), 1, s, false, false, nullptr, 2); }),
            "RIP minimum working memory exceeds demand");
  EXPECT_THROW(pool.shrink_working(stranger.owner(), 0), std::out_of_range);
  EXPECT_THROW(pool.commit(stranger.owner(), 0, 0), std::out_of_range);
  pool.release_working(stranger.owner());

  const std::uint64_t cache_grant = pool.request(cache.owner(), 64 * kMiB, 0, s, false);
  EXPECT_EQ(cache_grant, 64 * kMiB);
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pool.commit(cache.owner(), cache_grant + 1, 0); }),
            "Invalid RIP cache reservation commit");
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pool.commit(cache.owner(), 10, 11); }),
            "Invalid RIP cache reservation commit");
  pool.commit(cache.owner(), 32 * kMiB, 16 * kMiB);
  EXPECT_EQ(text_of_thrown<std::logic_error>([&] { pool.request(cache.owner(), 64 * kMiB, 33 * kMiB, s, false); }),
            "RIP cache exceeded its memory reservation");

  // A request refused for its snapshot has already stored its figures.
  EXPECT_THROW(pool.request(cache.owner(), 64 * kMiB, 20 * kMiB, machine(0, 0), false), std::invalid_argument);

  RipWorkingMemoryObservation o;
  pool.reserve_working(stranger.owner(), kGiB, s, false, false, &o, 0);
  EXPECT_EQ(o.working_reserved_before_bytes, 256 * kMiB);
  EXPECT_EQ(o.working_owners_before, 1u);
  EXPECT_EQ(o.cache_reserved_bytes, 32 * kMiB);
  EXPECT_EQ(o.cache_allocated_bytes, 20 * kMiB);
}

TEST(RipCacheBudgetPool, BlockedByOtherSheetsUntilTheyRelease) {
  RipCacheBudgetPool pool;
  const SystemMemorySnapshot s = machine(16 * kGiB, 12 * kGiB, 1 * kGiB, 12 * kGiB);
  Claimant others[3], sheet;
  for (Claimant& other : others) {
    EXPECT_EQ(pool.reserve_working(other.owner(), kGiB, s, false, false, nullptr, 0), kGiB);
  }
  RipWorkingMemoryObservation o;
  const std::uint64_t minimum = 1536 * kMiB;
  const std::uint64_t grant = pool.reserve_working(sheet.owner(), 4 * kGiB, s, false, false, &o, minimum);
  EXPECT_EQ(grant, kGiB);  // recorded although below the minimum
  EXPECT_TRUE(o.blocked_by_other_working);
  EXPECT_FALSE(o.pageable_working_admitted);
  EXPECT_EQ(o.available_after_reservations_bytes, kGiB);

  // The caller's cycle: release, wait, reserve again.
  pool.release_working(sheet.owner());
  for (Claimant& other : others) pool.release_working(other.owner());
  pool.wait_for_working_release(o.working_reserved_before_bytes);
  EXPECT_GE(pool.reserve_working(sheet.owner(), 4 * kGiB, s, false, false, &o, minimum), minimum);
  EXPECT_FALSE(o.blocked_by_other_working);
}

TEST(RipCacheBudgetPool, PageableCapacityLiftsTheGrantToTheMinimum) {
  RipCacheBudgetPool pool;
  Claimant sheet;
  RipWorkingMemoryObservation o;
  // Little available now, but plenty the system could page in for us.
  const SystemMemorySnapshot s = machine(16 * kGiB, 600 * kMiB, 1 * kGiB);
  const std::uint64_t grant = pool.reserve_working(sheet.owner(), 3 * kGiB, s, false, false, &o, 1 * kGiB);
  EXPECT_EQ(o.soft_budget_bytes, 88 * kMiB + 64 * kMiB);
  EXPECT_EQ(o.pageable_working_capacity_bytes, 2 * kGiB);
  EXPECT_EQ(grant, 2 * kGiB);
  EXPECT_TRUE(o.pageable_working_admitted);
}

TEST(RipCacheBudgetPool, LivePrintMinimumIsAdmittedOnlyWithoutPressure) {
  const SystemMemorySnapshot s = machine(16 * kGiB, 1536 * kMiB, 1 * kGiB, 16 * kGiB);
  RipCacheBudgetPool pool;
  Claimant first, second, third;
  EXPECT_EQ(pool.reserve_working(first.owner(), 256 * kMiB, s, true, false, nullptr, 0), 256 * kMiB);
  EXPECT_EQ(pool.reserve_working(second.owner(), 256 * kMiB, s, true, false, nullptr, 0), 256 * kMiB);
  RipWorkingMemoryObservation o;
  EXPECT_EQ(pool.reserve_working(third.owner(), 256 * kMiB, s, true, false, &o, 200 * kMiB), 200 * kMiB);
  EXPECT_EQ(o.soft_budget_bytes, 0u);
  EXPECT_TRUE(o.live_print_minimum_admitted);
  EXPECT_FALSE(o.blocked_by_live_print);
  EXPECT_FALSE(o.pageable_working_admitted);
  EXPECT_FALSE(o.blocked_by_other_working);

  SystemMemorySnapshot pressed = s;
  pressed.low_memory = true;
  RipCacheBudgetPool other_pool;
  Claimant sheet;
  EXPECT_EQ(other_pool.reserve_working(sheet.owner(), 256 * kMiB, pressed, true, false, &o, 200 * kMiB), 0u);
  EXPECT_TRUE(o.ceiling.pressure_branch);
  EXPECT_FALSE(o.live_print_minimum_admitted);
  EXPECT_TRUE(o.blocked_by_live_print);
}

TEST(RipCacheBudgetPool, WaitForWorkingRelease) {
  RipCacheBudgetPool pool;
  using Clock = std::chrono::steady_clock;
  // Nothing is below 0: the full 100 ms pass.
  auto start = Clock::now();
  pool.wait_for_working_release(0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
  // No claims: returns at once.
  start = Clock::now();
  pool.wait_for_working_release(1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

  // A release wakes the waiter before its deadline.
  Claimant holder;
  pool.reserve_working(holder.owner(), kGiB, machine(16 * kGiB, 8 * kGiB), false, false, nullptr, 0);
  std::atomic<bool> waiting{false};
  auto waiter = std::async(std::launch::async, [&] {
    waiting = true;
    const auto began = Clock::now();
    pool.wait_for_working_release(1);
    return Clock::now() - began;
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pool.release_working(holder.owner());
  EXPECT_LT(waiter.get(), std::chrono::milliseconds(100));
}

TEST(RipCacheBudgetPool, EightThreadsKeepThePoolConsistent) {
  RipCacheBudgetPool pool;
  const SystemMemorySnapshot s = machine(32 * kGiB, 16 * kGiB, 2 * kGiB, 24 * kGiB);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(static_cast<std::uint64_t>(t) * 7919u + 1);
      Claimant me;
      std::uint64_t held = 0;
      std::uint64_t reserved = 0;
      for (int i = 0; i < 1500; ++i) {
        try {
          if (t % 2 == 0) {
            // A sheet: reserve, shrink to its plan, release.
            const std::uint64_t demand = 1 + random() % (4 * kGiB);
            const std::uint64_t minimum = random() % 2 == 0 ? 0 : demand / 4;
            RipWorkingMemoryObservation o;
            const std::uint64_t grant = pool.reserve_working(me.owner(), demand, s, false, t == 2, &o, minimum);
            if (grant > demand || o.budget_bytes != grant) ++failures;
            pool.shrink_working(me.owner(), grant / 2);
            if (o.blocked_by_other_working) pool.wait_for_working_release(1);
            pool.release_working(me.owner());
          } else {
            // A reuse pipeline: request, fill, commit, sometimes go away.
            const std::uint64_t desired = random() % (2 * kGiB);
            const std::uint64_t grant = pool.request(me.owner(), desired, held, s, false);
            reserved = std::max(reserved, grant);
            held = std::min(std::max(held, grant / 2), grant);
            pool.commit(me.owner(), grant, held);
            reserved = grant;
            if (random() % 16 == 0) {
              pool.release(me.owner());
              held = reserved = 0;
            }
          }
        } catch (const std::exception&) {
          ++failures;
        }
      }
      if (t % 2 != 0) pool.release(me.owner());
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);

  Claimant probe;
  RipWorkingMemoryObservation o;
  pool.reserve_working(probe.owner(), kGiB, s, false, false, &o, 0);
  EXPECT_EQ(o.working_owners_before, 0u);
  EXPECT_EQ(o.working_reserved_before_bytes, 0u);
  EXPECT_EQ(o.cache_owners, 0u);
  EXPECT_EQ(o.cache_reserved_bytes, 0u);
}

TEST(RipCacheBudgetPool, ProcessPoolIsOnePerProcess) {
  EXPECT_EQ(&process_rip_cache_budget_pool(), &process_rip_cache_budget_pool());
  auto other_thread = std::async(std::launch::async, [] { return &process_rip_cache_budget_pool(); });
  EXPECT_EQ(other_thread.get(), &process_rip_cache_budget_pool());
}

}  // namespace
}  // namespace dtf
