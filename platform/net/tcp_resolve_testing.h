#pragma once

// A stand-in for the system's name lookup, for tests of the resolver's
// waits, errors and ordering without depending on the machine's DNS.

#include <functional>
#include <string>
#include <vector>

#include "platform/net/tcp_resolve.h"

namespace dtf::platform {

// What one lookup of a name gives: addresses (their ports are overwritten
// by the resolver) or a resolver error code (0 = none).
struct TcpNameLookupResult {
  int error = 0;
  std::vector<TcpResolvedAddress> addresses;
};

// Runs on the resolver's helper thread.
using TcpNameLookup = std::function<TcpNameLookupResult(const std::string& host)>;

// Installs `lookup` in place of the system resolver for the object's life.
// Install it while no resolution runs; a lookup still running on a helper
// thread after the object is gone keeps its own copy.
class ScopedTcpNameLookup {
 public:
  explicit ScopedTcpNameLookup(TcpNameLookup lookup);
  ~ScopedTcpNameLookup();
  ScopedTcpNameLookup(const ScopedTcpNameLookup&) = delete;
  ScopedTcpNameLookup& operator=(const ScopedTcpNameLookup&) = delete;
};

// An IPv4 or IPv6 literal as a resolved address (port 0).
TcpResolvedAddress tcp_address_for_testing(const std::string& literal);

}  // namespace dtf::platform
