#pragma once

// Where a printer connection failed or ended, and what the local network
// path looked like at that moment: the record failure reports and run
// results carry for the operator and support.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dtf::direct_print {

// One look at the local side of a connection: the source address the
// route uses and the interface that carries it.
struct DirectPrintNetworkPathSnapshot {
  // A source address other than the unspecified one is known.
  bool route_source_selected = false;
  bool interface_found = false;
  // "ipv4", "ipv6" or "unknown"; empty when nothing could be captured.
  std::string address_family;
  std::uint32_t interface_index = 0;
  // "loopback" or "other"; empty without an interface.
  std::string interface_type;
  // "down", "up" or "up_no_carrier"; empty without an interface.
  std::string operational_status;
  bool up_available = false;
  bool up = false;
  bool running_available = false;
  bool running = false;
  std::uint32_t mtu = 0;
  // Link speeds are not captured and read 0.
  std::uint64_t receive_link_bps = 0;
  std::uint64_t transmit_link_bps = 0;

  friend bool operator==(const DirectPrintNetworkPathSnapshot&, const DirectPrintNetworkPathSnapshot&) = default;
};

// How the last connect of a socket went and how its connection ended.
struct DirectPrintConnectDiagnostics {
  std::uint32_t resolved_address_count = 0;
  // Counted before the socket of an address is created.
  std::uint32_t attempted_address_count = 0;
  // "socket_create", "connected", "read_closed", ...; empty before any.
  std::string terminal_stage;
  // The system error number of the terminal stage, 0 for none.
  std::int32_t terminal_socket_error_code = 0;
  // Right after the connect call of the last attempted address.
  DirectPrintNetworkPathSnapshot before_wait;
  // When the attempt or the connection ended.
  DirectPrintNetworkPathSnapshot terminal;

  friend bool operator==(const DirectPrintConnectDiagnostics&, const DirectPrintConnectDiagnostics&) = default;
};

// The record as 26 ordered key/value texts ("network_resolved_address_count"
// .. "network_terminal_transmit_link_bps") for a failure report's details.
std::vector<std::pair<std::string, std::string>> build_direct_print_connect_diagnostics_details(
    const DirectPrintConnectDiagnostics& diagnostics);

}  // namespace dtf::direct_print
