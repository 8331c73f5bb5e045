#pragma once

#include <cstdint>

namespace dtf::direct_print {

// The (type, group, value) triple that names every inner message of the
// board protocol: commands, their replies and the board's own reports.
struct CommandTuple {
  std::uint8_t type = 0;
  std::uint8_t group = 0;
  std::uint16_t value = 0;

  friend bool operator==(const CommandTuple&, const CommandTuple&) = default;
};

}  // namespace dtf::direct_print
