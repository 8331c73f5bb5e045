#include "nesting/common/tolerance_order.h"

#include <algorithm>
#include <numeric>

namespace dtf::nesting_detail {

std::vector<std::size_t> tolerance_ranks(const std::vector<double>& keys, double tolerance,
                                         const std::vector<std::size_t>* outer) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto outer_of = [&](std::size_t i) { return outer != nullptr ? (*outer)[i] : std::size_t{0}; };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (outer_of(a) != outer_of(b)) return outer_of(a) < outer_of(b);
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return a < b;
  });
  std::vector<std::size_t> ranks(n, 0);
  std::size_t rank = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = order[k];
    if (k > 0) {
      const std::size_t prev = order[k - 1];
      if (outer_of(i) != outer_of(prev) || keys[i] - keys[prev] > tolerance) ++rank;
    }
    ranks[i] = rank;
  }
  return ranks;
}

std::vector<std::size_t> row_major_order(const std::vector<double>& ys, const std::vector<double>& xs,
                                         double tolerance) {
  const std::vector<std::size_t> rows = tolerance_ranks(ys, tolerance);
  std::vector<std::size_t> order(ys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (rows[a] != rows[b]) return rows[a] < rows[b];
    if (xs[a] != xs[b]) return xs[a] < xs[b];
    return a < b;
  });
  return order;
}

}  // namespace dtf::nesting_detail
