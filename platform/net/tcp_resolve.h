#pragma once

// Host names of TCP endpoints turned into the socket addresses a connection
// may be attempted to, with the caller's deadline and cancellation. Address
// literals are converted directly; names go to the system resolver
// (getaddrinfo, IPv4 and IPv6), which runs on a helper thread while the
// caller waits on its completion descriptor in slices that a callback
// decides. The callback is where the caller enforces its deadline or stop
// request: it returns the next slice, or ends the lookup by returning less
// than 1 ms or by throwing.

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dtf::platform {

struct TcpResolvedAddress {
  // As the resolver delivered it (or as parsed from a literal), with the
  // port in network byte order; the remaining bytes zero.
  sockaddr_storage address{};
  // 16 for IPv4, 28 for IPv6.
  std::uint64_t address_length = 0;
  std::int32_t family = 0;
  std::int32_t socket_type = SOCK_STREAM;
  std::int32_t protocol = 0;
};

// The addresses of `host`, in the order the resolver gave them (no sorting,
// no removal of duplicates), never empty. Throws std::invalid_argument for
// an empty host ("TCP output: endpoint host is empty") or an empty callback
// ("TCP output: DNS wait callback is empty"), std::runtime_error with a
// "TCP output..." sentence for everything else, and passes on unchanged
// whatever `wait_slice_ms` throws.
std::vector<TcpResolvedAddress> resolve_tcp_hostname(const std::string& host, std::uint16_t port,
                                                     const std::function<std::int32_t()>& wait_slice_ms);

}  // namespace dtf::platform
