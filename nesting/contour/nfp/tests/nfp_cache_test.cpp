#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "nesting/contour/nfp/nfp_cache.h"

namespace dtf {
namespace {

ExperimentalContourNfpShape part(const std::string& id, const std::string& source, VectorPolygon points) {
  return {id, source, "", std::move(points)};
}

ExperimentalContourNfpRequest outer(const ExperimentalContourNfpShape& a, const ExperimentalContourNfpShape& b,
                                    double ra = 0, double rb = 0) {
  ExperimentalContourNfpRequest r;
  experimental_contour_nfp_set_request(r, a, b, ra, rb, false);
  return r;
}

bool same_polygons(const VectorPolygonList& a, const VectorPolygonList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (std::size_t k = 0; k < a[i].size(); ++k) {
      if (a[i][k].x != b[i][k].x || a[i][k].y != b[i][k].y) return false;
    }
  }
  return true;
}

const VectorPolygon kTriangle{{0, 0}, {2, 0}, {1, 1.5}};
const VectorPolygon kNotch{{0, 0}, {2, 0}, {2, 2}, {1, 1}, {0, 2}};

TEST(NfpCache, SecondLookupOfACopyHitsAndSharesThePolygons) {
  ExperimentalContourNfpCache cache;
  ExperimentalContourNfpDiagnostics d;
  const auto a = part("logo#1", "logo", kTriangle);
  const auto b = part("logo#2", "logo", kTriangle);
  const auto c = part("logo#3", "logo", kTriangle);
  const auto first = experimental_contour_nfp_get_cached(cache, outer(a, b, 0, 90), d, {});
  ASSERT_TRUE(first.ok) << first.error;
  const auto second = experimental_contour_nfp_get_cached(cache, outer(a, c, 0, 450), d, {});
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(first.polygons.get(), second.polygons.get()) << "a hit copies no polygon";
  EXPECT_EQ(d.requested, 2U);
  EXPECT_EQ(d.unique, 1U);
  EXPECT_EQ(d.generated, 1U);
  EXPECT_EQ(d.cache_hits, 1U);
  EXPECT_EQ(d.canonical_hits, 1U);
  EXPECT_EQ(d.cache_size, 1U);
  EXPECT_EQ(d.cache_bytes, cache.bytes_in_use());
  EXPECT_GT(d.cache_bytes, 240U);

  // Another source with the same outline is another NFP.
  experimental_contour_nfp_get_cached(cache, outer(a, part("mark", "mark", kTriangle), 0, 90), d, {});
  EXPECT_EQ(d.generated, 2U);
  EXPECT_EQ(experimental_contour_nfp_diagnostics_summary(d).substr(0, 43),
            "requested=3, unique=2, generated=2, cacheHi");
}

TEST(NfpCache, FailedNfpsAreNotCachedAndNonFiniteRotationsRefused) {
  ExperimentalContourNfpCache cache;
  ExperimentalContourNfpDiagnostics d;
  auto r = outer(part("a", "", kTriangle), part("b", "", kTriangle));
  r.inside = true;  // a triangle is no sheet
  for (int i = 0; i < 2; ++i) {
    const auto result = experimental_contour_nfp_get_cached(cache, r, d, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.polygons, nullptr);
    EXPECT_EQ(result.error, "inside NFP currently supports the SVGnest rectangle-bin fast path only");
  }
  EXPECT_EQ(d.unique, 2U) << "the failure is generated again";
  EXPECT_EQ(cache.size(), 0U);
  r.inside = false;
  r.Brotation = std::nan("");
  EXPECT_EQ(experimental_contour_nfp_get_cached(cache, r, d, {}).error, "invalid non-finite NFP rotation");
  EXPECT_EQ(d.requested, 3U);
}

TEST(NfpCache, CancelledLookupsCountNothingAndCacheNothing) {
  ExperimentalContourNfpCache cache;
  ExperimentalContourNfpDiagnostics d;
  const auto r = outer(part("a", "", kTriangle), part("b", "", kNotch));
  const auto at_once = experimental_contour_nfp_get_cached(cache, r, d, [] { return true; });
  EXPECT_TRUE(at_once.cancelled);
  EXPECT_FALSE(at_once.ok);
  EXPECT_EQ(d.requested, 0U);
  // Cancelled while generating: the NFP is dropped.
  int calls = 0;
  const auto late = experimental_contour_nfp_get_cached(cache, r, d, [&] { return ++calls > 2; });
  EXPECT_TRUE(late.cancelled);
  EXPECT_EQ(late.polygons, nullptr);
  EXPECT_EQ(d.requested, 1U);
  EXPECT_EQ(d.unique, 1U);
  EXPECT_EQ(cache.size(), 0U);
}

TEST(NfpCache, EvictsWholeKeysOldestFirstWithinTheByteBudget) {
  // Measure one entry, then allow room for three.
  std::uint64_t one = 0;
  {
    ExperimentalContourNfpCache probe;
    ExperimentalContourNfpDiagnostics d;
    experimental_contour_nfp_get_cached(probe, outer(part("p0", "", kTriangle), part("q", "", kTriangle)), d, {});
    one = probe.bytes_in_use();
  }
  ExperimentalContourNfpCache cache(3 * one + one / 2);
  ExperimentalContourNfpDiagnostics d;
  std::vector<std::string> keys;
  for (int i = 0; i < 5; ++i) {
    const auto r = outer(part("p" + std::to_string(i), "", kTriangle), part("q", "", kTriangle));
    ASSERT_TRUE(experimental_contour_nfp_get_cached(cache, r, d, {}).ok);
    keys.push_back(experimental_contour_nfp_canonical_cache_key({r.A, r.B, false, 0, 0}, r.shape_a, r.shape_b));
  }
  EXPECT_EQ(cache.size(), 3U);
  EXPECT_EQ(d.cache_evictions, 2U);
  EXPECT_FALSE(cache.contains(keys[0]));
  EXPECT_FALSE(cache.contains(keys[1]));
  EXPECT_TRUE(cache.contains(keys[4]));
  EXPECT_LE(cache.bytes_in_use(), cache.byte_budget());

  // Two entries under one key leave together and count as two evictions.
  ExperimentalContourNfpCache::Entry e1;
  e1.a_points = kTriangle;
  ExperimentalContourNfpCache::Entry e2 = e1;
  e2.b_rotation = 90;
  ExperimentalContourNfpCache small(1200);  // room for three entries of this size
  small.insert("k", e1);
  small.insert("k", e2);
  EXPECT_EQ(small.size(), 2U);
  small.insert("other", e1);
  small.insert("third", e1);
  EXPECT_FALSE(small.contains("k"));
  EXPECT_EQ(small.evictions(), 2U);
  small.clear();
  EXPECT_EQ(small.size(), 0U);
  EXPECT_EQ(small.bytes_in_use(), 0U);
  EXPECT_EQ(small.evictions(), 2U) << "clear keeps the eviction count";

  // An entry costlier than the whole budget is not stored, and the caller
  // still gets its NFP.
  ExperimentalContourNfpCache tiny(100);
  ExperimentalContourNfpDiagnostics td;
  EXPECT_TRUE(experimental_contour_nfp_get_cached(tiny, outer(part("a", "", kTriangle), part("b", "", kNotch)), td, {}).ok);
  EXPECT_EQ(tiny.size(), 0U);
  EXPECT_EQ(td.cache_evictions, 0U);
}

TEST(NfpBatch, SameNfpTwiceIsGeneratedOnceThenServedFromTheCache) {
  ExperimentalContourNfpCache cache;
  const auto a = part("logo#1", "logo", kNotch);
  const auto b1 = part("logo#2", "logo", kNotch);
  const auto b2 = part("logo#3", "logo", kNotch);
  const std::vector<ExperimentalContourNfpRequest> requests{outer(a, b1, 0, 90), outer(a, b2, 0, 90),
                                                            outer(a, b1, 0, std::nan(""))};
  const auto batch = experimental_contour_nfp_generate_batch(cache, requests, {});
  ASSERT_EQ(batch.results.size(), 3U);
  EXPECT_TRUE(batch.results[0].ok && batch.results[0].generated && !batch.results[0].canonicalized);
  EXPECT_TRUE(batch.results[1].ok && batch.results[1].canonicalized);
  EXPECT_EQ(batch.results[1].key, experimental_contour_nfp_cache_key({"logo#1", "logo#3", false, 0, 90}));
  EXPECT_EQ(batch.results[0].canonical_key, batch.results[1].canonical_key);
  EXPECT_EQ(batch.results[2].error, "invalid non-finite NFP rotation");
  EXPECT_EQ(batch.diagnostics.requested, 3U);
  EXPECT_EQ(batch.diagnostics.unique, 1U);
  EXPECT_EQ(batch.diagnostics.generated, 1U);
  EXPECT_EQ(batch.diagnostics.canonicalized, 1U);

  const auto again = experimental_contour_nfp_generate_batch(cache, {requests[1]}, {});
  ASSERT_EQ(again.results.size(), 1U);
  EXPECT_TRUE(again.results[0].cache_hit && again.results[0].canonical_hit);
  EXPECT_EQ(again.results[0].polygons.size(), batch.results[0].polygons.size());
  EXPECT_EQ(again.diagnostics.cache_hits, 1U);

  const auto cancelled = experimental_contour_nfp_generate_batch(cache, requests, [] { return true; });
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_TRUE(cancelled.results.empty());
}

// Parallel fitness evaluations share one cache: many threads asking for
// overlapping sets of NFPs get exactly what an uncached generation gives,
// every NFP is generated once, and the counters add up. Run under
// ThreadSanitizer too (ZUVRA_TSAN).
TEST(NfpCache, ConcurrentLookupsGenerateEachNfpOnceAndAgree) {
  std::vector<ExperimentalContourNfpShape> parts;
  for (int s = 0; s < 6; ++s) {
    for (int copy = 0; copy < 3; ++copy) {
      const double w = 1.0 + 0.25 * s;
      parts.push_back(part("s" + std::to_string(s) + "#" + std::to_string(copy), "s" + std::to_string(s),
                           {{0, 0}, {w, 0}, {w, 1}, {w / 2, 0.4}, {0, 1}}));
    }
  }
  const double rotations[] = {0, 90, 180, 270};
  std::vector<ExperimentalContourNfpRequest> work;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::size_t j = 0; j < parts.size(); j += 2) {
      work.push_back(outer(parts[i], parts[j], rotations[i % 4], rotations[j % 4]));
    }
  }
  struct Totals {
    std::uint64_t requested = 0;
    std::uint64_t hits = 0;
    std::uint64_t generated = 0;
    int mismatches = 0;
  };
  auto hammer = [&](ExperimentalContourNfpCache& cache) {
    constexpr int kThreads = 8;
    std::vector<ExperimentalContourNfpDiagnostics> diagnostics(kThreads);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int pass = 0; pass < 3; ++pass) {
          for (std::size_t k = 0; k < work.size(); ++k) {
            const ExperimentalContourNfpRequest& r = work[(k * 7 + static_cast<std::size_t>(t) * 13) % work.size()];
            const auto got = experimental_contour_nfp_get_cached(cache, r, diagnostics[t], [] { return false; });
            const auto expected = experimental_contour_nfp_generate(r);
            if (!got.ok || !same_polygons(*got.polygons, expected.polygons)) ++mismatches;
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    Totals totals;
    totals.mismatches = mismatches.load();
    for (const auto& d : diagnostics) {
      totals.requested += d.requested;
      totals.hits += d.cache_hits;
      totals.generated += d.generated;
    }
    EXPECT_EQ(totals.requested, static_cast<std::uint64_t>(kThreads) * 3 * work.size());
    EXPECT_EQ(totals.hits + totals.generated, totals.requested);
    return totals;
  };

  ExperimentalContourNfpCache roomy;
  const Totals once = hammer(roomy);
  EXPECT_EQ(once.mismatches, 0);
  EXPECT_EQ(roomy.evictions(), 0U);
  EXPECT_EQ(once.generated, roomy.size()) << "every distinct NFP generated exactly once";

  ExperimentalContourNfpCache tight(16384);  // evicts all the time
  const Totals evicting = hammer(tight);
  EXPECT_EQ(evicting.mismatches, 0);
  EXPECT_GT(tight.evictions(), 0U);
  EXPECT_LE(tight.bytes_in_use(), tight.byte_budget());
}

}  // namespace
}  // namespace dtf
