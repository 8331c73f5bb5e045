#pragma once

#include <stdexcept>
#include <string>

namespace dtf {

// Ends a RIP run the operator cancelled. Its text names what was cancelled:
// "RIP cancelled", "File export cancelled" or "Tavik RIP cancelled".
class RipCancelledError : public std::runtime_error {
 public:
  explicit RipCancelledError(const std::string& text = "RIP cancelled") : std::runtime_error(text) {}
};

}  // namespace dtf
