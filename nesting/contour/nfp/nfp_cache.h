#pragma once

// No-fit polygons (NFPs) of the contour solver and the cache that the
// placement workers of one solve share.
//
// The outer NFP of a fixed polygon A and a moving polygon B, each turned by
// its own rotation, is the locus of B's reference point (its first vertex
// after rotation) at which B touches A from outside: the Minkowski sum
// A (+) (-B), moved by B's reference point. The inner NFP is the locus at
// which B lies inside A; it is produced for an axis-aligned rectangle A (the
// sheet) only.
//
// Every NFP has a raw key built from the caller's identifiers and a
// canonical key built from geometry-derived shape keys, so that copies of
// one outline share their NFPs. The cache is bounded by an estimate of its
// bytes and evicts whole keys first in, first out.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// One outline as the NFP layer sees it.
struct ExperimentalContourNfpShape {
  std::string id;         // the sheet is "-1"
  std::string source;     // shared by the copies of one artwork; the sheet uses "bin"
  std::string cache_key;  // empty: derived from the outline
  VectorPolygon points;   // at rotation 0
};

// The identity of one NFP as the caller names it.
struct ExperimentalContourNfpKey {
  std::string A;
  std::string B;
  bool inside = false;
  double Arotation = 0.0;
  double Brotation = 0.0;
};

struct ExperimentalContourNfpRequest {
  std::string A;
  std::string B;
  bool inside = false;
  double Arotation = 0.0;
  double Brotation = 0.0;
  ExperimentalContourNfpShape shape_a;
  ExperimentalContourNfpShape shape_b;
  bool concave_orbit = false;  // an orbiting outer NFP; not available here
};

// Fills every field of `request` for the NFP of `b` moving around `a`, the
// identifiers taken from the shapes. Assigning into a kept request reuses
// its buffers.
void experimental_contour_nfp_set_request(ExperimentalContourNfpRequest& request, const ExperimentalContourNfpShape& a,
                                          const ExperimentalContourNfpShape& b, double a_rotation, double b_rotation,
                                          bool inside, bool concave_orbit = false);

// The result of one uncached or batch generation.
struct ExperimentalContourNfpResult {
  bool ok = false;
  bool generated = false;      // batch: generated here and succeeded
  bool cache_hit = false;      // batch: served from the cache
  bool canonical_hit = false;  // batch: served under its canonical key
  bool canonicalized = false;  // batch: served by an earlier request of the batch
  std::string error;
  std::string key;
  std::string canonical_key;
  VectorPolygonList polygons;  // outer NFP: the first polygon is the outer boundary
};

using ExperimentalContourNfpPolygons = std::shared_ptr<const VectorPolygonList>;

// The result of a cached lookup; `polygons` is the cache entry's own list,
// immutable, and stays valid after the entry is evicted.
struct ExperimentalContourNfpSharedResult {
  bool ok = false;
  bool cancelled = false;
  std::string error;
  ExperimentalContourNfpPolygons polygons;  // null unless ok
};

// Counters a caller accumulates across lookups; cache_size, cache_bytes
// and cache_evictions are snapshots of the cache.
struct ExperimentalContourNfpDiagnostics {
  std::uint64_t requested = 0;
  std::uint64_t unique = 0;
  std::uint64_t generated = 0;
  std::uint64_t cache_hits = 0;
  std::uint64_t canonical_hits = 0;
  std::uint64_t canonicalized = 0;
  std::uint64_t cache_size = 0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t generation_ms = 0;
  std::uint64_t cache_bytes = 0;
  std::uint64_t cache_evictions = 0;
};

struct ExperimentalContourNfpBatchResult {
  std::vector<ExperimentalContourNfpResult> results;  // empty when cancelled
  ExperimentalContourNfpDiagnostics diagnostics;
  bool cancelled = false;
};

using ExperimentalContourNfpCancel = std::function<bool()>;

class ExperimentalContourNfpCache;

ExperimentalContourNfpSharedResult experimental_contour_nfp_get_cached(ExperimentalContourNfpCache& cache,
                                                                       const ExperimentalContourNfpRequest& request,
                                                                       ExperimentalContourNfpDiagnostics& diagnostics,
                                                                       const ExperimentalContourNfpCancel& cancel);
ExperimentalContourNfpBatchResult experimental_contour_nfp_generate_batch(
    ExperimentalContourNfpCache& cache, const std::vector<ExperimentalContourNfpRequest>& requests,
    const ExperimentalContourNfpCancel& cancel);

// Owned by one solve (or one placement-worker call) and shared by its
// workers. experimental_contour_nfp_get_cached may run on any number of
// threads at once; insert, clear, size, contains and the batch take no lock
// and are for a cache no other thread is using.
class ExperimentalContourNfpCache {
 public:
  static constexpr std::uint64_t kDefaultByteBudget = 67108864;  // 64 MiB
  static constexpr std::size_t kShardCount = 64;

  struct Entry {
    std::string a_source;
    std::string b_source;
    VectorPolygon a_points;  // as requested: unrotated, uncleaned
    VectorPolygon b_points;
    double a_rotation = 0.0;  // normalised degrees
    double b_rotation = 0.0;
    bool inside = false;
    bool concave_orbit = false;
    ExperimentalContourNfpPolygons polygons;
    std::uint64_t bytes = 0;  // estimated cost, set by insert
  };

  explicit ExperimentalContourNfpCache(std::uint64_t byte_budget = kDefaultByteBudget) : byte_budget_(byte_budget) {}
  ExperimentalContourNfpCache(const ExperimentalContourNfpCache&) = delete;
  ExperimentalContourNfpCache& operator=(const ExperimentalContourNfpCache&) = delete;

  // Stores the entry under the canonical key, first evicting the oldest
  // keys until it fits; an entry costlier than the whole budget is not
  // stored. The caller holds the lock or owns the cache alone.
  void insert(const std::string& key, Entry entry);
  // Empties the cache; the budget and the eviction count stay.
  void clear();
  std::uint64_t size() const { return entry_count_; }
  bool contains(const std::string& key) const;

  std::uint64_t byte_budget() const { return byte_budget_; }
  std::uint64_t bytes_in_use() const { return bytes_in_use_; }
  std::uint64_t evictions() const { return evictions_; }

 private:
  friend ExperimentalContourNfpSharedResult experimental_contour_nfp_get_cached(
      ExperimentalContourNfpCache&, const ExperimentalContourNfpRequest&, ExperimentalContourNfpDiagnostics&,
      const ExperimentalContourNfpCancel&);
  friend ExperimentalContourNfpBatchResult experimental_contour_nfp_generate_batch(
      ExperimentalContourNfpCache&, const std::vector<ExperimentalContourNfpRequest>&,
      const ExperimentalContourNfpCancel&);

  const std::vector<Entry>* find(const std::string& key) const;
  void snapshot_into(ExperimentalContourNfpDiagnostics& diagnostics) const;

  // Guards everything below it. A lookup also holds the shard lock of its
  // canonical key for its whole duration, so that two lookups of one key run
  // one after the other and the second finds what the first stored, while
  // NFPs of other shards are generated in parallel (the generation runs
  // without `lock_`).
  std::mutex lock_;
  std::array<std::mutex, kShardCount> shard_locks_;
  std::unordered_map<std::string, std::vector<Entry>> entries_;
  std::uint64_t entry_count_ = 0;
  std::uint64_t byte_budget_ = kDefaultByteBudget;
  std::uint64_t bytes_in_use_ = 0;
  std::uint64_t evictions_ = 0;
  std::deque<std::string> insertion_order_;  // one per key, oldest first
};

// "native-contour-geometry-v5-exact-orthogonal-nfp|<len>:<source>|<n>|x,y;..."
// with coordinates in hexadecimal floating form; empty when the outline has
// no usable point.
std::string experimental_contour_nfp_shape_cache_identity(const ExperimentalContourNfpShape& shape);
// FNV-1a 64 of the identity in lowercase hexadecimal, or empty.
std::string experimental_contour_nfp_shape_cache_key(const ExperimentalContourNfpShape& shape);
// {"A":...,"B":"...","inside":...,"Arotation":...,"Brotation":...}
std::string experimental_contour_nfp_cache_key(const ExperimentalContourNfpKey& key);
std::string experimental_contour_nfp_canonical_cache_key(const ExperimentalContourNfpKey& key,
                                                         const ExperimentalContourNfpShape& a,
                                                         const ExperimentalContourNfpShape& b);

// Computes the NFP without any cache. Bad input is an `error`, never an
// exception; coordinates beyond the Clipper range throw (clipper_geometry.h).
ExperimentalContourNfpResult experimental_contour_nfp_generate(const ExperimentalContourNfpRequest& request);

// "requested=..., unique=..., ..., elapsed_ms=..."
std::string experimental_contour_nfp_diagnostics_summary(const ExperimentalContourNfpDiagnostics& diagnostics);

}  // namespace dtf
