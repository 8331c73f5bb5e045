// The NFP cache: bounded by estimated bytes, first in first out by key, and
// shared by the placement workers of one solve.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>

#include "nesting/contour/nfp/nfp_internal.h"

namespace dtf {

using namespace contour_nfp_detail;

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t whole_ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count() /
                                    1000000);
}

// A string held in its inline buffer is charged as 22 bytes, whatever the
// library's buffer size; a heap string by its capacity.
std::uint64_t string_cost(const std::string& s) {
  const auto object = reinterpret_cast<std::uintptr_t>(&s);
  const auto data = reinterpret_cast<std::uintptr_t>(s.data());
  const bool inline_buffer = data >= object && data < object + sizeof(std::string);
  return inline_buffer ? 22 : s.capacity();
}

std::uint64_t entry_cost(const std::string& key, const ExperimentalContourNfpCache::Entry& e) {
  std::uint64_t cost = 240 + 2 * string_cost(key) + string_cost(e.a_source) + string_cost(e.b_source) +
                       16 * (e.a_points.capacity() + e.b_points.capacity());
  if (e.polygons) {
    cost += 56 + 24 * e.polygons->capacity();
    for (const VectorPolygon& p : *e.polygons) cost += 16 * p.capacity();
  }
  return cost;
}

bool same_points(const VectorPolygon& a, const VectorPolygon& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

bool fires(const ExperimentalContourNfpCancel& cancel) { return cancel && cancel(); }

}  // namespace

namespace contour_nfp_detail {

bool nfp_entry_matches(const ExperimentalContourNfpCache::Entry& entry, const ExperimentalContourNfpRequest& request,
                       double a_rotation, double b_rotation) {
  return entry.inside == request.inside && entry.concave_orbit == request.concave_orbit &&
         entry.a_rotation == a_rotation && entry.b_rotation == b_rotation &&
         entry.a_source == nfp_shape_source_key(request.shape_a) &&
         entry.b_source == nfp_shape_source_key(request.shape_b) && same_points(entry.a_points, request.shape_a.points) &&
         same_points(entry.b_points, request.shape_b.points);
}

ExperimentalContourNfpCache::Entry nfp_make_entry(const ExperimentalContourNfpRequest& request, double a_rotation,
                                                  double b_rotation, ExperimentalContourNfpPolygons polygons) {
  ExperimentalContourNfpCache::Entry e;
  e.a_source = nfp_shape_source_key(request.shape_a);
  e.b_source = nfp_shape_source_key(request.shape_b);
  e.a_points = request.shape_a.points;
  e.b_points = request.shape_b.points;
  e.a_rotation = a_rotation;
  e.b_rotation = b_rotation;
  e.inside = request.inside;
  e.concave_orbit = request.concave_orbit;
  e.polygons = std::move(polygons);
  return e;
}

}  // namespace contour_nfp_detail

void ExperimentalContourNfpCache::insert(const std::string& key, Entry entry) {
  const std::uint64_t cost = entry_cost(key, entry);
  if (cost > byte_budget_) return;
  while (bytes_in_use_ > byte_budget_ - cost && !insertion_order_.empty()) {
    const std::string oldest = std::move(insertion_order_.front());
    insertion_order_.pop_front();
    auto it = entries_.find(oldest);
    if (it == entries_.end()) continue;
    for (const Entry& e : it->second) bytes_in_use_ -= e.bytes;
    entry_count_ -= it->second.size();
    evictions_ += it->second.size();
    entries_.erase(it);
  }
  auto [it, added] = entries_.try_emplace(key);
  if (added) insertion_order_.push_back(key);
  entry.bytes = cost;
  it->second.push_back(std::move(entry));
  bytes_in_use_ += cost;
  ++entry_count_;
}

void ExperimentalContourNfpCache::clear() {
  entries_.clear();
  insertion_order_.clear();
  entry_count_ = 0;
  bytes_in_use_ = 0;
}

bool ExperimentalContourNfpCache::contains(const std::string& key) const {
  const std::vector<Entry>* list = find(key);
  return list != nullptr && !list->empty();
}

const std::vector<ExperimentalContourNfpCache::Entry>* ExperimentalContourNfpCache::find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

void ExperimentalContourNfpCache::snapshot_into(ExperimentalContourNfpDiagnostics& d) const {
  d.cache_size = entry_count_;
  d.cache_bytes = bytes_in_use_;
  d.cache_evictions = evictions_;
}

ExperimentalContourNfpSharedResult experimental_contour_nfp_get_cached(ExperimentalContourNfpCache& cache,
                                                                       const ExperimentalContourNfpRequest& request,
                                                                       ExperimentalContourNfpDiagnostics& diagnostics,
                                                                       const ExperimentalContourNfpCancel& cancel) {
  const Clock::time_point start = Clock::now();
  const std::string canonical =
      nfp_json_key(nfp_effective_shape_key(request.shape_a, request.A),
                   nfp_effective_shape_key(request.shape_b, request.B), request.inside, request.Arotation,
                   request.Brotation);
  std::lock_guard shard(cache.shard_locks_[std::hash<std::string>{}(canonical) % ExperimentalContourNfpCache::kShardCount]);
  std::unique_lock lock(cache.lock_);

  ExperimentalContourNfpSharedResult out;
  auto finish = [&]() {
    cache.snapshot_into(diagnostics);
    diagnostics.elapsed_ms += whole_ms_since(start);
    return std::move(out);
  };
  auto cancelled = [&]() {
    out.cancelled = true;
    return finish();
  };

  if (fires(cancel)) return cancelled();
  ++diagnostics.requested;
  if (!std::isfinite(request.Arotation) || !std::isfinite(request.Brotation)) {
    out.error = "invalid non-finite NFP rotation";
    return finish();
  }
  const double a_rotation = nfp_normalize_rotation(request.Arotation);
  const double b_rotation = nfp_normalize_rotation(request.Brotation);
  if (const std::vector<ExperimentalContourNfpCache::Entry>* list = cache.find(canonical)) {
    for (const ExperimentalContourNfpCache::Entry& entry : *list) {
      if (fires(cancel)) return cancelled();
      if (nfp_entry_matches(entry, request, a_rotation, b_rotation)) {
        out.ok = true;
        out.polygons = entry.polygons;
        ++diagnostics.cache_hits;
        ++diagnostics.canonical_hits;
        return finish();
      }
    }
  }
  if (fires(cancel)) return cancelled();
  ++diagnostics.unique;

  // Generating is the costly step: it runs without the cache lock, and the
  // shard lock keeps a second lookup of this key waiting for its result.
  lock.unlock();
  const Clock::time_point generation_start = Clock::now();
  ExperimentalContourNfpResult generated = nfp_generate_uncached(
      request, nfp_json_key(request.A, request.B, request.inside, request.Arotation, request.Brotation), canonical,
      cancel);
  lock.lock();
  diagnostics.generation_ms += whole_ms_since(generation_start);

  if (fires(cancel)) return cancelled();
  out.ok = generated.ok;
  out.error = std::move(generated.error);
  if (generated.ok) {
    out.polygons = std::make_shared<const VectorPolygonList>(std::move(generated.polygons));
    cache.insert(canonical, nfp_make_entry(request, a_rotation, b_rotation, out.polygons));
    ++diagnostics.generated;
  }
  return finish();
}

ExperimentalContourNfpBatchResult experimental_contour_nfp_generate_batch(
    ExperimentalContourNfpCache& cache, const std::vector<ExperimentalContourNfpRequest>& requests,
    const ExperimentalContourNfpCancel& cancel) {
  const Clock::time_point start = Clock::now();
  ExperimentalContourNfpBatchResult batch;
  ExperimentalContourNfpDiagnostics& d = batch.diagnostics;
  auto finish = [&]() {
    cache.snapshot_into(d);
    d.elapsed_ms = whole_ms_since(start);
    return std::move(batch);
  };
  auto cancelled = [&]() {
    batch.cancelled = true;
    batch.results.clear();
    return finish();
  };
  if (fires(cancel)) return cancelled();

  // Requests of this batch that share a canonical identity wait for one
  // generation.
  struct PendingNfp {
    const ExperimentalContourNfpRequest* request = nullptr;
    std::string canonical_key;
    ExperimentalContourNfpCache::Entry identity;  // no polygons
    std::vector<std::string> keys;
    std::vector<std::size_t> result_indexes;
  };
  std::vector<PendingNfp> pending;
  std::unordered_map<std::string, std::vector<std::size_t>> pending_by_key;

  batch.results.resize(requests.size());
  d.requested = requests.size();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (fires(cancel)) return cancelled();
    const ExperimentalContourNfpRequest& request = requests[i];
    ExperimentalContourNfpResult& result = batch.results[i];
    result.key = nfp_json_key(request.A, request.B, request.inside, request.Arotation, request.Brotation);
    result.canonical_key =
        nfp_json_key(nfp_effective_shape_key(request.shape_a, request.A),
                     nfp_effective_shape_key(request.shape_b, request.B), request.inside, request.Arotation,
                     request.Brotation);
    if (!std::isfinite(request.Arotation) || !std::isfinite(request.Brotation)) {
      result.error = "invalid non-finite NFP rotation";
      continue;
    }
    const double a_rotation = nfp_normalize_rotation(request.Arotation);
    const double b_rotation = nfp_normalize_rotation(request.Brotation);

    if (const std::vector<ExperimentalContourNfpCache::Entry>* list = cache.find(result.canonical_key)) {
      auto hit = std::find_if(list->begin(), list->end(), [&](const ExperimentalContourNfpCache::Entry& e) {
        return nfp_entry_matches(e, request, a_rotation, b_rotation);
      });
      if (hit != list->end()) {
        result.ok = true;
        result.cache_hit = true;
        result.canonical_hit = true;
        result.polygons = *hit->polygons;
        ++d.cache_hits;
        ++d.canonical_hits;
        continue;
      }
    }
    std::vector<std::size_t>& same_key = pending_by_key[result.canonical_key];
    auto merged = std::find_if(same_key.begin(), same_key.end(), [&](std::size_t p) {
      return nfp_entry_matches(pending[p].identity, request, a_rotation, b_rotation);
    });
    if (merged != same_key.end()) {
      pending[*merged].keys.push_back(result.key);
      pending[*merged].result_indexes.push_back(i);
      result.canonicalized = true;
      ++d.canonicalized;
      continue;
    }
    PendingNfp& p = pending.emplace_back();
    p.request = &request;
    p.canonical_key = result.canonical_key;
    p.identity = nfp_make_entry(request, a_rotation, b_rotation, nullptr);
    p.keys.push_back(result.key);
    p.result_indexes.push_back(i);
    same_key.push_back(pending.size() - 1);
    ++d.unique;
  }

  const Clock::time_point generation_start = Clock::now();
  for (PendingNfp& p : pending) {
    if (fires(cancel)) return cancelled();
    ExperimentalContourNfpResult generated =
        nfp_generate_uncached(*p.request, p.keys.front(), p.canonical_key, cancel);
    if (fires(cancel)) return cancelled();
    if (generated.ok) {
      generated.generated = true;
      ExperimentalContourNfpCache::Entry entry = std::move(p.identity);
      entry.polygons = std::make_shared<const VectorPolygonList>(generated.polygons);
      cache.insert(p.canonical_key, std::move(entry));
      ++d.generated;
    }
    for (std::size_t k = 0; k < p.result_indexes.size(); ++k) {
      if (fires(cancel)) return cancelled();
      ExperimentalContourNfpResult& result = batch.results[p.result_indexes[k]];
      result = generated;
      result.key = p.keys[k];
      result.canonical_key = p.canonical_key;
      result.canonicalized = k > 0;
    }
  }
  d.generation_ms = whole_ms_since(generation_start);
  return finish();
}

std::string experimental_contour_nfp_diagnostics_summary(const ExperimentalContourNfpDiagnostics& d) {
  using std::to_string;
  return "requested=" + to_string(d.requested) + ", unique=" + to_string(d.unique) +
         ", generated=" + to_string(d.generated) + ", cacheHits=" + to_string(d.cache_hits) +
         ", canonicalHits=" + to_string(d.canonical_hits) + ", canonicalized=" + to_string(d.canonicalized) +
         ", cacheSize=" + to_string(d.cache_size) + ", cacheBytes=" + to_string(d.cache_bytes) +
         ", cacheEvictions=" + to_string(d.cache_evictions) + ", generation_ms=" + to_string(d.generation_ms) +
         ", elapsed_ms=" + to_string(d.elapsed_ms);
}

}  // namespace dtf
