#pragma once

// Finding the management server: the discovery requests and the broadcast
// addresses of this machine. The exchanges themselves are operations of
// PseudoPrinterManager (server_discovery.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace msc {

// {"KMD":"2.46.0"}: 16 bytes, built once.
const std::string& getDiscoverRequest();
// The plain request with the member "PRN" naming the key, which is escaped
// as a JSON string (the key is the caller's text).
std::string getDiscoverRequest(const std::string& key, int type);

// The broadcast address of an IPv4 address under the mask (dotted text; an
// empty text takes the classful mask of the first octet). false with the
// error text for a mask that does not parse or is not contiguous; *stop is
// set for the latter, which ends the collection.
bool BroadcastAddressOf(uint32_t address, const std::string& mask, uint32_t& broadcast, bool& stop,
                        std::string& error);
// The broadcast addresses of the addresses this machine's name resolves to.
std::vector<uint32_t> GetBroadcastAddresses();

}  // namespace msc
