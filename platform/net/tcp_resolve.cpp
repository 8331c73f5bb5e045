#include "platform/net/tcp_resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/net/tcp_resolve_testing.h"

namespace dtf::platform {

namespace {

std::mutex g_lookup_mutex;
TcpNameLookup g_installed_lookup;

TcpNameLookup current_lookup() {
  std::lock_guard lock(g_lookup_mutex);
  return g_installed_lookup;
}

void finish_address(TcpResolvedAddress& out, std::uint16_t port) {
  if (out.family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&out.address)->sin_port = htons(port);
    out.address_length = sizeof(sockaddr_in);
  } else {
    reinterpret_cast<sockaddr_in6*>(&out.address)->sin6_port = htons(port);
    out.address_length = sizeof(sockaddr_in6);
  }
  out.socket_type = SOCK_STREAM;
  out.protocol = IPPROTO_TCP;
}

std::optional<TcpResolvedAddress> literal_address(const std::string& host) {
  TcpResolvedAddress out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    out.family = AF_INET;
    return out;
  }
  out.address = sockaddr_storage{};
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    // Flow information and scope stay 0.
    v6->sin6_family = AF_INET6;
    out.family = AF_INET6;
    return out;
  }
  return std::nullopt;
}

TcpNameLookupResult system_lookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  TcpNameLookupResult result;
  result.error = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (result.error != 0) return result;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr || (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)) continue;
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TcpResolvedAddress address;
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    address.family = entry->ai_family;
    result.addresses.push_back(address);
  }
  ::freeaddrinfo(list);
  return result;
}

// One lookup, shared by the waiting caller and the helper thread that runs
// the blocking resolver. Whichever lets go last closes the descriptor, so
// a caller that gives up never leaves the helper writing to a descriptor
// number that may already belong to someone else.
struct PendingLookup {
  int event_fd = -1;
  std::mutex mutex;
  bool done = false;
  TcpNameLookupResult result;

  ~PendingLookup() {
    if (event_fd >= 0) ::close(event_fd);
  }
};

std::shared_ptr<PendingLookup> start_lookup(const std::string& host) {
  auto pending = std::make_shared<PendingLookup>();
  pending->event_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (pending->event_fd < 0) {
    throw std::runtime_error("TCP output: cannot start DNS resolution: " + std::to_string(errno));
  }
  TcpNameLookup lookup = current_lookup();
  if (!lookup) lookup = system_lookup;
  try {
    std::thread([pending, host, lookup = std::move(lookup)] {
      TcpNameLookupResult result = lookup(host);
      {
        std::lock_guard lock(pending->mutex);
        pending->result = std::move(result);
        pending->done = true;
      }
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(pending->event_fd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    throw std::runtime_error("TCP output: cannot start DNS resolution: " + std::to_string(e.code().value()));
  }
  return pending;
}

}  // namespace

std::vector<TcpResolvedAddress> resolve_tcp_hostname(const std::string& host, std::uint16_t port,
                                                     const std::function<std::int32_t()>& wait_slice_ms) {
  if (host.empty()) throw std::invalid_argument("TCP output: endpoint host is empty");
  if (!wait_slice_ms) throw std::invalid_argument("TCP output: DNS wait callback is empty");

  if (std::optional<TcpResolvedAddress> literal = literal_address(host)) {
    finish_address(*literal, port);
    return {*literal};
  }

  const std::shared_ptr<PendingLookup> pending = start_lookup(host);
  const int fd = pending->event_fd;
  if (fd >= FD_SETSIZE) throw std::runtime_error("TCP output: DNS resolver descriptor is outside select capacity");

  for (;;) {
    const std::int32_t slice = wait_slice_ms();
    if (slice < 1) throw std::runtime_error("TCP output: invalid DNS wait slice");
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval timeout{slice / 1000, static_cast<suseconds_t>((slice % 1000) * 1000)};
    const int ready = ::select(fd + 1, &readable, nullptr, nullptr, &timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("TCP output DNS wait failed: ") + std::strerror(errno));
    }
    if (ready == 0) continue;
    std::uint64_t signalled = 0;
    if (::read(fd, &signalled, sizeof signalled) < 0 && errno != EINTR && errno != EAGAIN) {
      throw std::runtime_error("TCP output: DNS processing failed: " + std::to_string(errno));
    }
    std::lock_guard lock(pending->mutex);
    if (pending->done) break;
  }

  TcpNameLookupResult result;
  {
    std::lock_guard lock(pending->mutex);
    result = std::move(pending->result);
  }
  if (result.error != 0) {
    throw std::runtime_error("TCP output: cannot resolve endpoint " + host + ":" + std::to_string(port) +
                             " (DNS error " + std::to_string(result.error) + ")");
  }
  std::vector<TcpResolvedAddress> addresses;
  for (TcpResolvedAddress& address : result.addresses) {
    if (address.family != AF_INET && address.family != AF_INET6) continue;
    finish_address(address, port);
    addresses.push_back(address);
  }
  if (addresses.empty()) throw std::runtime_error("TCP output: endpoint resolution returned no addresses");
  return addresses;
}

ScopedTcpNameLookup::ScopedTcpNameLookup(TcpNameLookup lookup) {
  std::lock_guard lock(g_lookup_mutex);
  g_installed_lookup = std::move(lookup);
}

ScopedTcpNameLookup::~ScopedTcpNameLookup() {
  std::lock_guard lock(g_lookup_mutex);
  g_installed_lookup = nullptr;
}

TcpResolvedAddress tcp_address_for_testing(const std::string& literal) {
  std::optional<TcpResolvedAddress> address = literal_address(literal);
  if (!address) throw std::invalid_argument("not an address literal: " + literal);
  finish_address(*address, 0);
  return *address;
}

}  // namespace dtf::platform
