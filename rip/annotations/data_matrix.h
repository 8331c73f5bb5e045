#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace dtf {

// The module matrix of one square Data Matrix ECC200 symbol, without a quiet
// zone: size_modules × size_modules entries, row-major, top row first as
// printed; 1 is a dark module, 0 a light one.
struct DataMatrixSymbol {
  int size_modules = 0;
  std::vector<std::uint8_t> modules;
};

// Encodes the bytes exactly as given (no character-set conversion, FNC1 or
// ECI) into the smallest square symbol that holds them. Throws
// std::invalid_argument for an empty text, std::length_error beyond the
// encoder's input limit and std::runtime_error for every encoder failure,
// including a text too long for the largest square symbol. Stateless and
// safe to call from several threads at once.
DataMatrixSymbol encode_data_matrix_ecc200(std::string_view text);

}  // namespace dtf
