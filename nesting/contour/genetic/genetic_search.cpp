// The genetic search loop: first population, parallel evaluation, the best
// candidate, and breeding by weighted selection, crossover and mutation.

#include "nesting/contour/genetic/genetic_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "core/concurrency/fork_join.h"
#include "nesting/contour/genetic/genetic_internal.h"
#include "nesting/contour/trace_line_internal.h"

namespace dtf {

double ExperimentalContourGeneticMt19937Rng::next_unit() {
  // One rounding of the 64-bit word to double, then an exact scaling.
  return static_cast<double>(engine_()) * 0x1p-64;
}

namespace contour_genetic_detail {

using contour_trace_detail::contour_whole_ms_since;

namespace {

// An index drawn uniformly from `size` entries; one entry needs no draw.
std::size_t uniform_pick(std::size_t size, ExperimentalContourGeneticRng& rng) {
  if (size <= 1) return 0;
  double l = rng.next_unit();
  if (!std::isfinite(l) || l < 0.0) l = 0.0;
  if (l >= 1.0) l = std::nextafter(1.0, 0.0);
  return std::min(static_cast<std::size_t>(std::floor(l * static_cast<double>(size))), size - 1);
}

// The child: `first`'s genes before the cut, then `second`'s in its order,
// each part once.
Individual child_of(const Individual& first, const Individual& second, std::size_t cut, std::size_t part_count) {
  Individual child;
  std::vector<bool> taken(part_count, false);
  auto take = [&](std::uint64_t part, double rotation) {
    if (part >= part_count || taken[part]) return;
    taken[part] = true;
    child.candidate.order.push_back(part);
    child.candidate.rotations.push_back(rotation);
  };
  const ExperimentalContourGeneticCandidate& a = first.candidate;
  const ExperimentalContourGeneticCandidate& b = second.candidate;
  for (std::size_t i = 0; i < std::min(cut, a.order.size()); ++i) take(a.order[i], a.rotations[i]);
  for (std::size_t i = 0; i < b.order.size(); ++i) take(b.order[i], b.rotations[i]);
  return child;
}

}  // namespace

Individual mutate_individual(const Individual& individual, const std::vector<ExperimentalContourGeneticPart>& parts,
                             const ExperimentalContourGeneticConfig& config, const ResolvedGeneticConfig& resolved,
                             ExperimentalContourGeneticRng& rng) {
  Individual out;
  out.candidate = individual.candidate;
  std::vector<std::uint64_t>& order = out.candidate.order;
  std::vector<double>& rotations = out.candidate.rotations;
  rotations.resize(order.size(), 0.0);
  const double p = resolved.mutation_rate * 0.01;
  const std::size_t k = order.size();
  for (std::size_t d = 0; d < k; ++d) {
    const double u1 = rng.next_unit();
    if (u1 < p && d + 1 < k) {
      std::swap(order[d], order[d + 1]);
      std::swap(rotations[d], rotations[d + 1]);
    }
    const double u2 = rng.next_unit();
    if (!(u2 < p) || order[d] >= parts.size()) continue;
    const std::vector<double> feasible = collect_feasible_angles(parts[order[d]], config);
    if (feasible.empty()) {
      rotations[d] = 0.0;
      continue;
    }
    const std::vector<double> cardinal = collect_cardinal_angles(feasible);
    if (!cardinal.empty()) {
      const double u3 = rng.next_unit();
      if (u3 < resolved.cardinal_preference) {
        rotations[d] = cardinal[uniform_pick(cardinal.size(), rng)];
        continue;
      }
    }
    rotations[d] = feasible[uniform_pick(feasible.size(), rng)];
  }
  return out;
}

std::pair<Individual, Individual> crossover_individuals(const Individual& p, const Individual& q,
                                                        std::size_t part_count, ExperimentalContourGeneticRng& rng) {
  const std::size_t k = p.candidate.order.size();
  if (k == 0 || q.candidate.order.size() != k || p.candidate.rotations.size() != k ||
      q.candidate.rotations.size() != k) {
    return {};
  }
  double u = rng.next_unit();
  u = std::isfinite(u) ? std::clamp(u, 0.1, 0.9) : 0.1;
  const auto cut = static_cast<std::size_t>(std::round(u * static_cast<double>(k - 1)));
  return {child_of(p, q, cut, part_count), child_of(q, p, cut, part_count)};
}

std::size_t random_weighted_individual(std::size_t population, std::size_t excluded,
                                       ExperimentalContourGeneticRng& rng) {
  std::vector<std::size_t> listed;
  listed.reserve(population);
  for (std::size_t i = 0; i < population; ++i) {
    if (i != excluded) listed.push_back(i);
  }
  if (listed.empty()) return 0;
  const double u = rng.next_unit();
  // The j-th listed position owns (lower, upper), each interval half as
  // wide as the one before: the fitter, the likelier.
  const double m = static_cast<double>(listed.size());
  double lower = 0.0;
  double step = 1.0 / m;
  double upper = step;
  for (std::size_t j = 0; j < listed.size(); ++j) {
    if (u > lower && u < upper) return listed[j];
    lower = upper;
    step /= 2.0;
    upper += step;
  }
  return listed.front();
}

}  // namespace contour_genetic_detail

namespace {

using namespace contour_genetic_detail;
using Clock = std::chrono::steady_clock;

class GeneticSearch {
 public:
  GeneticSearch(const ExperimentalContourGeneticRequest& request, Clock::time_point start)
      : request_(request), start_(start) {}

  ExperimentalContourGeneticResult run();

 private:
  bool cancel_fires() const { return request_.cancel && request_.cancel(); }
  bool over_budget() const {
    return resolved_.enforce_time_budget && contour_whole_ms_since(start_) > resolved_.time_budget_ms;
  }
  ExperimentalContourGeneticResult& finish_cancelled() {
    result_.cancelled = true;
    result_.ok = false;
    result_.elapsed_ms = contour_whole_ms_since(start_);
    return result_;
  }
  void first_population();
  // Evaluates every individual not yet evaluated; false when cancelled.
  // Sets timed_out_ when the budget stopped it.
  bool evaluate_generation(std::int32_t generation);
  void advance_generation();

  const ExperimentalContourGeneticRequest& request_;
  const Clock::time_point start_;
  ResolvedGeneticConfig resolved_;
  ExperimentalContourGeneticRng* rng_ = nullptr;
  std::optional<ExperimentalContourGeneticMt19937Rng> own_rng_;
  std::vector<Individual> population_;
  ExperimentalContourGeneticResult result_;
  bool has_best_ = false;
  bool timed_out_ = false;
};

void GeneticSearch::first_population() {
  const std::vector<ExperimentalContourGeneticPart>& parts = request_.parts;
  const ExperimentalContourGeneticConfig& config = request_.config;
  Individual adam;
  adam.candidate.order = make_adam_order(parts);
  for (std::uint64_t index : adam.candidate.order) {
    adam.candidate.rotations.push_back(choose_initial_angle(parts[index], config));
  }
  population_.push_back(std::move(adam));
}

bool GeneticSearch::evaluate_generation(std::int32_t generation) {
  std::vector<std::size_t> collected;
  for (std::size_t i = 0; i < population_.size(); ++i) {
    if (population_[i].evaluated) continue;
    if (cancel_fires()) break;
    if (over_budget()) {
      timed_out_ = true;
      break;
    }
    collected.push_back(i);
  }

  struct Slot {
    bool finished = false;
    double fitness = std::numeric_limits<double>::infinity();
  };
  std::vector<Slot> slots(collected.size());
  std::atomic<bool> budget_hit{false};
  std::atomic<bool> stop{false};
  auto evaluate = [&](std::size_t s) {
    if (stop.load(std::memory_order_relaxed)) return;
    if (cancel_fires()) {
      stop.store(true, std::memory_order_relaxed);
      return;
    }
    if (over_budget()) {
      budget_hit.store(true, std::memory_order_release);
      stop.store(true, std::memory_order_relaxed);
      return;
    }
    const double f = request_.fitness(population_[collected[s]].candidate);
    slots[s].fitness = std::isfinite(f) ? f : std::numeric_limits<double>::infinity();
    slots[s].finished = true;
  };
  const std::uint64_t k = std::min<std::uint64_t>(resolved_.threads, collected.size());
  if (k < 2) {
    for (std::size_t s = 0; s < slots.size() && !stop.load(std::memory_order_relaxed); ++s) evaluate(s);
  } else {
    // Each slot depends on its individual alone and the slots are applied
    // in order below, so the thread count never changes the outcome.
    fork_join(slots.size(), static_cast<std::size_t>(k), evaluate);
  }
  if (budget_hit.load(std::memory_order_acquire)) timed_out_ = true;

  if (cancel_fires()) return false;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (!slots[s].finished) continue;
    Individual& individual = population_[collected[s]];
    individual.fitness = slots[s].fitness;
    individual.evaluated = true;
    ++result_.evaluations;
    // Equal fitness keeps the earlier best.
    if (!has_best_ || individual.fitness < result_.best_fitness) {
      has_best_ = true;
      result_.best = individual.candidate;
      result_.best_fitness = individual.fitness;
      result_.best_generation = generation;
    }
  }
  return true;
}

void GeneticSearch::advance_generation() {
  if (population_.size() < 2) return;
  std::sort(population_.begin(), population_.end(),
            [](const Individual& a, const Individual& b) { return a.fitness < b.fitness; });
  const std::vector<ExperimentalContourGeneticPart>& parts = request_.parts;
  std::vector<Individual> next;
  next.reserve(population_.size());
  next.push_back(population_.front());
  while (next.size() < population_.size()) {
    const std::size_t p1 = random_weighted_individual(population_.size(), kNoExclusion, *rng_);
    const std::size_t p2 = random_weighted_individual(population_.size(), p1, *rng_);
    auto [a, b] = crossover_individuals(population_[p1], population_[p2], parts.size(), *rng_);
    next.push_back(mutate_individual(a, parts, request_.config, resolved_, *rng_));
    if (next.size() < population_.size())
      next.push_back(mutate_individual(b, parts, request_.config, resolved_, *rng_));
  }
  population_ = std::move(next);
}

ExperimentalContourGeneticResult GeneticSearch::run() {
  const ExperimentalContourGeneticConfig& config = request_.config;
  if (!request_.fitness) {
    result_.error = "fitness callback is required";
    result_.elapsed_ms = contour_whole_ms_since(start_);
    return result_;
  }
  if (!(std::isfinite(config.sheet_width) && config.sheet_width > 0.0 && std::isfinite(config.max_length) &&
        config.max_length > 0.0)) {
    result_.error = "sheet_width and max_length must be finite positive values";
    result_.elapsed_ms = contour_whole_ms_since(start_);
    return result_;
  }
  if (cancel_fires()) return finish_cancelled();

  resolved_ = resolve_genetic_config(request_.parts, config, std::thread::hardware_concurrency());
  result_.generation_limit = resolved_.generations;
  result_.population_size = resolved_.population_size;
  result_.distinct_sources = resolved_.distinct_sources;
  result_.single_source_fast = resolved_.single_source_fast;
  result_.repeated_sources = resolved_.repeated_sources;
  result_.parallel_fitness_threads = resolved_.threads;
  rng_ = request_.rng;
  if (rng_ == nullptr) rng_ = &own_rng_.emplace();

  first_population();
  if (cancel_fires()) return finish_cancelled();
  if (resolved_.repeated_sources) {
    const std::pair<double, double> pairs[] = {{0.0, 180.0}, {90.0, 270.0}};
    for (int phase = 0; phase < 2; ++phase) {
      for (const auto& [a, b] : pairs) {
        append_repeated_tiling_seed(population_, resolved_.population_size, request_.parts, config, a, b, phase);
      }
    }
  }
  while (population_.size() < resolved_.population_size) {
    if (cancel_fires()) return finish_cancelled();
    population_.push_back(mutate_individual(population_.front(), request_.parts, config, resolved_, *rng_));
  }

  double previous_best = std::numeric_limits<double>::infinity();
  bool stall_started = false;
  for (std::uint64_t g = 0;; ++g) {
    if (cancel_fires()) return finish_cancelled();
    ++result_.generations;
    if (!evaluate_generation(static_cast<std::int32_t>(g))) return finish_cancelled();
    if (timed_out_) {
      result_.timed_out = true;
      break;
    }
    if (has_best_) {
      if (!stall_started || result_.best_fitness < previous_best - resolved_.min_improvement) {
        result_.stall_count = 0;
      } else {
        ++result_.stall_count;
      }
      stall_started = true;
      previous_best = result_.best_fitness;
    }
    if (resolved_.early_stop && g + 1 < resolved_.generations && result_.stall_count >= resolved_.stall_generations) {
      result_.converged = true;
      break;
    }
    if (g + 1 >= resolved_.generations) break;
    if (cancel_fires()) return finish_cancelled();
    advance_generation();
  }
  result_.elapsed_ms = contour_whole_ms_since(start_);
  result_.ok = has_best_;
  if (!has_best_) result_.error = "no individual was evaluated";
  return result_;
}

}  // namespace

ExperimentalContourGeneticResult experimental_contour_genetic_search(const ExperimentalContourGeneticRequest& request) {
  const Clock::time_point start = Clock::now();
  return GeneticSearch(request, start).run();
}

}  // namespace dtf
