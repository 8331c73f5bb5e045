// The rotation list of the contour solver: normalised to micro-degrees,
// de-duplicated, cardinal angles first, thinned to a limit.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "nesting/common/tolerance_order.h"
#include "nesting/contour/shapes/shape_preparation.h"

namespace dtf {

namespace {

constexpr double kSameAngle = 1e-7;

double normalize_micro_degrees(double angle) {
  if (!std::isfinite(angle)) return 0.0;
  double m = std::fmod(angle, 360.0);
  if (m < 0.0) m += 360.0;
  if (std::fabs(m - 360.0) <= 1e-9) m = 0.0;
  m = std::round(m * 1e6) / 1e6;
  // 359.9999996 rounds up to a full turn, which is 0 again.
  return m >= 360.0 ? 0.0 : m;
}

double circular_distance(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 360.0 - d);
}

bool contains_angle(const std::vector<double>& angles, double a) {
  return std::any_of(angles.begin(), angles.end(), [&](double k) { return circular_distance(k, a) <= kSameAngle; });
}

double cardinal_distance(double a) {
  double best = 360.0;
  for (double c : {0.0, 90.0, 180.0, 270.0}) best = std::min(best, circular_distance(a, c));
  return best;
}

std::vector<double> normalized_unique(const std::vector<double>& angles) {
  std::vector<double> out;
  for (double angle : angles.empty() ? std::vector<double>{0.0} : angles) {
    const double a = normalize_micro_degrees(angle);
    if (!contains_angle(out, a)) out.push_back(a);
  }
  return out;
}

}  // namespace

std::vector<double> experimental_contour_select_rotations(const std::vector<double>& angles, std::uint64_t limit) {
  const std::vector<double> kept = normalized_unique(angles);

  // Cardinal angles lead; then nearest to a cardinal; distances within 1e-7
  // count as equal and the smaller angle goes first. The tolerant distance
  // becomes an exact rank before sorting, so the order stays a strict weak
  // order.
  const std::size_t n = kept.size();
  std::vector<double> distance(n);
  std::vector<std::size_t> cardinal(n);
  for (std::size_t i = 0; i < n; ++i) {
    distance[i] = cardinal_distance(kept[i]);
    cardinal[i] = distance[i] <= kSameAngle ? 0 : 1;
  }
  const std::vector<std::size_t> rank = nesting_detail::tolerance_ranks(distance, kSameAngle, &cardinal);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (cardinal[a] != cardinal[b]) return cardinal[a] < cardinal[b];
    if (rank[a] != rank[b]) return rank[a] < rank[b];
    return kept[a] < kept[b];
  });
  std::vector<double> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(kept[i]);

  const std::uint64_t k = std::max<std::uint64_t>(limit, 1);
  if (k >= sorted.size()) return sorted;
  // Evenly spaced angles when the list holds them all.
  std::vector<double> spaced;
  for (std::uint64_t i = 0; i < k; ++i) {
    const double target = normalize_micro_degrees(static_cast<double>(i) * 360.0 / static_cast<double>(k));
    auto hit = std::find_if(sorted.begin(), sorted.end(),
                            [&](double a) { return circular_distance(a, target) <= kSameAngle; });
    if (hit == sorted.end()) break;
    spaced.push_back(*hit);
  }
  if (spaced.size() == k) return spaced;
  sorted.resize(static_cast<std::size_t>(k));
  return sorted;
}

std::vector<double> experimental_contour_shape_rotations(const std::vector<double>& own,
                                                         const std::vector<double>& selected, std::uint64_t limit) {
  if (own.empty()) return selected;
  std::vector<double> allowed;
  for (double a : normalized_unique(own)) {
    if (contains_angle(selected, a)) allowed.push_back(a);
  }
  if (!allowed.empty()) return allowed;
  return experimental_contour_select_rotations(own, limit);
}

}  // namespace dtf
