#include "rip/driver/final_dropmap_cache.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "rip/driver/tests/driver_test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

using testing::make_filled_bundle;

// A one-channel bundle accounted with exactly `bytes` (24 + 32 + payload).
FinalDropMapBundle bundle_of_bytes(std::uint64_t bytes) {
  FinalDropMapBundle bundle = make_filled_bundle(static_cast<std::uint32_t>(bytes - 56), 1, 1, 1);
  bundle.maps.shrink_to_fit();
  return bundle;
}

TEST(FinalDropMapBundle, ValidationAndAccounting) {
  FinalDropMapBundle bundle = make_filled_bundle(100, 10, 5, 0);
  bundle.maps.shrink_to_fit();
  EXPECT_EQ(bundle.width(), 100u);
  EXPECT_EQ(bundle.height(), 10u);
  EXPECT_NO_THROW(bundle.validate());
  EXPECT_EQ(bundle.memory_bytes(), 5184u);
  EXPECT_EQ(estimate_final_dropmap_bundle_memory_bytes(100, 10, 5), 5184u);
  EXPECT_EQ(FinalDropMapBundle{}.width(), 0u);

  struct Case {
    const char* what;
    std::function<void(FinalDropMapBundle&)> damage;
    const char* text;
  };
  const Case cases[] = {
      {"no maps", [](auto& b) { b.maps.clear(); }, "FinalDropMapBundle: no channel planes"},
      {"zero width", [](auto& b) { b.maps[0].width = 0; }, "FinalDropMapBundle: empty dimensions"},
      {"narrower second map", [](auto& b) { b.maps[1].width = 99; },
       "FinalDropMapBundle: channel dimensions or storage mismatch"},
      {"short storage", [](auto& b) { b.maps[2].data.pop_back(); },
       "FinalDropMapBundle: channel dimensions or storage mismatch"},
  };
  for (const Case& c : cases) {
    FinalDropMapBundle damaged = make_filled_bundle(100, 10, 5, 0);
    c.damage(damaged);
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { damaged.validate(); }), c.text) << c.what;
  }
}

TEST(FinalDropMapBundle, EstimateRefusesEmptyAndOverflowingSizes) {
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([] { estimate_final_dropmap_bundle_memory_bytes(0, 1, 1); }),
            "FinalDropMapBundle: cannot estimate empty dimensions");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([] { estimate_final_dropmap_bundle_memory_bytes(1, 1, 0); }),
            "FinalDropMapBundle: cannot estimate empty dimensions");
  EXPECT_EQ(text_of_thrown<std::length_error>([] { estimate_final_dropmap_bundle_memory_bytes(65536, 65536, 1ull << 32); }),
            "FinalDropMapBundle: estimated payload byte count overflow");
  EXPECT_EQ(text_of_thrown<std::length_error>([] { estimate_final_dropmap_bundle_memory_bytes(1, 1, 1ull << 59); }),
            "FinalDropMapBundle: estimated metadata byte count overflow");
  EXPECT_EQ(estimate_final_dropmap_bundle_memory_bytes(1, 1, 1ull << 58), 24 + 33 * (1ull << 58));
  // Metadata and payload fit alone but not together.
  EXPECT_EQ(text_of_thrown<std::length_error>([] { estimate_final_dropmap_bundle_memory_bytes(1, 1, (1ull << 59) - 1); }),
            "FinalDropMapBundle: estimated payload byte count overflow");
}

TEST(FinalDropMapCache, ConcurrentCallersShareOneBuild) {
  FinalDropMapCache cache(1 << 20);
  std::promise<void> release_builder;
  std::shared_future<void> released = release_builder.get_future().share();
  std::atomic<int> builder_calls{0};
  const auto builder = [&] {
    ++builder_calls;
    released.wait();
    return make_filled_bundle(8, 8, 2, 3);
  };
  auto first = std::async(std::launch::async, [&] { return cache.get_or_build("group", 200, builder); });
  while (cache.stats().misses == 0) std::this_thread::yield();
  auto second = std::async(std::launch::async, [&] { return cache.get_or_build("group", 200, builder); });
  while (cache.stats().waits == 0) std::this_thread::yield();
  release_builder.set_value();

  const auto a = first.get();
  const auto b = second.get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(builder_calls.load(), 1);
  const auto stats = cache.stats();
  EXPECT_EQ(stats.misses, 1u);
  EXPECT_EQ(stats.builds, 1u);
  EXPECT_EQ(stats.hits, 1u);
  EXPECT_GE(stats.waits, 1u);
  EXPECT_EQ(stats.reserved_bytes, 0u);
  EXPECT_EQ(stats.resident_bytes, a->memory_bytes());
}

TEST(FinalDropMapCache, FailedBuildReachesEveryCallerAndReturnsItsReservation) {
  FinalDropMapCache cache(10000);
  std::promise<void> release_builder;
  std::shared_future<void> released = release_builder.get_future().share();
  std::atomic<int> builder_calls{0};
  const auto failing = [&]() -> FinalDropMapBundle {
    ++builder_calls;
    released.wait();
    throw std::runtime_error("screening failed");
  };
  auto first = std::async(std::launch::async, [&] { return cache.get_or_build("k", 500, failing); });
  while (cache.stats().misses == 0) std::this_thread::yield();
  auto waiter = std::async(std::launch::async, [&] { return cache.get_or_build("k", 500, failing); });
  while (cache.stats().waits == 0) std::this_thread::yield();
  EXPECT_EQ(cache.stats().reserved_bytes, 500u);
  release_builder.set_value();

  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { first.get(); }), "screening failed");
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { waiter.get(); }), "screening failed");
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { cache.get_or_build("k", 500, failing); }), "screening failed");
  EXPECT_EQ(builder_calls.load(), 1);
  const auto stats = cache.stats();
  EXPECT_EQ(stats.failed_builds, 1u);
  EXPECT_EQ(stats.reserved_bytes, 0u);
  EXPECT_EQ(stats.resident_bytes, 0u);
  EXPECT_EQ(stats.peak_bytes, 500u);
}

TEST(FinalDropMapCache, EvictsLeastRecentlyUsedUnpinnedBundles) {
  FinalDropMapCache cache(1000);
  auto held = cache.get_or_build("old", 800, [] { return bundle_of_bytes(800); });
  EXPECT_EQ(cache.stats().resident_bytes, 800u);
  // Still held by a caller: pinned.
  EXPECT_EQ(text_of_thrown<FinalDropMapCacheCapacityError>(
                [&] { cache.get_or_build("new", 300, [] { return bundle_of_bytes(300); }); }),
            "FinalDropMapCache: budget is pinned by active entries");
  held.reset();
  const auto fresh = cache.get_or_build("new", 300, [] { return bundle_of_bytes(300); });
  auto stats = cache.stats();
  EXPECT_EQ(stats.evictions, 1u);
  EXPECT_EQ(stats.resident_bytes, 300u);
  EXPECT_EQ(stats.misses, 2u);

  // Too big for the budget, even though the key is ready.
  EXPECT_EQ(text_of_thrown<FinalDropMapCacheCapacityError>(
                [&] { cache.get_or_build("new", 1001, [] { return bundle_of_bytes(300); }); }),
            "FinalDropMapCache: entry estimate exceeds cache budget");
}

TEST(FinalDropMapCache, ReservationFollowsTheBuiltSize) {
  FinalDropMapCache cache(1000);
  cache.get_or_build("a", 300, [] { return bundle_of_bytes(300); });
  // 500 estimated, 800 built: 300 more than reserved, so "a" must go.
  cache.get_or_build("b", 500, [] { return bundle_of_bytes(800); });
  auto stats = cache.stats();
  EXPECT_EQ(stats.evictions, 1u);
  EXPECT_EQ(stats.resident_bytes, 800u);
  EXPECT_EQ(stats.reserved_bytes, 0u);
  EXPECT_EQ(stats.peak_bytes, 800u);

  // 200 smaller than estimated: the surplus is free again at publication.
  FinalDropMapCache second(1000);
  second.get_or_build("c", 500, [] { return bundle_of_bytes(300); });
  stats = second.stats();
  EXPECT_EQ(stats.resident_bytes, 300u);
  EXPECT_EQ(stats.reserved_bytes, 0u);
  EXPECT_EQ(stats.peak_bytes, 500u);

  // Growth that cannot be covered fails the build and frees the reservation.
  FinalDropMapCache tight(1000);
  auto pinned = tight.get_or_build("p", 400, [] { return bundle_of_bytes(400); });
  EXPECT_EQ(text_of_thrown<FinalDropMapCacheCapacityError>(
                [&] { tight.get_or_build("q", 500, [] { return bundle_of_bytes(700); }); }),
            "FinalDropMapCache: built entry exceeds available cache budget");
  EXPECT_EQ(tight.stats().reserved_bytes, 0u);
  EXPECT_EQ(tight.stats().failed_builds, 1u);
}

TEST(FinalDropMapCache, LoweringTheBudgetEvictsOldestFirstOrRestores) {
  FinalDropMapCache cache(1000);
  cache.get_or_build("first", 300, [] { return bundle_of_bytes(300); });
  auto second = cache.get_or_build("second", 300, [] { return bundle_of_bytes(300); });
  cache.get_or_build("third", 300, [] { return bundle_of_bytes(300); });
  cache.get_or_build("first", 300, [] { return bundle_of_bytes(300); });  // a hit: now the most recent

  cache.set_budget_bytes(600);  // "second" is pinned, "third" is the oldest free one
  EXPECT_EQ(cache.budget_bytes(), 600u);
  EXPECT_EQ(cache.stats().evictions, 1u);
  int rebuilt = 0;
  cache.get_or_build("first", 300, [&] { ++rebuilt; return bundle_of_bytes(300); });
  EXPECT_EQ(rebuilt, 0);

  EXPECT_EQ(text_of_thrown<FinalDropMapCacheCapacityError>([&] { cache.set_budget_bytes(200); }),
            "FinalDropMapCache: cannot reduce a budget pinned by active entries");
  EXPECT_EQ(cache.budget_bytes(), 600u);
  EXPECT_EQ(cache.stats().resident_bytes, 300u);  // "first" went before the pinned one stopped it
}

TEST(FinalDropMapCache, ArgumentsAndCancellation) {
  FinalDropMapCache cache(1000);
  const auto builder = [] { return bundle_of_bytes(100); };
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { cache.get_or_build("", 100, builder); }),
            "FinalDropMapCache: empty render key");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { cache.get_or_build("k", 100, nullptr); }),
            "FinalDropMapCache: missing builder");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { cache.get_or_build("k", 0, builder); }),
            "FinalDropMapCache: zero byte estimate");
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { cache.get_or_build("k", 100, builder, [] { return true; }); }),
            "FinalDropMapCache: operation cancelled");
  EXPECT_EQ(cache.stats().misses, 0u);

  // A waiter polls its own cancellation while another thread builds.
  std::promise<void> release_builder;
  std::shared_future<void> released = release_builder.get_future().share();
  auto building = std::async(std::launch::async, [&] {
    return cache.get_or_build("slow", 100, [&] {
      released.wait();
      return bundle_of_bytes(100);
    });
  });
  while (cache.stats().misses == 0) std::this_thread::yield();
  std::atomic<bool> cancel{false};
  auto waiter = std::async(std::launch::async, [&] {
    return cache.get_or_build("slow", 100, builder, [&] { return cancel.load(); });
  });
  while (cache.stats().waits == 0) std::this_thread::yield();
  cancel = true;
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { waiter.get(); }), "FinalDropMapCache: operation cancelled");
  release_builder.set_value();
  EXPECT_NE(building.get(), nullptr);
}

}  // namespace
}  // namespace dtf
