#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::tools {

// One blue-noise threshold plane of width x height bytes, row-major, made
// by Ulichney's void-and-cluster method ("The void-and-cluster method for
// dither array generation", 1993) on a torus, so the plane tiles without
// seams. `sigma` is the width, in pixels, of the Gaussian energy filter.
// Rank r of N pixels becomes the threshold floor(r x 256 / N), so every
// byte value occurs equally often when N is a multiple of 256. The result
// depends only on the arguments.
std::vector<std::uint8_t> void_and_cluster_plane(std::uint32_t width, std::uint32_t height, float sigma,
                                                 std::uint64_t seed);

// `planes` independent planes, one after another, plane p seeded from
// `seed` and p, so the first k planes of a larger set equal a set of k.
// Planes are computed on up to `threads` threads; the bytes do not depend
// on the thread count.
std::string void_and_cluster_planes(std::uint32_t width, std::uint32_t height, float sigma, std::uint32_t planes,
                                    std::uint64_t seed, unsigned threads);

}  // namespace dtf::tools
