#pragma once

// The first of the three streaming stages of a sheet run: one strip of the
// sheet composed with the halo rows the device-domain operations need,
// with its masks and its device row mapping.

#include <cstdint>

namespace dtf {

// The device row of source row `y` on a sheet of `rows` source rows, in
// single precision, rounded half away from zero, never past the device
// height (at least 1). Strip boundaries, halo crops, print-locked strips
// and the row-count checks all go through this one mapping.
std::uint32_t source_y_to_device_y(std::uint32_t y, std::uint32_t rows, std::uint32_t source_dpi,
                                   std::uint32_t device_dpi);

}  // namespace dtf
