#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rip/driver/final_dropmap_cache.h"

namespace dtf::testing {

// The text of the `Error` the call throws.
template <typename Error, typename F>
std::string text_of_thrown(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error of the expected type)";
}

// A bundle of `channels` maps of width x height whose level at (channel,
// x, y) is `level(c, x, y)`.
inline FinalDropMapBundle make_dropmap_bundle(
    std::uint32_t width, std::uint32_t height, std::uint32_t channels,
    const std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)>& level) {
  FinalDropMapBundle bundle;
  bundle.maps.resize(channels);
  for (std::uint32_t c = 0; c < channels; ++c) {
    DropMap& map = bundle.maps[c];
    map.width = width;
    map.height = height;
    map.allocate();
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) map.row(y)[x] = level(c, x, y);
    }
  }
  return bundle;
}

inline FinalDropMapBundle make_filled_bundle(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                             std::uint8_t value) {
  return make_dropmap_bundle(width, height, channels, [value](auto, auto, auto) { return value; });
}

}  // namespace dtf::testing
