#include "sdk/media_service/tests/sim/mediadesk_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

namespace msc_sim {
namespace {

constexpr size_t kMaxRequestHeader = 64 * 1024;
constexpr size_t kMaxRequestBody = 64u << 20;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string percent_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 1;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    parts.push_back(percent_decode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

bool send_all(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

int to_int(const std::map<std::string, std::string>& query, const char* key, int fallback) {
  const auto it = query.find(key);
  if (it == query.end()) return fallback;
  try {
    return std::stoi(it->second);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

SimCatalog SampleCatalog(const std::string& serial) {
  SimCatalog c;
  c.media_list =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n  <count>2</count>\n  <Series>TK-F210</Series>\n"
      "  <Name xml:lang=\"en\">Printer " + serial + "</Name>\n  <Name xml:lang=\"ja\">\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xBF</Name>\n"
      "  <InkName>CMYKW</InkName>\n  <currentBankNo>1</currentBankNo>\n"
      "  <cps><bankNo>1</bankNo><allPmi>1,2</allPmi></cps>\n  <cps><bankNo>2</bankNo><allPmi>3</allPmi></cps>\n"
      "</data>\n";
  const auto mode = [](int pmi, int h, int v) {
    return "  <ModeInfo><PMI>" + std::to_string(pmi) + "</PMI><ModeName xml:lang=\"en\">Mode " + std::to_string(pmi) +
           "</ModeName><ModeName xml:lang=\"ja\">\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x89 " + std::to_string(pmi) +
           "</ModeName><Resolution><H>" + std::to_string(h) + "</H><V>" + std::to_string(v) +
           "</V></Resolution><ICCProfileName>profile_" + std::to_string(pmi) + ".icc</ICCProfileName></ModeInfo>\n";
  };
  c.settings[{1, 1}] = "<?xml version=\"1.0\"?>\n<data>\n  <bankNo>1</bankNo>\n  <allPmi>1,2</allPmi>\n"
                       "  <MediaName xml:lang=\"en-US\">Film A</MediaName>\n  <MediaName xml:lang=\"ja-JP\">\xE3\x83\x95\xE3\x82\xA3\xE3\x83\xAB\xE3\x83\xA0" "A</MediaName>\n"
                       "  <WinDrvMediaID region=\"WW\"></WinDrvMediaID>\n  <WinDrvMediaID region=\"JP\">ABC</WinDrvMediaID>\n" +
                       mode(1, 1200, 600) + mode(2, 720, 1440) + "</data>\n";
  c.settings[{2, 1}] = "<?xml version=\"1.0\"?>\n<data>\n  <bankNo>2</bankNo>\n  <allPmi>3</allPmi>\n"
                       "  <MediaName xml:lang=\"en-US\">Film B</MediaName>\n" + mode(3, 600, 600) + "</data>\n";
  c.settings[{1, 2}] = "<?xml version=\"1.0\"?>\n<data><PlatenGap>2.5</PlatenGap><DryTime>30</DryTime></data>\n";
  c.settings[{2, 2}] = "<?xml version=\"1.0\"?>\n<data><PlatenGap>3.0</PlatenGap><DryTime>45</DryTime></data>\n";
  for (const auto& [bank, pmi] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 3}}) {
    for (int type = 0; type <= 1; ++type) {
      SimFile f;
      f.bytes = "ICC-" + serial + "-" + std::to_string(bank) + "-" + std::to_string(pmi) + "-" + std::to_string(type) +
                std::string(1, '\0') + "acsp";
      f.file_name = "profile_" + std::to_string(pmi) + (type == 0 ? "_cmyk.icc" : "_rgb.icc");
      c.profiles[{bank, pmi, type}] = f;
    }
  }
  c.mdx_info[{1, 1001}] = "<?xml version=\"1.0\"?><data><MediaName>Film A</MediaName></data>";
  c.mdx_info[{1, 1002}] = "{\"cpb\": {\"version\": \"1\", \"bank\": \"1\"}}";
  c.mdx_info[{1, 1003}] = "[cpb]\nversion=1\nbank=1\n";
  return c;
}

MediadeskSim::MediadeskSim() = default;

MediadeskSim::~MediadeskSim() { Stop(); }

bool MediadeskSim::Start(const std::string& bind_address, uint16_t discovery_port, uint16_t http_port) {
  in_addr address{};
  if (::inet_pton(AF_INET, bind_address.c_str(), &address) != 1) return false;
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;

  m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(m_udp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  ::setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = address;
  local.sin_port = htons(discovery_port);
  if (::bind(m_udp, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return false;
  socklen_t size = sizeof(local);
  ::getsockname(m_udp, reinterpret_cast<sockaddr*>(&local), &size);
  m_discovery_port = ntohs(local.sin_port);

  m_tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::setsockopt(m_tcp, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  local.sin_port = htons(http_port);
  if (::bind(m_tcp, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || ::listen(m_tcp, 64) != 0) return false;
  size = sizeof(local);
  ::getsockname(m_tcp, reinterpret_cast<sockaddr*>(&local), &size);
  m_http_port = ntohs(local.sin_port);

  m_running = true;
  m_discovery_thread = std::thread(&MediadeskSim::DiscoveryLoop, this);
  m_accept_thread = std::thread(&MediadeskSim::AcceptLoop, this);
  return true;
}

void MediadeskSim::Stop() {
  if (m_running.exchange(false)) {
    const char byte = 1;
    (void)!::write(m_wake[1], &byte, 1);
    if (m_discovery_thread.joinable()) m_discovery_thread.join();
    if (m_accept_thread.joinable()) m_accept_thread.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (const int fd : m_client_fds) ::shutdown(fd, SHUT_RDWR);
      connections.swap(m_connections);
    }
    for (std::thread& t : connections) t.join();
  }
  for (int* fd : {&m_udp, &m_tcp, &m_wake[0], &m_wake[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void MediadeskSim::SetVersion(const std::optional<std::string>& version) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_version = version;
}

void MediadeskSim::SetDiscoveryReply(const std::optional<std::string>& raw) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_discovery_reply = raw;
}

void MediadeskSim::SetDiscoverySilent(bool silent) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_discovery_silent = silent;
}

void MediadeskSim::SetToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_token = token;
}

void MediadeskSim::AddPrinter(const SimPrinter& printer, const SimCatalog& catalog) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_printers.push_back(printer);
  m_catalogs[printer.serial] = catalog;
}

void MediadeskSim::SetPrinterList(const std::optional<std::string>& raw) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_printer_list = raw;
}

void MediadeskSim::EditCatalog(const std::string& serial, const std::function<void(SimCatalog&)>& edit) {
  std::lock_guard<std::mutex> lock(m_mutex);
  edit(m_catalogs[serial]);
}

void MediadeskSim::SetAttributes(const std::vector<std::string>& replies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_attributes = replies;
  m_attribute_index = 0;
}

void MediadeskSim::SetMdxDownload(const std::string& name, uint64_t id, const SimFile& file) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_downloads[{name, id}] = file;
}

void MediadeskSim::SetEncoding(Encoding encoding) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_encoding = encoding;
}

void MediadeskSim::SetFault(const std::string& path_prefix, const Fault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.emplace_back(path_prefix, fault);
}

void MediadeskSim::ClearFaults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.clear();
}

std::vector<SimRequest> MediadeskSim::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::vector<DiscoveryRequest> MediadeskSim::DiscoveryRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_discovery_requests;
}

size_t MediadeskSim::RequestCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests.size();
}

void MediadeskSim::ClearRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.clear();
  m_discovery_requests.clear();
}

bool MediadeskSim::SendDatagram(const std::string& payload, uint16_t port, const std::string& to,
                                const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, to.c_str(), &remote.sin_addr);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
                  ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&remote),
                           sizeof(remote)) == static_cast<ssize_t>(payload.size());
  ::close(fd);
  return ok;
}

std::string MediadeskSim::MediaUpdate(const std::string& serial, const std::string& media_no) {
  return "<data><serial>" + serial + "</serial><updatedMediaNo>" + media_no + "</updatedMediaNo></data>";
}

std::string MediadeskSim::BankChange(const std::string& serial, const std::string& bank) {
  return "<data><serial>" + serial + "</serial><currentBankNo>" + bank + "</currentBankNo></data>";
}

void MediadeskSim::DiscoveryLoop() {
  char buffer[2048];
  while (m_running) {
    pollfd fds[2] = {{m_udp, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    sockaddr_in from{};
    socklen_t size = sizeof(from);
    const ssize_t n = ::recvfrom(m_udp, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
    if (n < 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_discovery_requests.push_back({text, std::string(buffer, static_cast<size_t>(n))});
      if (m_discovery_silent) continue;
      if (m_discovery_reply) {
        reply = *m_discovery_reply;
      } else {
        nlohmann::json answer = nlohmann::json::object();
        if (m_version) answer["KMD"] = *m_version;
        answer["Port"] = m_http_port;
        reply = answer.dump();
      }
    }
    ::sendto(m_udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
  }
}

void MediadeskSim::AcceptLoop() {
  while (m_running) {
    pollfd fds[2] = {{m_tcp, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    const int fd = ::accept4(m_tcp, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client_fds.push_back(fd);
    m_connections.emplace_back(&MediadeskSim::Serve, this, fd);
  }
}

void MediadeskSim::Serve(int fd) {
  std::string data;
  char buffer[65536];
  size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    header_end = data.find("\r\n\r\n");
    if (data.size() > kMaxRequestHeader && header_end == std::string::npos) break;
  }
  if (header_end != std::string::npos) {
    SimRequest request;
    const std::string head = data.substr(0, header_end);
    request.head = head;
    size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const size_t s1 = request_line.find(' ');
    const size_t s2 = request_line.rfind(' ');
    if (s1 != std::string::npos && s2 > s1) {
      request.method = request_line.substr(0, s1);
      request.target = request_line.substr(s1 + 1, s2 - s1 - 1);
    }
    while (line_end != std::string::npos) {
      const size_t next = head.find("\r\n", line_end + 2);
      const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        request.headers[lower(line.substr(0, colon))] = value;
      }
      line_end = next;
    }
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) {
      const std::string query = request.target.substr(question + 1);
      size_t start = 0;
      while (start <= query.size()) {
        const size_t amp = query.find('&', start);
        const std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const size_t eq = pair.find('=');
        request.query[percent_decode(pair.substr(0, eq))] =
            eq == std::string::npos ? std::string() : percent_decode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
    }
    request.body = data.substr(header_end + 4);
    const auto length = request.headers.find("content-length");
    if (length != request.headers.end()) {
      size_t wanted = 0;
      try {
        wanted = std::min<size_t>(std::stoull(length->second), kMaxRequestBody);
      } catch (...) {
      }
      while (request.body.size() < wanted) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<size_t>(n));
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_requests.push_back(request);
    }
    Answer(fd, request);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_client_fds.erase(std::remove(m_client_fds.begin(), m_client_fds.end(), fd), m_client_fds.end());
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

void MediadeskSim::Answer(int fd, const SimRequest& request) {
  Fault fault;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [prefix, f] : m_faults) {
      const bool exact = !prefix.empty() && prefix.back() == '$';
      const bool match = exact ? request.path == prefix.substr(0, prefix.size() - 1)
                               : request.path.compare(0, prefix.size(), prefix) == 0;
      if (match) {
        fault = f;
        break;
      }
    }
  }
  switch (fault.kind) {
    case Fault::kSlow:
      for (int waited = 0; waited < fault.delay_ms && m_running; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      break;
    case Fault::kNeverAnswer: {
      // Holds the connection open and silent until the client leaves or
      // the server stops.
      char byte;
      while (m_running && ::recv(fd, &byte, 1, 0) > 0) {
      }
      return;
    }
    case Fault::kOversized:
      send_all(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(fault.claimed_size) +
                       "\r\nConnection: close\r\n\r\nonly a few bytes");
      return;
    case Fault::kEndlessChunks: {
      send_all(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
      while (m_running && send_all(fd, chunk)) {
      }
      return;
    }
    case Fault::kBadJson:
      Reply(fd, 200, "{\"id\": 12, \"media_id\": ", "");
      return;
    case Fault::kStatus:
      Reply(fd, fault.status, fault.raw, "");
      return;
    case Fault::kRaw:
      send_all(fd, fault.raw);
      return;
    case Fault::kNone:
      break;
  }
  int status = 200;
  std::string extra_headers;
  const std::string body = Route(request, status, extra_headers);
  Reply(fd, status, body, extra_headers);
}

std::string MediadeskSim::Route(const SimRequest& request, int& status, std::string& extra_headers) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto token = request.headers.find("x-tavikrigwarden-token");
  if (token == request.headers.end() || token->second != m_token) {
    status = 401;
    return "client token missing or wrong";
  }
  const std::vector<std::string> parts = split_path(request.path);
  const auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
  status = 404;
  if (part(0) != "api") return "no such path";

  const auto printer_list = [&] {
    if (m_printer_list) return *m_printer_list;
    nlohmann::json list = {{"printers", nlohmann::json::array()}};
    for (const SimPrinter& p : m_printers) {
      list["printers"].push_back(
          {{"queueName", p.queue_name}, {"IP", p.ip}, {"serial", p.serial}, {"modelName", p.model_name}, {"firm", p.firm}});
    }
    return list.dump();
  };
  // The documents of a printer or of a parsed file, answered by type.
  const auto media = [&](const SimCatalog& catalog) -> std::string {
    const std::string type = request.query.count("type") != 0 ? request.query.at("type") : "";
    const int bank = to_int(request.query, "bank", 0);
    if (type == "icc") {
      const auto it = catalog.profiles.find({bank, to_int(request.query, "pmi", -1), to_int(request.query, "profile_type", -1)});
      if (it == catalog.profiles.end()) return "no such profile";
      if (!it->second.file_name.empty()) {
        extra_headers = "Content-Disposition: attachment; filename=" + it->second.file_name + "\r\n";
      }
      status = 200;
      return it->second.bytes;
    }
    if (type != "media" && type != "mecha") return "no such type";
    if (request.query.count("bank") == 0) {
      status = 200;
      return catalog.media_list;
    }
    const auto it = catalog.settings.find({bank, type == "media" ? 1 : 2});
    if (it == catalog.settings.end()) return "no such bank";
    status = 200;
    return it->second;
  };

  if (request.method == "GET" && part(1) == "v1" && part(2) == "printers") {
    if (parts.size() == 3) {
      status = 200;
      return printer_list();
    }
    const auto catalog = m_catalogs.find(part(3));
    if (catalog == m_catalogs.end()) return "no such printer";
    if (part(4) == "attributes") {
      status = 200;
      const std::string reply = m_attributes.empty() ? "0" : m_attributes[std::min(m_attribute_index, m_attributes.size() - 1)];
      ++m_attribute_index;
      return reply;
    }
    if (part(4) == "status") {
      status = 200;
      return "status " + (request.query.count("type") != 0 ? request.query.at("type") : std::string()) + " of " + part(3);
    }
    if (part(4) == "media" && parts.size() == 5) return media(catalog->second);
    if (part(4) == "media" && parts.size() == 7) {
      static const std::map<std::string, int> kIds = {{"info", 1001}, {"cpb", 1002}, {"cpb_ini", 1003}};
      const auto id = kIds.find(part(6));
      if (id == kIds.end()) return "no such document";
      const auto doc = catalog->second.mdx_info.find({std::atoi(part(5).c_str()), id->second});
      if (doc == catalog->second.mdx_info.end()) return "no such document";
      status = 200;
      return doc->second;
    }
    return "no such path";
  }
  if (request.method == "GET" && part(1) == "v2" && part(2) == "printers") {
    if (parts.size() == 3) {
      status = 200;
      return printer_list();
    }
    if (part(3) == "update") {
      status = 200;
      return "";
    }
    return "no such path";
  }
  if (part(1) == "v1" && part(2) == "server" && part(3) == "parse") {
    if (request.method == "POST") {
      const uint64_t id = m_next_parse_id++;
      m_catalogs["parse:" + std::to_string(id)] =
          m_printers.empty() ? SampleCatalog("parsed") : m_catalogs[m_printers.front().serial];
      status = 200;
      return "{\"id\": " + std::to_string(id) + "}";
    }
    const auto catalog = m_catalogs.find("parse:" + part(4));
    if (catalog == m_catalogs.end()) return "no such parse id";
    return media(catalog->second);
  }
  if (request.method == "GET" && part(1) == "v1" && part(2) == "server" && part(3) == "media") {
    uint64_t id = 0;
    try {
      id = std::stoull(part(5));
    } catch (...) {
    }
    const auto file = m_downloads.find({part(4), id});
    if (file == m_downloads.end()) return "no such media";
    if (!file->second.file_name.empty()) {
      extra_headers = "Content-Disposition: attachment; filename=" + file->second.file_name + "\r\n";
    }
    status = 200;
    return file->second.bytes;
  }
  if (request.method == "POST" && part(1) == "v2" && part(2) == "server" && part(3) == "media") {
    status = 200;
    return "{\"media_id\": " + std::to_string(m_next_media_id++) + "}";
  }
  if (request.method == "POST" && part(1) == "v2" && part(2) == "printers" && part(4) == "media") {
    if (m_catalogs.count(part(3)) == 0) return "no such printer";
    status = request.body.find("filename=") != std::string::npos ? 200 : 400;
    return "";
  }
  return "no such path";
}

void MediadeskSim::Reply(int fd, int status, const std::string& body, const std::string& extra_headers) {
  Encoding encoding;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    encoding = m_encoding;
  }
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + extra_headers +
                     "Connection: close\r\n";
  if (encoding == Encoding::kBodyInHeader && body.find('\n') == std::string::npos) {
    send_all(fd, head + "DeckAPI-body: 1\r\nX-Padding: a\r\n" + body + "\r\n\r\n");
    return;
  }
  if (encoding == Encoding::kChunked) {
    std::string reply = head + "Transfer-Encoding: chunked\r\n\r\n";
    // Uneven pieces, so that chunk boundaries fall anywhere.
    size_t pos = 0;
    size_t piece = 5;
    while (pos < body.size()) {
      const size_t n = std::min(piece, body.size() - pos);
      char size[32];
      std::snprintf(size, sizeof(size), "%zx\r\n", n);
      reply += size + body.substr(pos, n) + "\r\n";
      pos += n;
      piece = piece * 3 + 1;
    }
    reply += "0\r\n\r\n";
    send_all(fd, reply);
    return;
  }
  send_all(fd, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

}  // namespace msc_sim
