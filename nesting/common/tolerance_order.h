#pragma once

// Orders with tolerances ("equal within 1e-6, then by x") are not strict
// weak orderings, so they must not be handed to std::sort as comparators.
// Instead each tolerant key is turned into an exact rank first: values that
// chain within the tolerance of their sorted neighbour share a rank. The
// ranks (and the exact tie-break keys) then sort without undefined
// behaviour, and equal-within-tolerance values still count as equal.

#include <cstddef>
#include <vector>

namespace dtf::nesting_detail {

// Ranks of `keys` in ascending order; when `outer` is given, keys are ranked
// only against keys of the same outer rank, and the outer rank leads.
std::vector<std::size_t> tolerance_ranks(const std::vector<double>& keys, double tolerance,
                                         const std::vector<std::size_t>* outer = nullptr);

// Indices in reading order: by y, values within `tolerance` counting as one
// row, then by x, then by index.
std::vector<std::size_t> row_major_order(const std::vector<double>& ys, const std::vector<double>& xs,
                                         double tolerance);

}  // namespace dtf::nesting_detail
