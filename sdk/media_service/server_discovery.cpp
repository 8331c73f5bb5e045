#include "sdk/media_service/server_discovery.h"

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <sstream>

#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/json_reply.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/udp_sender.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"

namespace msc {

using namespace web_server_api;

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr unsigned kLocalWait = 400;
constexpr unsigned kBroadcastWait = 1000;
constexpr unsigned kGroupWait = 15000;

std::string reply_text(const std::vector<char>& buffer) { return std::string(buffer.data()); }

// What one discovery reply says, judged the same way for a single server and
// for a search.
struct DiscoveryReply {
  enum Verdict { kNotAnObject, kUnsupportedVersion, kBadPort, kAccepted };
  Verdict verdict = kNotAnObject;
  std::optional<std::string> version;  // "KMD", when it is a string
  int32_t port = 0;
};

// Throws for a version that cannot be compared, which ends the exchange as
// the sender reports.
DiscoveryReply read_discovery_reply(const std::vector<char>& buffer, size_t count) {
  DiscoveryReply result;
  const nlohmann::json reply = ParseJsonReply(std::string(buffer.data(), count));
  if (!reply.is_object()) return result;
  const auto version = reply.find("KMD");
  if (version != reply.end() && version->is_string()) {
    result.version = version->get<std::string>();
    if (CompareVersion(udp_header::COMPATIBLE_VERSION, *result.version) > 0) {
      result.verdict = DiscoveryReply::kUnsupportedVersion;
      return result;
    }
  }
  // A port is accepted only as a whole number of the port range: anything
  // else is a corrupted reply, never a wrapped-around integer.
  const auto port = reply.find("Port");
  const std::optional<uint64_t> number = port != reply.end() ? WholeNumber(*port, 1, 65535) : std::nullopt;
  if (!number) {
    result.verdict = DiscoveryReply::kBadPort;
    return result;
  }
  result.port = static_cast<int32_t>(*number);
  result.verdict = DiscoveryReply::kAccepted;
  return result;
}

}  // namespace

const std::string& getDiscoverRequest() {
  static const std::string request = "{\"KMD\":" + JsonString(udp_header::API_VERSION) + "}";
  return request;
}

std::string getDiscoverRequest(const std::string& key, int /*type*/) {
  return "{\"KMD\":" + JsonString(udp_header::API_VERSION) + ",\"PRN\":" + JsonString(key) + "}";
}

bool BroadcastAddressOf(uint32_t address, const std::string& mask, uint32_t& broadcast, bool& stop,
                        std::string& error) {
  stop = false;
  uint32_t bits = 0;
  if (mask.empty()) {
    const uint32_t first = address >> 24;
    bits = first < 128 ? 0xFF000000u : first < 192 ? 0xFFFF0000u : 0xFFFFFF00u;
  } else if (!ParseIPv4(mask, bits)) {
    error = "unreadable netmask";
    return false;
  }
  const uint32_t host = ~bits;
  if ((host & (host + 1)) != 0) {
    error = "non-contiguous netmask";
    stop = true;
    return false;
  }
  broadcast = address | host;
  return true;
}

std::vector<uint32_t> GetBroadcastAddresses() {
  std::vector<uint32_t> addresses;
  char host[256] = {};
  if (::gethostname(host, sizeof(host) - 1) != 0) {
    MSC_LOG("GetBroadcastAddresses", "error:0x%x, %s", static_cast<unsigned>(errno), std::strerror(errno));
    return addresses;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0) {
    MSC_LOG("GetBroadcastAddresses", "error:0x%x, %s", static_cast<unsigned>(rc), ::gai_strerror(rc));
    return addresses;
  }
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    uint32_t broadcast = 0;
    bool stop = false;
    std::string error;
    if (BroadcastAddressOf(address, GetSubnetMask(IPv4Text(address)), broadcast, stop, error)) {
      addresses.push_back(broadcast);
    } else if (stop) {
      MSC_LOG("GetBroadcastAddresses", "error: %s", error.c_str());
      break;
    }
  }
  ::freeaddrinfo(list);
  return addresses;
}

bool PseudoPrinterManager::SendAndRecv(uint32_t address, unsigned port, unsigned wait_ms, const std::string& request,
                                       ServerInfo& out) {
  out.ip.clear();
  const std::string to = IPv4Text(address);
  UDPSender sender;
  sender.send(request, address, port, wait_ms,
              [&](const std::string& from, const std::vector<char>& buffer, size_t count, const char* error) {
                if (count == 0) {
                  MSC_LOG("operator()", "error: communication error. to: %s, request: %s, error: %s", to.c_str(),
                          request.c_str(), error != nullptr ? error : "");
                  return true;
                }
                const DiscoveryReply reply = read_discovery_reply(buffer, count);
                if (reply.verdict == DiscoveryReply::kUnsupportedVersion) {
                  MSC_LOG("operator()", "error: unsupported server version. from: %s, request: %s, reply: %s",
                          from.c_str(), request.c_str(), reply_text(buffer).c_str());
                  return true;
                }
                if (reply.verdict != DiscoveryReply::kNotAnObject && reply.version) out.version = *reply.version;
                if (reply.verdict != DiscoveryReply::kAccepted) {
                  MSC_LOG("operator()", "error: corrupted reply. from: %s, request: %s, reply: %s", from.c_str(),
                          request.c_str(), reply_text(buffer).c_str());
                  return true;
                }
                out.port = reply.port;
                out.ip = from;
                return false;
              });
  if (!out.ip.empty()) {
    MSC_LOG("SendAndRecv", "server found. ip: %s, port: %d, ver: %s", out.ip.c_str(), out.port, out.version.c_str());
    return true;
  }
  MSC_LOG("SendAndRecv", "error: server not found. to: %s, request: %s", to.c_str(), request.c_str());
  return false;
}

bool PseudoPrinterManager::findServer(const std::string& request, ServerInfo& out, bool local_only) {
  const unsigned port = DiscoveryPort();
  if (SendAndRecv(kLoopback, port, kLocalWait, request, out) || local_only) return !out.ip.empty();
  if (SendAndRecv(INADDR_BROADCAST, port, kBroadcastWait, request, out)) return true;
  uint32_t group = 0;
  ParseIPv4(udp_header::MULTICAST_SERVER_FIND_ADDR, group);
  if (SendAndRecv(group, GroupDiscoveryPort(), kGroupWait, request, out)) return true;
  for (const uint32_t broadcast : GetBroadcastAddresses()) {
    if (SendAndRecv(broadcast, port, kBroadcastWait, request, out)) return true;
  }
  return false;
}

int PseudoPrinterManager::GetServerInfo(const std::string& address, ServerInfo& out, unsigned wait_ms) {
  Initialize();
  uint32_t parsed = 0;
  if (!ParseIPv4(address, parsed) || parsed == 0) return -2;
  return SendAndRecv(parsed, DiscoveryPort(), wait_ms, getDiscoverRequest(), out) ? 0 : -7;
}

int PseudoPrinterManager::DiscoverServers(const std::string& key, int /*type*/, int timeout_ms,
                                          _ServerInfo_t*& out) {
  out = nullptr;
  if (timeout_ms < 1) return -2;
  const std::string request = getDiscoverRequest(key, 0);
  _ServerInfo_t* first = nullptr;
  UDPSender sender;
  sender.send(request, INADDR_BROADCAST, DiscoveryPort(), static_cast<unsigned>(timeout_ms),
              [&](const std::string& from, const std::vector<char>& buffer, size_t count, const char* error) {
                if (count == 0) {
                  MSC_LOG("operator()", "error: communication error. request: %s, error: %s", request.c_str(),
                          error != nullptr ? error : "");
                  return true;
                }
                const DiscoveryReply reply = read_discovery_reply(buffer, count);
                if (reply.verdict == DiscoveryReply::kNotAnObject) {
                  MSC_LOG("operator()", "error: corrupted reply. addr: %s, request: %s, reply: %s", from.c_str(),
                          request.c_str(), reply_text(buffer).c_str());
                  return true;
                }
                if (!reply.version) return true;  // a search lists only servers that name their version
                if (reply.verdict == DiscoveryReply::kUnsupportedVersion) {
                  MSC_LOG("operator()", "error: unsupported server version. from: %s, request: %s, reply: %s",
                          from.c_str(), request.c_str(), reply_text(buffer).c_str());
                  return true;
                }
                if (reply.verdict == DiscoveryReply::kBadPort) {
                  MSC_LOG("operator()", "error: corrupted reply. from: %s, request: %s, reply: %s", from.c_str(),
                          request.c_str(), reply_text(buffer).c_str());
                  return true;
                }
                if (first == nullptr) {
                  first = m_discovered.CreateServerNode(from, *reply.version);
                } else {
                  m_discovered.AddServerNode(first, from, *reply.version);
                }
                return true;
              });
  out = first;
  return first != nullptr ? 0 : -7;
}

std::pair<int, PrinterInfo> PseudoPrinterManager::CreatePrinterInfo(const std::string& key, const ServerInfo& server,
                                                                     int type, int timeout_ms) {
  std::ostringstream headers;
  std::ostringstream body;
  HttpReceiver http;
  const int status = http.Get(server.ip, server.port, API_PRINTERS, {}, headers, &body, false, timeout_ms);
  if (status != 200) return {-7, PrinterInfo{}};
  const nlohmann::json list = ParseJsonReply(body.str());
  if (!list.is_object()) return {-7, PrinterInfo{}};
  const auto printers = list.find(KEY_PRINTERLIST_PRINTERS);
  if (printers == list.end() || !printers->is_array()) return {-7, PrinterInfo{}};
  const std::string* member = nullptr;
  switch (type) {
    case 0:
      member = &KEY_PRINTERLIST_IP;
      break;
    case 1:
      member = &KEY_PRINTERLIST_QUEUENAME;
      break;
    case 2:
    case 4:
      member = &KEY_PRINTERLIST_SERIAL;
      break;
    default:
      return {-2, PrinterInfo{}};
  }
  for (const nlohmann::json& entry : *printers) {
    if (!entry.is_object()) continue;
    const auto id = entry.find(*member);
    if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>() != key) continue;
    PrinterInfo info;
    info.name = GET_JSON(entry, KEY_PRINTERLIST_QUEUENAME);
    info.ip = GET_JSON(entry, KEY_PRINTERLIST_IP);
    info.serial = GET_JSON(entry, KEY_PRINTERLIST_SERIAL);
    info.model_name = GET_JSON(entry, KEY_PRINTERLIST_MODELNAME);
    info.firm_version = GET_JSON(entry, KEY_PRINTERLIST_FIRM);
    info.SetServer(server);
    return {0, info};
  }
  return {-7, PrinterInfo{}};
}

}  // namespace msc
