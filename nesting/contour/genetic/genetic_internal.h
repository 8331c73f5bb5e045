#pragma once

// The deterministic rules of the genetic search (starting order, feasible
// and preferred rotations, initial rotations, tiling seeds), its resolved
// parameters and its breeding steps. None of the starting rules draws a
// random number.
//
// Angles are normalised to micro-degrees in [0, 360), a value within 1e-7
// of 360 taken as 0; two angles within 1e-7 of each other are the same
// angle. Cardinal angles are the multiples of 90.

#include <cstdint>
#include <limits>
#include <vector>

#include "nesting/contour/genetic/genetic_search.h"

namespace dtf::contour_genetic_detail {

struct Individual {
  ExperimentalContourGeneticCandidate candidate;
  double fitness = std::numeric_limits<double>::infinity();
  bool evaluated = false;
};

struct ResolvedGeneticConfig {
  std::uint64_t population_size = 1;
  std::uint64_t generations = 1;
  std::uint64_t time_budget_ms = 0;
  std::uint64_t stall_generations = 0;
  double mutation_rate = 0.0;
  double cardinal_preference = 0.0;
  double min_improvement = 0.0;
  std::uint64_t threads = 1;
  bool enforce_time_budget = false;
  bool early_stop = false;
  std::uint64_t distinct_sources = 0;
  bool single_source_fast = false;
  bool repeated_sources = false;
};

double normalize_genetic_angle(double degrees);
bool same_genetic_angle(double a, double b);
bool is_cardinal_angle(double degrees);
double nearest_cardinal_distance(double degrees);

std::vector<std::uint64_t> make_adam_order(const std::vector<ExperimentalContourGeneticPart>& parts);
std::vector<double> order_preferred_angles(const std::vector<double>& angles);
std::vector<double> collect_cardinal_angles(const std::vector<double>& angles);
// The part's allowed angles whose turned box fits the sheet, preferred first.
std::vector<double> collect_feasible_angles(const ExperimentalContourGeneticPart& part,
                                            const ExperimentalContourGeneticConfig& config);
double choose_initial_angle(const ExperimentalContourGeneticPart& part, const ExperimentalContourGeneticConfig& config);
// Appends the tiling seed that alternates every part able to take both
// angles between `a` and `b` (phase 0 starts with a), unless the population
// is full or already holds the same individual.
void append_repeated_tiling_seed(std::vector<Individual>& population, std::uint64_t population_size,
                                 const std::vector<ExperimentalContourGeneticPart>& parts,
                                 const ExperimentalContourGeneticConfig& config, double a, double b, int phase);

ResolvedGeneticConfig resolve_genetic_config(const std::vector<ExperimentalContourGeneticPart>& parts,
                                             const ExperimentalContourGeneticConfig& config,
                                             std::uint64_t hardware_threads);

Individual mutate_individual(const Individual& individual, const std::vector<ExperimentalContourGeneticPart>& parts,
                             const ExperimentalContourGeneticConfig& config, const ResolvedGeneticConfig& resolved,
                             ExperimentalContourGeneticRng& rng);
// Two children by a single cut; both empty when the parents' lengths differ
// or are zero.
std::pair<Individual, Individual> crossover_individuals(const Individual& p, const Individual& q,
                                                        std::size_t part_count, ExperimentalContourGeneticRng& rng);
// A position of the fitness-sorted population, the best most likely; the
// excluded position is never chosen (0 when nothing else is left).
std::size_t random_weighted_individual(std::size_t population, std::size_t excluded,
                                       ExperimentalContourGeneticRng& rng);
inline constexpr std::size_t kNoExclusion = std::numeric_limits<std::size_t>::max();

}  // namespace dtf::contour_genetic_detail
