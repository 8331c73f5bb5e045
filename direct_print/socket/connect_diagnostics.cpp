#include "direct_print/socket/connect_diagnostics.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "direct_print/socket/network_path_internal.h"

namespace dtf::direct_print {

namespace {

bool specified(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr != 0;
  }
  if (address.ss_family == AF_INET6) {
    const in6_addr& bytes = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    static const in6_addr kZero{};
    return std::memcmp(&bytes, &kZero, sizeof bytes) != 0;
  }
  return false;
}

// The source address the system would choose for `remote`: connecting a
// UDP socket sends nothing but makes the system pick the route.
bool route_source(const sockaddr* remote, socklen_t remote_length, sockaddr_storage& out) {
  if (remote == nullptr || (remote->sa_family != AF_INET && remote->sa_family != AF_INET6)) return false;
  const int probe = ::socket(remote->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  bool ok = false;
  if (::connect(probe, remote, remote_length) == 0) {
    socklen_t length = sizeof out;
    ok = ::getsockname(probe, reinterpret_cast<sockaddr*>(&out), &length) == 0;
  }
  ::close(probe);
  return ok;
}

bool same_address(const sockaddr* entry, const sockaddr_storage& local) {
  if (entry == nullptr || entry->sa_family != local.ss_family) return false;
  if (local.ss_family == AF_INET) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in*>(entry)->sin_addr,
                       &reinterpret_cast<const sockaddr_in&>(local).sin_addr, 4) == 0;
  }
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(entry)->sin6_addr,
                     &reinterpret_cast<const sockaddr_in6&>(local).sin6_addr, 16) == 0;
}

void read_interface(const sockaddr_storage& local, DirectPrintNetworkPathSnapshot& snapshot) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (!same_address(entry->ifa_addr, local)) continue;
    snapshot.interface_found = true;
    snapshot.interface_index = entry->ifa_name != nullptr ? ::if_nametoindex(entry->ifa_name) : 0;
    snapshot.interface_type = (entry->ifa_flags & IFF_LOOPBACK) != 0 ? "loopback" : "other";
    snapshot.up_available = true;
    snapshot.running_available = true;
    snapshot.up = (entry->ifa_flags & IFF_UP) != 0;
    snapshot.running = (entry->ifa_flags & IFF_RUNNING) != 0;
    snapshot.operational_status = !snapshot.up ? "down" : snapshot.running ? "up" : "up_no_carrier";
    if (entry->ifa_name != nullptr) {
      const int query = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (query >= 0) {
        ifreq request{};
        std::strncpy(request.ifr_name, entry->ifa_name, IFNAMSIZ - 1);
        if (::ioctl(query, SIOCGIFMTU, &request) == 0 && request.ifr_mtu > 0) {
          snapshot.mtu = static_cast<std::uint32_t>(request.ifr_mtu);
        }
        ::close(query);
      }
    }
    break;
  }
  ::freeifaddrs(list);
}

const char* text(bool value) { return value ? "true" : "false"; }

}  // namespace

DirectPrintNetworkPathSnapshot capture_network_path(int fd, const sockaddr* remote, socklen_t remote_length) {
  DirectPrintNetworkPathSnapshot snapshot;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  const bool named = ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0;
  if (!named && remote == nullptr) return snapshot;
  if (!named || (remote != nullptr && !specified(local))) {
    sockaddr_storage source{};
    if (route_source(remote, remote_length, source)) {
      local = source;
    } else if (!named) {
      return snapshot;
    }
  }
  snapshot.address_family = local.ss_family == AF_INET ? "ipv4" : local.ss_family == AF_INET6 ? "ipv6" : "unknown";
  snapshot.route_source_selected = specified(local);
  if (!snapshot.route_source_selected) return snapshot;
  read_interface(local, snapshot);
  return snapshot;
}

std::vector<std::pair<std::string, std::string>> build_direct_print_connect_diagnostics_details(
    const DirectPrintConnectDiagnostics& diagnostics) {
  std::vector<std::pair<std::string, std::string>> details;
  details.emplace_back("network_resolved_address_count", std::to_string(diagnostics.resolved_address_count));
  details.emplace_back("network_attempted_address_count", std::to_string(diagnostics.attempted_address_count));
  details.emplace_back("network_terminal_stage", diagnostics.terminal_stage);
  details.emplace_back("network_terminal_socket_error_code", std::to_string(diagnostics.terminal_socket_error_code));
  const auto add = [&](const char* name, const DirectPrintNetworkPathSnapshot& s) {
    const std::string prefix = std::string("network_") + name + "_";
    details.emplace_back(prefix + "route_source_selected", text(s.route_source_selected));
    details.emplace_back(prefix + "address_family", s.address_family);
    details.emplace_back(prefix + "interface_found", text(s.interface_found));
    details.emplace_back(prefix + "interface_index", std::to_string(s.interface_index));
    details.emplace_back(prefix + "interface_type", s.interface_type);
    details.emplace_back(prefix + "operational_status", s.operational_status);
    details.emplace_back(prefix + "up", s.up_available ? text(s.up) : "unavailable");
    details.emplace_back(prefix + "running", s.running_available ? text(s.running) : "unavailable");
    details.emplace_back(prefix + "mtu", std::to_string(s.mtu));
    details.emplace_back(prefix + "receive_link_bps", std::to_string(s.receive_link_bps));
    details.emplace_back(prefix + "transmit_link_bps", std::to_string(s.transmit_link_bps));
  };
  add("before_wait", diagnostics.before_wait);
  add("terminal", diagnostics.terminal);
  return details;
}

}  // namespace dtf::direct_print
