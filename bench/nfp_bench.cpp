// No-fit polygons per second on the outline instances of bench/data/nesting/.
//
// For each instance the pieces are prepared as the contour solver prepares
// them (outline reduction to 40 vertices, no gap: the instances have none),
// and every NFP one solve may ask for is requested once: the outer NFP of
// every ordered pair of pieces in every pair of their allowed rotations, and
// the inner NFP of every piece and rotation in the sheet. The NFPs are
// Minkowski differences over Clipper (rectilinear pairs by their rectangle
// cells).
//
//   cold/<instance>            a fresh cache: every pair generated
//   cold/<instance>/threads:4  the same list split over four threads sharing
//                              one cache, as parallel fitness evaluations do
//   warm/<instance>            the same lookups answered by a filled cache
//
// Counters: pairs (NFPs per pass), pairs_per_s, vertices (mean vertex count
// of the prepared outlines), cache_mib (the cache's estimated size after a
// cold pass).
//
//   nfp_bench [--benchmark_filter=cold/]   (data folder as for nesting_bench)

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/shapes/shape_preparation.h"
#include "testing/nesting/strip_instances.h"

namespace {

using dtf::ExperimentalContourNfpRequest;
using dtf::ExperimentalContourNfpShape;

struct NfpWorkload {
  std::string name;
  std::vector<ExperimentalContourNfpRequest> requests;
  double mean_vertices = 0.0;
};

NfpWorkload workload(const dtf::testing::StripInstance& inst) {
  NfpWorkload w;
  w.name = inst.name;
  std::vector<dtf::VectorNestingShape> shapes;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    dtf::VectorNestingShape s;
    s.id = "p" + std::to_string(i);
    s.contour = inst.pieces[i].polygon;
    s.rotations = inst.pieces[i].rotations;
    shapes.push_back(std::move(s));
  }
  const std::vector<dtf::VectorNestingShape> prepared =
      dtf::experimental_contour_prepare_shapes(shapes, 0.0, {}, {0.0, 90.0, 180.0, 270.0}, nullptr);

  struct Oriented {
    ExperimentalContourNfpShape shape;
    double rotation = 0.0;
  };
  std::vector<Oriented> oriented;
  std::vector<ExperimentalContourNfpShape> parts;
  double vertices = 0.0;
  for (const dtf::VectorNestingShape& s : prepared) {
    ExperimentalContourNfpShape part{s.id, s.id, "", s.contour};
    part.cache_key = dtf::experimental_contour_nfp_shape_cache_key(part);
    vertices += static_cast<double>(s.contour.size());
    for (double r : s.rotations) oriented.push_back({part, r});
  }
  w.mean_vertices = prepared.empty() ? 0.0 : vertices / static_cast<double>(prepared.size());

  const double length = 4.0 * inst.reference > 0.0 ? 4.0 * inst.reference : 100.0 * inst.width;
  ExperimentalContourNfpShape bin{"-1", "bin", "", {{0, 0}, {inst.width, 0}, {inst.width, length}, {0, length}}};
  bin.cache_key = dtf::experimental_contour_nfp_shape_cache_key(bin);
  auto add = [&](const ExperimentalContourNfpShape& a, double ra, const ExperimentalContourNfpShape& b, double rb,
                 bool inside) {
    dtf::experimental_contour_nfp_set_request(w.requests.emplace_back(), a, b, ra, rb, inside);
  };
  for (const Oriented& b : oriented) add(bin, 0.0, b.shape, b.rotation, true);
  for (const Oriented& a : oriented) {
    for (const Oriented& b : oriented) {
      if (a.shape.id != b.shape.id) add(a.shape, a.rotation, b.shape, b.rotation, false);
    }
  }
  return w;
}

// Asks every request of [first, last) once; false when one failed.
bool ask(dtf::ExperimentalContourNfpCache& cache, const NfpWorkload& w, std::size_t first, std::size_t last) {
  dtf::ExperimentalContourNfpDiagnostics d;
  bool ok = true;
  for (std::size_t i = first; i < last; ++i) {
    ok = dtf::experimental_contour_nfp_get_cached(cache, w.requests[i], d, {}).ok && ok;
  }
  return ok;
}

void report(benchmark::State& state, const NfpWorkload& w, bool ok, std::uint64_t cache_bytes) {
  if (!ok) state.SkipWithError("an NFP could not be generated");
  const auto pairs = static_cast<double>(w.requests.size());
  state.counters["pairs"] = pairs;
  state.counters["pairs_per_s"] =
      benchmark::Counter(pairs * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["vertices"] = w.mean_vertices;
  state.counters["cache_mib"] = static_cast<double>(cache_bytes) / (1024.0 * 1024.0);
}

void run_cold(benchmark::State& state, const NfpWorkload& w, unsigned threads) {
  bool ok = true;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    dtf::ExperimentalContourNfpCache cache;
    if (threads <= 1) {
      ok = ask(cache, w, 0, w.requests.size()) && ok;
    } else {
      // Every thread walks the whole list from its own starting point, as
      // evaluations of different orders ask for overlapping pairs.
      std::vector<std::thread> pool;
      std::vector<char> good(threads, 1);
      const std::size_t n = w.requests.size();
      for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
          const std::size_t start = n * t / threads;
          good[t] = static_cast<char>(ask(cache, w, start, n) && ask(cache, w, 0, start));
        });
      }
      for (std::thread& th : pool) th.join();
      for (char g : good) ok = ok && g != 0;
    }
    bytes = cache.bytes_in_use();
  }
  report(state, w, ok, bytes);
}

void run_warm(benchmark::State& state, const NfpWorkload& w) {
  dtf::ExperimentalContourNfpCache cache;
  bool ok = ask(cache, w, 0, w.requests.size());
  for (auto _ : state) ok = ask(cache, w, 0, w.requests.size()) && ok;
  report(state, w, ok, cache.bytes_in_use());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<NfpWorkload> workloads;
  for (const dtf::testing::StripInstance& inst : dtf::testing::load_strip_instances("outlines")) {
    workloads.push_back(workload(inst));
  }
  if (workloads.empty()) {
    std::cerr << "nfp_bench: no outline instances under " << dtf::testing::strip_data_folder()
              << " (set ZUVRA_NESTING_BENCH_DATA to bench/data/nesting)\n";
    return 1;
  }
  for (const NfpWorkload& w : workloads) {
    benchmark::RegisterBenchmark(("cold/" + w.name).c_str(), [&w](benchmark::State& s) { run_cold(s, w, 1); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("cold/" + w.name + "/threads:4").c_str(),
                                 [&w](benchmark::State& s) { run_cold(s, w, 4); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("warm/" + w.name).c_str(), [&w](benchmark::State& s) { run_warm(s, w); })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
