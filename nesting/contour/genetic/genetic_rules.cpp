// The deterministic starting rules of the genetic search: the adam order,
// feasible and preferred rotations, the initial rotation of every copy, the
// alternating tiling seeds, and the parameters the search derives.

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "nesting/common/tolerance_order.h"
#include "nesting/contour/genetic/genetic_internal.h"

namespace dtf::contour_genetic_detail {

namespace {

constexpr double kSameAngle = 1e-7;
constexpr double kSameSize = 1e-9;
constexpr double kPi = 3.141592653589793;

// NaN counts as 0, and so does anything below 0.
double non_negative(double v) { return v > 0.0 ? v : 0.0; }

std::string source_key(const ExperimentalContourGeneticPart& part, std::size_t index) {
  if (!part.source.empty()) return part.source;
  if (!part.id.empty()) return part.id;
  return std::to_string(index);
}

const double* find_angle(const std::vector<double>& angles, double target) {
  for (const double& a : angles) {
    if (same_genetic_angle(a, target)) return &a;
  }
  return nullptr;
}

struct AngleBox {
  bool ok = false;
  double width = 0.0;
  double height = 0.0;
};

AngleBox box_at_angle(const ExperimentalContourGeneticPart& part, double t) {
  for (const ExperimentalContourGeneticRotationBounds& rb : part.rotation_bounds) {
    if (!same_genetic_angle(rb.angle, t)) continue;
    // The first entry for the angle decides.
    if (!rb.valid || !std::isfinite(rb.width) || !std::isfinite(rb.height)) return {};
    return {true, non_negative(rb.width), non_negative(rb.height)};
  }
  if (part.width == std::numeric_limits<double>::infinity() || part.height == std::numeric_limits<double>::infinity()) {
    return {};
  }
  const double w = non_negative(part.width);
  const double h = non_negative(part.height);
  // 360 normalises to 0.
  if (same_genetic_angle(t, 0.0) || same_genetic_angle(t, 180.0)) return {true, w, h};
  if (same_genetic_angle(t, 90.0) || same_genetic_angle(t, 270.0)) return {true, h, w};
  const double radians = t * kPi / 180.0;
  const double c = std::fabs(std::cos(radians));
  const double s = std::fabs(std::sin(radians));
  return {true, std::fma(w, c, h * s), std::fma(w, s, h * c)};
}

}  // namespace

double normalize_genetic_angle(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (std::fabs(r - 360.0) <= kSameAngle) return 0.0;
  return std::round(r * 1000000.0) / 1000000.0;
}

bool same_genetic_angle(double a, double b) {
  return std::fabs(normalize_genetic_angle(a) - normalize_genetic_angle(b)) <= kSameAngle;
}

bool is_cardinal_angle(double degrees) {
  const double x = normalize_genetic_angle(degrees);
  for (double c : {0.0, 90.0, 180.0, 270.0, 360.0}) {
    if (std::fabs(x - c) <= kSameAngle) return true;
  }
  return false;
}

double nearest_cardinal_distance(double degrees) {
  const double x = normalize_genetic_angle(degrees);
  double best = std::numeric_limits<double>::infinity();
  for (double c : {0.0, 90.0, 180.0, 270.0}) {
    const double d = std::fabs(x - c);
    best = std::min(best, std::min(d, 360.0 - d));
  }
  return best;
}

std::vector<std::uint64_t> make_adam_order(const std::vector<ExperimentalContourGeneticPart>& parts) {
  const std::size_t n = parts.size();
  // Larger first: each tolerant key becomes an exact rank of its negated
  // value, ranked within the rank of the key before it.
  std::vector<double> area(n);
  std::vector<double> box_area(n);
  std::vector<double> side(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ExperimentalContourGeneticPart& p = parts[i];
    area[i] = std::isfinite(p.area) ? -std::fabs(p.area) : 0.0;
    const bool finite_box = std::isfinite(p.width) && std::isfinite(p.height);
    box_area[i] = finite_box ? -(non_negative(p.width) * non_negative(p.height)) : 0.0;
    side[i] = -std::max(non_negative(p.width), non_negative(p.height));
  }
  const std::vector<std::size_t> r1 = nesting_detail::tolerance_ranks(area, kSameSize);
  const std::vector<std::size_t> r2 = nesting_detail::tolerance_ranks(box_area, kSameSize, &r1);
  const std::vector<std::size_t> r3 = nesting_detail::tolerance_ranks(side, kSameSize, &r2);

  // Among parts of one size, copies of one artwork go by copy number and
  // everything else by identifier. To keep the order a strict weak order
  // (copy numbers and identifiers need not agree, "logo#10" < "logo#2"),
  // each artwork stands in the identifier order by its smallest identifier
  // of that size.
  std::map<std::pair<std::size_t, std::string>, std::string> group_id;
  for (std::size_t i = 0; i < n; ++i) {
    auto [it, added] = group_id.try_emplace({r3[i], parts[i].source}, parts[i].id);
    if (!added && parts[i].id < it->second) it->second = parts[i].id;
  }
  std::vector<std::uint64_t> order(n);
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    if (r3[a] != r3[b]) return r3[a] < r3[b];
    const std::string& ga = group_id.at({r3[a], parts[a].source});
    const std::string& gb = group_id.at({r3[b], parts[b].source});
    if (parts[a].source != parts[b].source) {
      if (ga != gb) return ga < gb;
      return parts[a].source < parts[b].source;
    }
    if (parts[a].instance_index != parts[b].instance_index) return parts[a].instance_index < parts[b].instance_index;
    if (parts[a].id != parts[b].id) return parts[a].id < parts[b].id;
    return a < b;
  });
  return order;
}

std::vector<double> order_preferred_angles(const std::vector<double>& angles) {
  const std::size_t n = angles.size();
  std::vector<std::size_t> cardinal(n);
  std::vector<double> distance(n);
  for (std::size_t i = 0; i < n; ++i) {
    cardinal[i] = is_cardinal_angle(angles[i]) ? 0 : 1;
    distance[i] = nearest_cardinal_distance(angles[i]);
  }
  const std::vector<std::size_t> rank = nesting_detail::tolerance_ranks(distance, kSameAngle, &cardinal);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rank[a] != rank[b]) return rank[a] < rank[b];
    return angles[a] < angles[b];
  });
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t i : order) out.push_back(angles[i]);
  return out;
}

std::vector<double> collect_cardinal_angles(const std::vector<double>& angles) {
  std::vector<double> out;
  for (double a : angles) {
    if (is_cardinal_angle(a)) out.push_back(a);
  }
  return out;
}

std::vector<double> collect_feasible_angles(const ExperimentalContourGeneticPart& part,
                                            const ExperimentalContourGeneticConfig& config) {
  std::vector<double> unique;
  for (double angle : part.allowed_angles.empty() ? std::vector<double>{0.0} : part.allowed_angles) {
    const double a = normalize_genetic_angle(angle);
    if (find_angle(unique, a) == nullptr) unique.push_back(a);
  }
  std::vector<double> out;
  for (double t : order_preferred_angles(unique)) {
    const AngleBox box = box_at_angle(part, t);
    if (box.ok && box.width <= config.sheet_width + 1e-9 && box.height <= config.max_length + 1e-9) out.push_back(t);
  }
  return out;
}

double choose_initial_angle(const ExperimentalContourGeneticPart& part,
                            const ExperimentalContourGeneticConfig& config) {
  const std::vector<double> feasible = collect_feasible_angles(part, config);
  if (feasible.empty()) return 0.0;
  const std::vector<double> cardinal = collect_cardinal_angles(feasible);
  const std::uint64_t k = part.instance_index;
  if (cardinal.empty()) return feasible[k % feasible.size()];
  if (part.instance_count < 2) return cardinal[k % cardinal.size()];
  // Copies of one artwork alternate between opposite orientations.
  const bool odd = k % 2 == 1;
  if (find_angle(cardinal, 0.0) != nullptr && find_angle(cardinal, 180.0) != nullptr) return odd ? 180.0 : 0.0;
  if (find_angle(cardinal, 90.0) != nullptr && find_angle(cardinal, 270.0) != nullptr) return odd ? 270.0 : 90.0;
  return cardinal[k % cardinal.size()];
}

void append_repeated_tiling_seed(std::vector<Individual>& population, std::uint64_t population_size,
                                 const std::vector<ExperimentalContourGeneticPart>& parts,
                                 const ExperimentalContourGeneticConfig& config, double a, double b, int phase) {
  if (population.size() >= population_size || parts.empty()) return;
  Individual seed;
  seed.candidate.order = make_adam_order(parts);
  for (std::size_t i = 0; i < seed.candidate.order.size(); ++i) {
    const ExperimentalContourGeneticPart& part = parts[seed.candidate.order[i]];
    const std::vector<double> feasible = collect_feasible_angles(part, config);
    const double* fa = find_angle(feasible, a);
    const double* fb = find_angle(feasible, b);
    double rotation = 0.0;
    if (fa != nullptr && fb != nullptr) {
      rotation = ((static_cast<std::size_t>(phase) ^ i) & 1U) != 0 ? *fb : *fa;
    } else {
      rotation = choose_initial_angle(part, config);
    }
    seed.candidate.rotations.push_back(rotation);
  }
  const bool present = std::any_of(population.begin(), population.end(), [&](const Individual& other) {
    if (other.candidate.order != seed.candidate.order) return false;
    if (other.candidate.rotations.size() != seed.candidate.rotations.size()) return false;
    for (std::size_t i = 0; i < seed.candidate.rotations.size(); ++i) {
      if (!same_genetic_angle(other.candidate.rotations[i], seed.candidate.rotations[i])) return false;
    }
    return true;
  });
  if (!present) population.push_back(std::move(seed));
}

ResolvedGeneticConfig resolve_genetic_config(const std::vector<ExperimentalContourGeneticPart>& parts,
                                             const ExperimentalContourGeneticConfig& config,
                                             std::uint64_t hardware_threads) {
  ResolvedGeneticConfig r;
  const std::uint64_t n = parts.size();
  std::map<std::string, std::uint64_t> per_source;
  for (std::size_t i = 0; i < parts.size(); ++i) ++per_source[source_key(parts[i], i)];
  r.distinct_sources = per_source.size();
  bool some_source_repeats = false;
  for (const auto& [key, count] : per_source) some_source_repeats = some_source_repeats || count > 2;
  r.repeated_sources = n > 5 && some_source_repeats;
  r.single_source_fast = n > 5 && r.distinct_sources == 1;

  if (n == 0) {
    r.population_size = 1;
    r.generations = 1;
  } else {
    const std::uint64_t cap = r.single_source_fast ? 5 : r.repeated_sources ? 10 : 12;
    r.population_size =
        config.population_size != 0 ? config.population_size : std::min(std::max<std::uint64_t>(n, 4), cap);
    r.generations = config.generations != 0 ? config.generations
                    : r.single_source_fast  ? 1
                    : r.repeated_sources    ? 2
                                            : std::min<std::uint64_t>(std::max<std::uint64_t>(3, (n + 2) / 3), 6);
  }
  r.time_budget_ms = config.time_budget_ms != 0
                         ? config.time_budget_ms
                         : std::min<std::uint64_t>(std::max<std::uint64_t>(1000 + 180 * n, 1500), 8000);
  r.stall_generations = config.stall_generations != 0 ? config.stall_generations : r.repeated_sources ? 1 : 2;
  r.threads =
      config.threads < 2 ? 1 : std::min<std::uint64_t>(config.threads, std::max<std::uint64_t>(hardware_threads, 1));
  r.mutation_rate = config.mutation_rate;
  r.cardinal_preference =
      std::isfinite(config.cardinal_preference) ? std::clamp(config.cardinal_preference, 0.0, 1.0) : 0.0;
  r.min_improvement = config.min_improvement > 0.0 ? config.min_improvement : 0.0;
  r.enforce_time_budget = config.enforce_time_budget;
  r.early_stop = config.early_stop;
  return r;
}

}  // namespace dtf::contour_genetic_detail
