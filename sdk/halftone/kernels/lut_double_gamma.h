#pragma once

// The double-gamma step of the LUT creation: the decode and encode tables of
// a rebuilt LUT from the LUT resource's double-gamma values at 0 and at 255
// (the tables themselves: GetDbgDecTable and GetDbgEncTable).
//
// A value at 255 of zero or below has no curve (the tables divide by its
// share of the top), and one at 0 of zero or below makes the curve's
// denominator reach zero near value 0: both are refused here, before any
// table is built, so that every table a kernel reads comes from a curve with
// a positive denominator everywhere. The encode reads of the kernels hold
// their amounts to the table's top.

#include <cstdint>

// Detail codes of the LUT creation for the double-gamma values of a LUT.
constexpr int32_t kDcErrGamma0 = 720001;
constexpr int32_t kDcErrGamma255 = 720002;

// 0 when both tables are built; 720001 for a value at 0 that is missing (-1)
// or not positive (looked at first), 720002 for such a value at 255.
int32_t Dcl_CreateDoubleGammaTables(uint32_t* decode, uint32_t* encode, int32_t gamma0, int32_t gamma255);
