#pragma once

// Scanline nesting: the fast contour backend of the nesting preview for
// small jobs. Every allowed rotation of every shape is rasterised into
// run-length masks grown by half the gap, copies are packed on the masks
// bottom-left in several orders, the best packings are compacted on a finer
// grid, and the result is compared with the box-nested layout of the
// shapes' rectangles. Collisions are interval arithmetic on mask rows, not
// polygon tests.
//
// Single-threaded and re-entrant; the cancel queries may be answered from
// another thread.

#include "nesting/box/nesting_layout.h"
#include "nesting/contour/contour_backend.h"

namespace dtf {

// Whether the request suits scanline nesting: 1 to 64 shapes without holes,
// 2 to 256 copies (at most 512 per shape), rotations in steps of 45
// degrees, shapes at most 80 inches across, and all copies stacked in one
// column fitting one sheet.
bool scanline_nesting_eligible(const ExperimentalContourBackendRequest& request);

// Nests the request flat, or (grouped) each source alone first and then
// the resulting sheets as rigid groups. Throws std::invalid_argument for
// bad input, NestingCancelled when cancelled and std::runtime_error when
// the copies cannot be placed within the configured sheets. A finished
// layout that fails validation comes back with ok false and the
// validator's sentence.
ExperimentalContourBackendResult calculate_scanline_nesting(const ExperimentalContourBackendRequest& request,
                                                            const ExperimentalContourBackendCallbacks& callbacks,
                                                            bool grouped);

}  // namespace dtf
