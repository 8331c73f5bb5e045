#pragma once

// What differs between the two builds of the dot-count library: libtvan024
// (54-series) and libtvan019 (51-series, an older resource form).

#include <cstdint>

namespace omvela {

struct Variant {
  int32_t version;
  bool checks_major_version;   // refuses resource format versions above 2
  bool wide_counts_from_v2;    // value counts are two bytes from format 2 on
  bool unit_dot_factor;        // reads the per-unit dot-count factors
  bool vsd_flushing_tables;    // selects the flushing shots of the job's VSD
};

constexpr Variant kVariant024{10500, true, true, true, true};
constexpr Variant kVariant019{10302, false, false, false, false};

}  // namespace omvela
