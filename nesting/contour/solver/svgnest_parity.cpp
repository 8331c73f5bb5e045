// The SVGnest-parity strategy: part instances, a genetic search whose
// fitness is a placement-worker evaluation (with one NFP cache for the
// run), the best candidate placed once more or taken from the evaluation
// cache, and the layout materialised.

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/solver/native_solver_internal.h"
#include "nesting/contour/trace_line_internal.h"
#include "nesting/contour/worker/placement_worker.h"

namespace dtf::native_solver_detail {

using contour_trace_detail::contour_whole_ms_since;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string six_decimals(double v) {
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// A worker result kept whole, with the instance behind every worker part.
struct NativeSolverCachedWorkerEvaluation {
  ExperimentalContourPlacementWorkerResult result;
  std::vector<std::uint64_t> order;
};

// How the search is set up for the job.
struct SearchMode {
  std::uint64_t population_size = 0;
  std::uint64_t generations = 0;
  std::uint64_t threads = 1;
  bool exact_cache = false;
  bool single_source_fast = false;
};

bool near_square(const NativeSolverPartInstance& instance) {
  double w = instance.part.render_width;
  double h = instance.part.render_height;
  if (!(std::isfinite(w) && w > 1e-9 && std::isfinite(h) && h > 1e-9)) {
    const VectorBounds b = vector_polygon_bounds(instance.part.points);
    if (!b.valid) return false;
    w = b.max_x - b.min_x;
    h = b.max_y - b.min_y;
    if (!(w > 1e-9) || !(h > 1e-9)) return false;
  }
  return std::max(w, h) / std::min(w, h) <= 1.15;
}

SearchMode search_mode(const std::vector<NativeSolverPartInstance>& instances, std::uint64_t hardware_threads) {
  SearchMode mode;
  const std::size_t n = instances.size();
  const std::uint64_t normal_threads =
      n < 8 || hardware_threads < 3 ? 1 : std::min<std::uint64_t>(hardware_threads - 1, 4);
  bool one_source = n >= 6;
  for (const NativeSolverPartInstance& i : instances)
    one_source = one_source && i.source_index == instances.front().source_index;
  if (one_source) {
    bool horizontal = false;
    bool vertical = false;
    bool other = false;
    for (const double r : instances.front().rotations) {
      const std::int64_t key = native_solver_angle_key(r);
      if (key == 0 || key == 180000) {
        horizontal = true;
      } else if (key == 90000 || key == 270000) {
        vertical = true;
      } else {
        other = true;
      }
    }
    if (horizontal && vertical && native_solver_simple_concave_repeated_shape(instances.front())) {
      mode.population_size = 2;
      mode.generations = 1;
      mode.threads = normal_threads;
      mode.exact_cache = true;
      return mode;
    }
    const bool single_family = !(horizontal && vertical) && !other;
    if (instances.front().rotations.empty() || single_family || near_square(instances.front())) {
      mode.population_size = 1;
      mode.generations = 1;
      mode.threads = 1;
      mode.exact_cache = true;
      mode.single_source_fast = true;
      return mode;
    }
  }
  mode.threads = normal_threads;
  mode.exact_cache = n < 65;
  return mode;
}

ExperimentalContourNativeSolverResult run_cancelled(ExperimentalContourNativeSolverResult result,
                                                    NativeSolverTrace& trace, Clock::time_point run_start) {
  ExperimentalContourNativeSolverDiagnostics& d = result.diagnostics;
  result.ok = false;
  result.message.clear();
  d.cancelled = true;
  result.nesting.cancelled = true;
  d.placement_ms = contour_whole_ms_since(run_start);
  d.search_ms = d.placement_ms;
  d.nesting_counters = result.nesting;
  d.notes.push_back("Placement cancelled.");
  trace.mark("SVGnest-parity placement cancelled.");
  return result;
}

ExperimentalContourNativeSolverResult run_failed(ExperimentalContourNativeSolverResult result, NativeSolverTrace& trace,
                                                 Clock::time_point run_start, std::string message, const char* note,
                                                 const char* trace_lead) {
  ExperimentalContourNativeSolverDiagnostics& d = result.diagnostics;
  result.message = std::move(message);
  d.placement_ms = contour_whole_ms_since(run_start);
  d.search_ms = d.placement_ms;
  d.notes.push_back(note);
  trace.mark(trace_lead + result.message + ".");
  return result;
}

}  // namespace

std::int64_t native_solver_angle_key(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double a = std::fmod(degrees, 360.0);
  if (a < 0.0) a += 360.0;
  if (a >= 359.999999999) a = 0.0;
  return std::llround(a * 1000.0);
}

std::string native_solver_genetic_candidate_fitness_key(const std::vector<NativeSolverPartInstance>& instances,
                                                        const ExperimentalContourGeneticCandidate& candidate) {
  std::string key;
  key.reserve(candidate.order.size() * 10);
  for (std::size_t i = 0; i < candidate.order.size(); ++i) {
    const std::uint64_t j = candidate.order[i];
    key += std::to_string(j < instances.size() ? instances[j].source_index : j);
    key += ':';
    key += std::to_string(i < candidate.rotations.size() ? native_solver_angle_key(candidate.rotations[i]) : 0);
    key += ',';
  }
  return key;
}

std::string native_solver_genetic_candidate_exact_key(const ExperimentalContourGeneticCandidate& candidate) {
  std::string key;
  key.reserve(candidate.order.size() * 10);
  for (std::size_t i = 0; i < candidate.order.size(); ++i) {
    key += std::to_string(candidate.order[i]);
    key += ':';
    key += std::to_string(i < candidate.rotations.size() ? native_solver_angle_key(candidate.rotations[i]) : 0);
    key += ',';
  }
  return key;
}

ExperimentalContourPlacementWorkerRequest native_solver_make_worker_request(
    const std::vector<NativeSolverPartInstance>& instances, const ExperimentalContourGeneticCandidate& candidate,
    const VectorNestingConfig& settings, std::vector<std::uint64_t>* order) {
  ExperimentalContourPlacementWorkerRequest request;
  const double w = settings.sheet_width;
  const double l = settings.max_length;
  request.bin.id = "-1";
  request.bin.source = "bin";
  request.bin.points = {{0.0, 0.0}, {w, 0.0}, {w, l}, {0.0, l}};
  request.bin.cache_key = experimental_contour_nfp_shape_cache_key({"-1", "bin", "", request.bin.points});
  request.config.concave_orbit = false;
  request.config.orientation_penalty_enabled = true;
  request.config.repeated_row_compaction = true;
  request.config.repeated_row_template = true;
  request.config.gravity_weight = 1000.0;
  request.config.spacing = settings.gap > 0.0 ? settings.gap : 0.0;
  request.config.orientation_penalty = experimental_contour_placement_worker_default_orientation_penalty;
  request.parts.reserve(candidate.order.size());
  for (std::size_t i = 0; i < candidate.order.size(); ++i) {
    const std::uint64_t j = candidate.order[i];
    if (j >= instances.size()) continue;
    ExperimentalContourPlacementWorkerPart& part = request.parts.emplace_back(instances[j].part);
    if (i < candidate.rotations.size()) part.rotation = candidate.rotations[i];
    if (order != nullptr) order->push_back(j);
  }
  return request;
}

ExperimentalContourNativeSolverResult native_solver_run_svgnest_parity(
    ExperimentalContourNativeSolverResult result, const ExperimentalContourNativeSolverRequest& request,
    const VectorNestingConfig& settings, const std::vector<VectorNestingShape>& solver_shapes,
    const ExperimentalContourNativeSolverCallbacks& callbacks, NativeSolverTrace& trace,
    const NativeSolverTuning& tuning) {
  ExperimentalContourNativeSolverDiagnostics& d = result.diagnostics;
  const std::function<bool()>& cancel = callbacks.cancel;
  auto cancel_fires = [&]() { return cancel && cancel(); };
  trace.mark("running native SVGnest-parity placement strategy.");
  const Clock::time_point run_start = Clock::now();
  if (cancel_fires()) return run_cancelled(std::move(result), trace, run_start);

  std::optional<std::vector<NativeSolverPartInstance>> built =
      native_solver_build_instances(solver_shapes, request.shapes, settings, cancel);
  if (!built || cancel_fires()) return run_cancelled(std::move(result), trace, run_start);
  const std::vector<NativeSolverPartInstance>& instances = *built;
  d.notes.push_back(
      "Native SVGnest-parity placement selected: genetic search over part orders and rotations, scored by the "
      "placement worker on cached no-fit polygons.");

  if (instances.empty()) {
    result.nesting.input_shapes = solver_shapes.size();
    if (request.preprocess_enabled) native_solver_append_dropped_shapes(result.nesting, request.shapes, solver_shapes);
    d.placement_ms = contour_whole_ms_since(run_start);
    d.search_ms = d.placement_ms;
    d.nesting_counters = result.nesting;
    native_solver_count_layout(d, result.nesting);
    result.ok = true;
    trace.mark("SVGnest-parity placement skipped; no part instances.");
    return result;
  }

  ExperimentalContourNfpCache nfp_cache;
  const std::vector<ExperimentalContourGeneticPart> genetic_parts = native_solver_genetic_parts(instances, settings);
  const std::uint64_t hardware =
      tuning.hardware_threads != 0 ? tuning.hardware_threads : std::thread::hardware_concurrency();
  SearchMode mode = search_mode(instances, hardware);
  if (tuning.fitness_threads != 0) mode.threads = tuning.fitness_threads;

  // Copies of one shape are interchangeable: candidates that differ only by
  // which copy sits where share one fitness value.
  std::mutex fitness_lock;
  std::unordered_map<std::string, double> fitness_cache;
  fitness_cache.max_load_factor(1.0F);
  std::atomic<std::uint64_t> cached_hits{0};
  std::mutex exact_lock;
  std::unordered_map<std::string, NativeSolverCachedWorkerEvaluation> exact_cache;
  exact_cache.max_load_factor(1.0F);
  const ExperimentalContourPlacementWorkerCallbacks fitness_callbacks{nullptr, nullptr, cancel};
  auto fitness = [&](const ExperimentalContourGeneticCandidate& candidate) -> double {
    if (cancel_fires()) return kInfinity;
    const std::string key = native_solver_genetic_candidate_fitness_key(instances, candidate);
    {
      std::lock_guard lock(fitness_lock);
      if (auto it = fitness_cache.find(key); it != fitness_cache.end()) {
        cached_hits.fetch_add(1, std::memory_order_relaxed);
        return it->second;
      }
    }
    std::vector<std::uint64_t> order;
    const ExperimentalContourPlacementWorkerRequest worker_request =
        native_solver_make_worker_request(instances, candidate, settings, mode.exact_cache ? &order : nullptr);
    ExperimentalContourPlacementWorkerResult evaluated =
        experimental_contour_evaluate_placement_worker(worker_request, nfp_cache, fitness_callbacks);
    if (cancel_fires() || evaluated.diagnostics.cancelled) return kInfinity;
    if (!evaluated.ok) {
      std::lock_guard lock(fitness_lock);
      fitness_cache.try_emplace(key, kInfinity);
      return kInfinity;
    }
    double f = evaluated.fitness;
    const auto sheets = static_cast<std::int64_t>(evaluated.sheets.size());
    if (settings.max_sheets > 0 && sheets > settings.max_sheets)
      f += 1000.0 * static_cast<double>(sheets - settings.max_sheets);
    {
      std::lock_guard lock(fitness_lock);
      fitness_cache.try_emplace(key, f);
    }
    if (mode.exact_cache) {
      const std::string exact = native_solver_genetic_candidate_exact_key(candidate);
      std::lock_guard lock(exact_lock);
      exact_cache.try_emplace(exact, NativeSolverCachedWorkerEvaluation{std::move(evaluated), std::move(order)});
    }
    return f;
  };

  ExperimentalContourGeneticRequest search;
  search.parts = genetic_parts;
  search.config.sheet_width = settings.sheet_width;
  search.config.max_length = settings.max_length;
  search.config.population_size = mode.population_size;
  search.config.generations = mode.generations;
  search.config.time_budget_ms = 0;
  search.config.stall_generations = 0;
  search.config.mutation_rate = 10.0;
  search.config.cardinal_preference = 0.85;
  search.config.min_improvement = 1e-4;
  search.config.threads = mode.threads;
  search.config.enforce_time_budget = true;
  search.config.early_stop = true;
  search.fitness = fitness;
  search.rng = nullptr;
  search.cancel = cancel;
  trace.mark("starting genetic search for " + std::to_string(instances.size()) + " part instance(s).");
  const ExperimentalContourGeneticResult found = experimental_contour_genetic_search(search);

  if (cancel_fires() || found.cancelled) return run_cancelled(std::move(result), trace, run_start);
  if (!found.ok) {
    return run_failed(std::move(result), trace, run_start,
                      !found.error.empty() ? found.error : "native SVGnest parity genetic search failed",
                      "Genetic search failed before final placement.", "genetic search failed: ");
  }
  d.notes.push_back("Genetic search elapsed_ms=" + std::to_string(found.elapsed_ms) + ", evaluations=" +
                    std::to_string(found.evaluations) + ", cached_fitness_hits=" + std::to_string(cached_hits.load()) +
                    ", generations=" + std::to_string(found.generations) +
                    ", parallel_fitness_threads=" + std::to_string(found.parallel_fitness_threads) +
                    ", single_source_fast=" + (mode.single_source_fast ? "1" : "0") +
                    ", best_fitness=" + six_decimals(found.best_fitness) + ".");
  trace.mark("genetic search finished in " + std::to_string(found.elapsed_ms) + "ms; evaluations=" +
             std::to_string(found.evaluations) + ", best_fitness=" + six_decimals(found.best_fitness) + ".");

  // The best candidate: its evaluation from the search when it was kept,
  // else evaluated once more.
  std::optional<NativeSolverCachedWorkerEvaluation> final_evaluation;
  if (mode.exact_cache) {
    std::lock_guard lock(exact_lock);
    if (auto it = exact_cache.find(native_solver_genetic_candidate_exact_key(found.best)); it != exact_cache.end()) {
      final_evaluation = std::move(it->second);
      exact_cache.erase(it);
    }
  }
  const bool reused = final_evaluation.has_value();
  ExperimentalContourPlacementWorkerRequest final_request;
  std::vector<std::uint64_t> final_order;
  if (!reused) final_request = native_solver_make_worker_request(instances, found.best, settings, &final_order);
  if (cancel_fires()) return run_cancelled(std::move(result), trace, run_start);
  if (reused) {
    trace.mark("reusing cached placement worker evaluation.");
  } else {
    trace.mark("running final placement worker evaluation.");
    const ExperimentalContourPlacementWorkerCallbacks final_callbacks{callbacks.log, callbacks.progress, cancel};
    final_evaluation = NativeSolverCachedWorkerEvaluation{
        experimental_contour_evaluate_placement_worker(final_request, nfp_cache, final_callbacks),
        std::move(final_order)};
  }
  const ExperimentalContourPlacementWorkerResult& worker = final_evaluation->result;
  if (cancel_fires() || worker.diagnostics.cancelled) return run_cancelled(std::move(result), trace, run_start);
  if (!worker.ok) {
    return run_failed(std::move(result), trace, run_start,
                      !worker.message.empty() ? worker.message : "native SVGnest parity placement worker failed",
                      "Final placement worker failed before materialization.", "final placement worker failed: ");
  }
  d.notes.push_back(std::string("Final placement worker result=") + (reused ? "cached" : "evaluated") + ".");
  result.nesting =
      native_solver_materialize_worker_result(worker, instances, final_evaluation->order, solver_shapes.size());
  if (request.preprocess_enabled) native_solver_append_dropped_shapes(result.nesting, request.shapes, solver_shapes);
  d.placement_ms = contour_whole_ms_since(run_start);
  d.search_ms = d.placement_ms;
  d.nesting_counters = result.nesting;
  native_solver_count_layout(d, result.nesting);
  d.notes.push_back(
      "Placement worker: " + experimental_contour_placement_worker_diagnostics_summary(worker.diagnostics) + ".");
  trace.mark("SVGnest-parity placement finished in " + std::to_string(d.placement_ms) +
             "ms; placed=" + std::to_string(d.placed) + ", unplaced=" + std::to_string(d.unplaced) + ".");
  result.ok = true;
  return result;
}

}  // namespace dtf::native_solver_detail
