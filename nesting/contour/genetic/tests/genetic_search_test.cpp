#include "nesting/contour/genetic/genetic_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "nesting/contour/genetic/genetic_internal.h"

namespace dtf {
namespace {

using namespace contour_genetic_detail;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Hands out the given draws, then 0.5 for ever.
class ScriptedRng final : public ExperimentalContourGeneticRng {
 public:
  explicit ScriptedRng(std::deque<double> draws) : draws_(std::move(draws)) {}
  double next_unit() override {
    ++used;
    if (draws_.empty()) return 0.5;
    const double d = draws_.front();
    draws_.pop_front();
    return d;
  }
  int used = 0;

 private:
  std::deque<double> draws_;
};

ExperimentalContourGeneticConfig roomy() {
  ExperimentalContourGeneticConfig c;
  c.sheet_width = 100.0;
  c.max_length = 100.0;
  return c;
}

ExperimentalContourGeneticPart part(const std::string& id, double w, double h, std::vector<double> angles = {0.0},
                                    const std::string& source = "", std::uint64_t copy = 0, std::uint64_t copies = 1) {
  ExperimentalContourGeneticPart p;
  p.id = id;
  p.source = source;
  p.instance_index = copy;
  p.instance_count = copies;
  p.area = w * h;
  p.width = w;
  p.height = h;
  p.allowed_angles = std::move(angles);
  return p;
}

std::vector<ExperimentalContourGeneticPart> distinct_parts(std::size_t n) {
  std::vector<ExperimentalContourGeneticPart> parts;
  for (std::size_t i = 0; i < n; ++i) {
    parts.push_back(part("p" + std::to_string(i), 1.0 + static_cast<double>(i % 5), 1.0 + static_cast<double>(i % 3),
                         {0.0, 90.0, 180.0, 270.0}));
  }
  return parts;
}

TEST(GeneticRng, IsMt19937_64ScaledOnceAndSeededWithZuvraGa) {
  EXPECT_EQ(ExperimentalContourGeneticMt19937Rng::kDefaultSeed,
            (std::uint64_t{'Z'} << 56) | (std::uint64_t{'U'} << 48) | (std::uint64_t{'V'} << 40) |
                (std::uint64_t{'R'} << 32) | (std::uint64_t{'A'} << 24) | (std::uint64_t{'_'} << 16) |
                (std::uint64_t{'G'} << 8) | std::uint64_t{'A'});
  ExperimentalContourGeneticMt19937Rng rng(42);
  std::mt19937_64 reference(42);
  for (int i = 0; i < 1000; ++i) {
    const double expected = std::ldexp(static_cast<double>(reference()), -64);
    ASSERT_EQ(rng.next_unit(), expected);
  }
}

TEST(GeneticAngles, NormaliseToMicroDegrees) {
  const std::pair<double, double> cases[] = {
      {-90.0, 270.0},          {270.0, 270.0},      {630.0, 270.0}, {359.99999995, 0.0},
      {12.3456789, 12.345679}, {std::nan(""), 0.0}, {720.0, 0.0},
  };
  for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(normalize_genetic_angle(in), out) << in;
}

TEST(GeneticAngles, FeasibleAnglesArePreferredCardinalFirstAndFitTheSheet) {
  EXPECT_EQ(collect_feasible_angles(part("a", 1, 1, {0, 90, 45, 180, 90}), roomy()),
            (std::vector<double>{0, 90, 180, 45}));
  EXPECT_EQ(collect_feasible_angles(part("a", 1, 1, {120, 60, 30}), roomy()), (std::vector<double>{30, 60, 120}));
  ExperimentalContourGeneticConfig narrow;
  narrow.sheet_width = 5.0;
  narrow.max_length = 20.0;
  EXPECT_EQ(collect_feasible_angles(part("a", 10, 2, {0, 90, 180, 270}), narrow), (std::vector<double>{90, 270}));
  // A precomputed box marked invalid removes its angle, fitting or not.
  ExperimentalContourGeneticPart p = part("a", 1, 1, {0, 90});
  p.rotation_bounds.push_back({90.0, 1.0, 1.0, false});
  EXPECT_EQ(collect_feasible_angles(p, roomy()), (std::vector<double>{0}));
  EXPECT_TRUE(collect_feasible_angles(part("a", kInf, 1, {0}), roomy()).empty());
}

TEST(GeneticAngles, CopiesAlternateBetweenOppositeOrientations) {
  for (const auto& [angles, expected] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
           {{0, 90, 180, 270}, {0, 180, 0, 180}}, {{90, 270}, {90, 270, 90, 270}}, {{45}, {45, 45, 45, 45}}}) {
    for (std::uint64_t k = 0; k < 4; ++k) {
      EXPECT_EQ(choose_initial_angle(part("a", 1, 1, angles, "s", k, 4), roomy()), expected[k]) << k;
    }
  }
  EXPECT_EQ(choose_initial_angle(part("a", 10, 10, {0}),
                                 [] {
                                   ExperimentalContourGeneticConfig tiny;
                                   tiny.sheet_width = 1.0;
                                   tiny.max_length = 1.0;
                                   return tiny;
                                 }()),
            0.0);
}

TEST(GeneticOrder, AdamOrderIsLargestFirstThenCopiesByNumber) {
  std::vector<ExperimentalContourGeneticPart> parts = {
      part("small", 1, 1),
      part("wide", 4, 1),  // equal area with "tall", larger box: both 4
      part("tall", 2, 2),
      part("logo#10", 3, 3, {0}, "logo", 9, 10),
      part("logo#2", 3, 3, {0}, "logo", 1, 10),
  };
  parts[1].area = 4.0;
  parts[2].area = 4.0;
  parts[1].height = 1.5;  // box 6 beats 4
  // Copies of one source go by copy number even where the identifiers sort
  // the other way.
  EXPECT_EQ(make_adam_order(parts), (std::vector<std::uint64_t>{4, 3, 1, 2, 0}));
}

TEST(GeneticResolution, DerivesPopulationGenerationsAndStallFromTheParts) {
  struct Case {
    std::vector<ExperimentalContourGeneticPart> parts;
    std::uint64_t population, generations, stall;
    bool single, repeated;
  };
  std::vector<ExperimentalContourGeneticPart> one_source;
  for (int i = 0; i < 6; ++i) one_source.push_back(part("c" + std::to_string(i), 1, 1, {0}, "c"));
  std::vector<ExperimentalContourGeneticPart> three_of_six = distinct_parts(6);
  for (int i = 0; i < 3; ++i) three_of_six[static_cast<std::size_t>(i)].source = "same";
  const Case cases[] = {
      {distinct_parts(4), 4, 3, 2, false, false},   {distinct_parts(6), 6, 3, 2, false, false},
      {distinct_parts(20), 12, 6, 2, false, false}, {one_source, 5, 1, 1, true, true},
      {three_of_six, 6, 2, 1, false, true},         {{}, 1, 1, 2, false, false},
  };
  for (const Case& c : cases) {
    const ResolvedGeneticConfig r = resolve_genetic_config(c.parts, roomy(), 8);
    EXPECT_EQ(r.population_size, c.population) << c.parts.size();
    EXPECT_EQ(r.generations, c.generations) << c.parts.size();
    EXPECT_EQ(r.stall_generations, c.stall) << c.parts.size();
    EXPECT_EQ(r.single_source_fast, c.single);
    EXPECT_EQ(r.repeated_sources, c.repeated);
  }
  ExperimentalContourGeneticConfig config = roomy();
  EXPECT_EQ(resolve_genetic_config(distinct_parts(3), config, 8).time_budget_ms, 1540U);
  EXPECT_EQ(resolve_genetic_config(distinct_parts(0), config, 8).time_budget_ms, 1500U);
  EXPECT_EQ(resolve_genetic_config(distinct_parts(50), config, 8).time_budget_ms, 8000U);
  config.threads = 15;
  EXPECT_EQ(resolve_genetic_config(distinct_parts(3), config, 4).threads, 4U);
  config.threads = 1;
  EXPECT_EQ(resolve_genetic_config(distinct_parts(3), config, 4).threads, 1U);
}

TEST(GeneticSeeds, TheSameTilingSeedIsAddedOnce) {
  std::vector<ExperimentalContourGeneticPart> parts;
  for (int i = 0; i < 6; ++i) parts.push_back(part("c#" + std::to_string(i + 1), 2, 1, {0, 180}, "c", i, 6));
  std::vector<Individual> population;
  append_repeated_tiling_seed(population, 10, parts, roomy(), 0.0, 180.0, 1);
  append_repeated_tiling_seed(population, 10, parts, roomy(), 0.0, 180.0, 1);
  ASSERT_EQ(population.size(), 1U);
  EXPECT_EQ(population[0].candidate.rotations, (std::vector<double>{180, 0, 180, 0, 180, 0}));
  append_repeated_tiling_seed(population, 1, parts, roomy(), 0.0, 180.0, 0);  // full
  EXPECT_EQ(population.size(), 1U);
}

TEST(GeneticBreeding, SelectionCrossoverAndMutationFollowTheirDraws) {
  // Four listed positions own (0, .25), (.25, .375), (.375, .4375), ...
  ScriptedRng rng({0.1, 0.3, 0.4, 0.9, 0.0, 0.2});
  EXPECT_EQ(random_weighted_individual(4, kNoExclusion, rng), 0U);
  EXPECT_EQ(random_weighted_individual(4, kNoExclusion, rng), 1U);
  EXPECT_EQ(random_weighted_individual(4, kNoExclusion, rng), 2U);
  EXPECT_EQ(random_weighted_individual(4, kNoExclusion, rng), 0U);  // beyond the last interval
  EXPECT_EQ(random_weighted_individual(4, kNoExclusion, rng), 0U);  // on a boundary
  EXPECT_EQ(random_weighted_individual(2, 0, rng), 1U);             // only 1 is listed
  EXPECT_EQ(random_weighted_individual(1, 0, rng), 0U);             // nothing listed: no draw
  EXPECT_EQ(rng.used, 6);

  Individual p;
  p.candidate = {{0, 1, 2, 3}, {0, 90, 180, 270}};
  Individual q;
  q.candidate = {{3, 2, 1, 0}, {90, 90, 90, 90}};
  ScriptedRng cut({0.5});  // round(0.5 * 3) = 2
  const auto [a, b] = crossover_individuals(p, q, 4, cut);
  EXPECT_EQ(a.candidate.order, (std::vector<std::uint64_t>{0, 1, 3, 2}));
  EXPECT_EQ(a.candidate.rotations, (std::vector<double>{0, 90, 90, 90}));
  EXPECT_EQ(b.candidate.order, (std::vector<std::uint64_t>{3, 2, 0, 1}));
  EXPECT_EQ(b.candidate.rotations, (std::vector<double>{90, 90, 0, 90}));
  Individual shorter;
  shorter.candidate = {{0, 1}, {0, 0}};
  ScriptedRng unused({});
  EXPECT_TRUE(crossover_individuals(p, shorter, 4, unused).first.candidate.order.empty());
  EXPECT_EQ(unused.used, 0);

  // Mutation: position 0 swaps (u1 < 0.1), its new part 1 turns to a
  // cardinal angle (u2 < 0.1, u3 < 0.85, pick 0.6 of [0, 90] -> 90).
  const std::vector<ExperimentalContourGeneticPart> parts = {part("a", 1, 1, {0, 90}), part("b", 1, 1, {0, 90})};
  ResolvedGeneticConfig resolved;
  resolved.mutation_rate = 10.0;
  resolved.cardinal_preference = 0.85;
  Individual m;
  m.candidate = {{0, 1}, {0, 0}};
  m.fitness = 1.0;
  m.evaluated = true;
  ScriptedRng draws({0.05, 0.05, 0.5, 0.6, 0.9, 0.9});
  const Individual mutated = mutate_individual(m, parts, roomy(), resolved, draws);
  EXPECT_EQ(mutated.candidate.order, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(mutated.candidate.rotations, (std::vector<double>{90, 0}));
  EXPECT_FALSE(mutated.evaluated);
  EXPECT_EQ(mutated.fitness, kInf);
  EXPECT_EQ(draws.used, 6);
}

// A fitness that prefers part 0 early and quarter turns, so that the
// search has something to find.
double order_fitness(const ExperimentalContourGeneticCandidate& c) {
  double f = 0.0;
  for (std::size_t i = 0; i < c.order.size(); ++i) {
    f += static_cast<double>(i) * static_cast<double>(c.order[i] % 7) + std::fmod(c.rotations[i], 180.0) / 90.0;
  }
  return f;
}

ExperimentalContourGeneticRequest search_request(std::size_t parts, std::uint64_t threads) {
  ExperimentalContourGeneticRequest r;
  r.parts = distinct_parts(parts);
  r.config = roomy();
  r.config.population_size = 10;
  r.config.generations = 8;
  r.config.threads = threads;
  r.config.enforce_time_budget = false;
  r.config.early_stop = false;
  r.fitness = order_fitness;
  return r;
}

TEST(GeneticSearch, OneSeedGivesOneResultOnOneAndOnFifteenThreads) {
  ExperimentalContourGeneticMt19937Rng rng_a(7);
  ExperimentalContourGeneticRequest a = search_request(12, 1);
  a.rng = &rng_a;
  ExperimentalContourGeneticMt19937Rng rng_b(7);
  ExperimentalContourGeneticRequest b = search_request(12, 15);
  b.rng = &rng_b;
  const ExperimentalContourGeneticResult ra = experimental_contour_genetic_search(a);
  const ExperimentalContourGeneticResult rb = experimental_contour_genetic_search(b);
  ASSERT_TRUE(ra.ok);
  ASSERT_TRUE(rb.ok);
  EXPECT_EQ(ra.best.order, rb.best.order);
  EXPECT_EQ(ra.best.rotations, rb.best.rotations);
  EXPECT_EQ(ra.best_fitness, rb.best_fitness);
  EXPECT_EQ(ra.evaluations, rb.evaluations);
  EXPECT_EQ(ra.best_generation, rb.best_generation);
  EXPECT_EQ(ra.generations, 8U);
  EXPECT_EQ(ra.parallel_fitness_threads, 1U);
  EXPECT_GT(rb.parallel_fitness_threads, 1U);
  // The elite is never evaluated again: 10 + 7 x 9.
  EXPECT_EQ(ra.evaluations, 73U);
  // Breeding improved on the adam candidate.
  ExperimentalContourGeneticRequest adam_only = search_request(12, 1);
  adam_only.config.population_size = 1;
  adam_only.config.generations = 1;
  EXPECT_LT(ra.best_fitness, experimental_contour_genetic_search(adam_only).best_fitness);
}

TEST(GeneticSearch, EdgeCasesOfTheLoop) {
  {
    ExperimentalContourGeneticRequest r = search_request(0, 1);
    r.config.population_size = 0;
    r.config.generations = 0;
    int calls = 0;
    r.fitness = [&](const ExperimentalContourGeneticCandidate& c) {
      ++calls;
      EXPECT_TRUE(c.order.empty());
      return 0.0;
    };
    const ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.population_size, 1U);
    EXPECT_EQ(result.generations, 1U);
  }
  {
    ExperimentalContourGeneticRequest r = search_request(6, 4);
    r.fitness = [](const ExperimentalContourGeneticCandidate&) { return std::nan(""); };
    const ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.best_fitness, kInf);
    EXPECT_EQ(result.best_generation, 0);
  }
  {
    // Equal fitness: the first individual evaluated, the adam one, stays.
    ExperimentalContourGeneticRequest r = search_request(6, 1);
    r.fitness = [](const ExperimentalContourGeneticCandidate&) { return 1.0; };
    const ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
    EXPECT_EQ(result.best.order, make_adam_order(r.parts));
    EXPECT_EQ(result.best_generation, 0);
  }
  {
    ExperimentalContourGeneticRequest r = search_request(6, 1);
    r.fitness = nullptr;
    EXPECT_EQ(experimental_contour_genetic_search(r).error, "fitness callback is required");
    r = search_request(6, 1);
    r.config.max_length = kInf;
    EXPECT_EQ(experimental_contour_genetic_search(r).error,
              "sheet_width and max_length must be finite positive values");
  }
}

TEST(GeneticSearch, StallStopsOnlyBeforeTheLastGeneration) {
  ExperimentalContourGeneticRequest r = search_request(6, 1);
  r.fitness = [](const ExperimentalContourGeneticCandidate&) { return 1.0; };
  r.config.early_stop = true;
  r.config.stall_generations = 2;
  ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
  EXPECT_TRUE(result.converged);
  EXPECT_EQ(result.generations, 3U);
  EXPECT_EQ(result.stall_count, 2U);
  r.config.early_stop = false;
  result = experimental_contour_genetic_search(r);
  EXPECT_FALSE(result.converged);
  EXPECT_EQ(result.generations, 8U);
}

TEST(GeneticSearch, CancelKeepsTheBestSoFar) {
  ExperimentalContourGeneticRequest r = search_request(8, 3);
  std::atomic<int> evaluated{0};
  r.fitness = [&](const ExperimentalContourGeneticCandidate& c) {
    ++evaluated;
    return order_fitness(c);
  };
  // Fires while the second generation is being evaluated: that
  // generation's results are dropped, the first one's stay.
  r.cancel = [&] { return evaluated.load() >= 12; };
  const ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.evaluations, 10U);
  EXPECT_EQ(result.best_generation, 0);
  EXPECT_FALSE(result.best.order.empty());

  r.cancel = [] { return true; };
  const ExperimentalContourGeneticResult at_once = experimental_contour_genetic_search(r);
  EXPECT_TRUE(at_once.cancelled);
  EXPECT_EQ(at_once.evaluations, 0U);
}

TEST(GeneticSearch, AnExhaustedBudgetStopsTheEvaluation) {
  ExperimentalContourGeneticRequest r = search_request(8, 1);
  r.config.enforce_time_budget = true;
  r.config.time_budget_ms = 50;
  r.fitness = [](const ExperimentalContourGeneticCandidate& c) {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    return order_fitness(c);
  };
  const ExperimentalContourGeneticResult result = experimental_contour_genetic_search(r);
  EXPECT_TRUE(result.timed_out);
  EXPECT_TRUE(result.ok);  // the first individual was evaluated before the budget ran out
  EXPECT_EQ(result.evaluations, 1U);
  EXPECT_EQ(result.generations, 1U);
}

TEST(GeneticSearch, AFitnessFailureLeavesTheSearch) {
  ExperimentalContourGeneticRequest r = search_request(8, 4);
  r.fitness = [](const ExperimentalContourGeneticCandidate&) -> double { throw std::runtime_error("worker broke"); };
  EXPECT_THROW(experimental_contour_genetic_search(r), std::runtime_error);
}

}  // namespace
}  // namespace dtf
