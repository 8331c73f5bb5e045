#pragma once

// The contour solver's genetic search over part orders and rotations.
//
// A candidate is an order of part indexes with one rotation per position;
// the caller's fitness callback scores it (lower is better). The search
// starts from a deterministic "adam" candidate (largest parts first,
// cardinal rotations, copies of one artwork alternating between opposite
// orientations), evaluates each generation in parallel, keeps the best
// candidate and breeds the next generation by rank-weighted selection,
// single-cut order crossover and swap/rotation mutation (the scheme of the
// SVGnest genetic algorithm). Every random draw comes from one MT19937-64
// generator on the search thread, and results are applied in slot order,
// so one seed gives one result whatever the thread count, unless the time
// budget cuts the search short.

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace dtf {

struct ExperimentalContourGeneticRotationBounds {
  double angle = 0.0;  // degrees
  double width = 0.0;
  double height = 0.0;
  bool valid = false;
};

// One part instance.
struct ExperimentalContourGeneticPart {
  std::string id;
  std::string source;  // shared by the copies of one artwork; may be empty
  std::uint64_t instance_index = 0;
  std::uint64_t instance_count = 0;
  double area = 0.0;
  double width = 0.0;  // bounding box at rotation 0
  double height = 0.0;
  std::vector<double> allowed_angles;  // empty: only 0
  std::vector<ExperimentalContourGeneticRotationBounds> rotation_bounds;
};

struct ExperimentalContourGeneticCandidate {
  std::vector<std::uint64_t> order;  // part indexes
  std::vector<double> rotations;     // one per position of `order`
};

// 0 in a count or budget: the search derives the value from the parts.
struct ExperimentalContourGeneticConfig {
  double sheet_width = 0.0;  // finite and positive
  double max_length = 0.0;   // finite and positive
  std::uint64_t population_size = 0;
  std::uint64_t generations = 0;
  std::uint64_t time_budget_ms = 0;
  std::uint64_t stall_generations = 0;
  double mutation_rate = 10.0;        // percent per test
  double cardinal_preference = 0.85;  // chance that a mutated rotation is cardinal
  double min_improvement = 1e-4;      // a smaller gain counts as a stall
  std::uint64_t threads = 1;
  bool enforce_time_budget = true;
  bool early_stop = true;
};

class ExperimentalContourGeneticRng {
 public:
  virtual ~ExperimentalContourGeneticRng() = default;
  // A value in [0, 1].
  virtual double next_unit() = 0;
};

// MT19937-64; next_unit is the output word times 2^-64, rounded once, so it
// is 1.0 for the outputs within 2^10 of 2^64.
class ExperimentalContourGeneticMt19937Rng final : public ExperimentalContourGeneticRng {
 public:
  // "ZUVRA_GA" read as a big-endian 64-bit number.
  static constexpr std::uint64_t kDefaultSeed = 0x5A555652415F4741ULL;

  ExperimentalContourGeneticMt19937Rng() : engine_(kDefaultSeed) {}
  explicit ExperimentalContourGeneticMt19937Rng(std::uint64_t seed) : engine_(seed) {}
  double next_unit() override;

 private:
  std::mt19937_64 engine_;
};

struct ExperimentalContourGeneticRequest {
  std::vector<ExperimentalContourGeneticPart> parts;
  ExperimentalContourGeneticConfig config;
  // Called from several threads at once; lower is better. A value that is
  // not finite counts as +infinity.
  std::function<double(const ExperimentalContourGeneticCandidate&)> fitness;
  ExperimentalContourGeneticRng* rng = nullptr;  // not owned; null: the default seed
  std::function<bool()> cancel;                  // asked from every thread of the search
};

struct ExperimentalContourGeneticResult {
  bool ok = false;  // at least one individual was evaluated
  std::string error;
  ExperimentalContourGeneticCandidate best;
  std::uint64_t generations = 0;  // generations started
  bool timed_out = false;
  bool converged = false;
  bool cancelled = false;
  std::int32_t best_generation = -1;
  double best_fitness = std::numeric_limits<double>::infinity();
  std::uint64_t elapsed_ms = 0;
  std::uint64_t generation_limit = 0;
  std::uint64_t population_size = 0;
  std::uint64_t evaluations = 0;
  std::uint64_t stall_count = 0;
  std::uint64_t distinct_sources = 0;
  bool single_source_fast = false;  // more than 5 parts, all of one source
  bool repeated_sources = false;    // more than 5 parts, some source on more than 2
  std::uint64_t parallel_fitness_threads = 1;
};

// Runs in the calling thread with up to `threads` fitness threads. A fitness
// callback that throws ends the search with its exception.
ExperimentalContourGeneticResult experimental_contour_genetic_search(const ExperimentalContourGeneticRequest& request);

}  // namespace dtf
