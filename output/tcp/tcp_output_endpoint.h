#pragma once

// Where ready outputs go when the output target is a raw TCP receiver.

#include <cstdint>
#include <string>

namespace dtf {

struct TcpOutputEndpoint {
  std::string host = "127.0.0.1";
  std::uint16_t port = 9100;
  bool safe_transfer_speed = true;
  // Overall send time budget; 0 lets the sender derive it from the file size.
  std::uint64_t time_budget_ms = 0;
};

}  // namespace dtf
