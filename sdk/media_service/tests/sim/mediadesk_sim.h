#pragma once

// A simulated management application ("Mediadesk") for the media-service
// tests: it answers UDP discovery and HTTP requests on loopback the way the
// real application does, sends change notifications, records every request
// it receives, and misbehaves on request (slow, silent, oversized, broken
// chunked, bad JSON, any raw reply). See SIMULATED_SERVICE.md.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace msc_sim {

struct SimPrinter {
  std::string queue_name;
  std::string ip;
  std::string serial;
  std::string model_name;
  std::string firm;
};

// A file the server hands out: its bytes and the name its
// Content-Disposition header gives (none when empty).
struct SimFile {
  std::string bytes;
  std::string file_name;
};

// The documents of one printer (or of one parsed MDX file).
struct SimCatalog {
  std::string media_list;                               // "…/media?format=xml&type=media"
  std::map<std::pair<int, int>, std::string> settings;  // (bank, 1 media | 2 mecha)
  std::map<std::tuple<int, int, int>, SimFile> profiles;  // (bank, pmi, profile type)
  std::map<std::pair<int, int>, std::string> mdx_info;  // (bank, 1001 | 1002 | 1003)
};

// Builds a consistent catalog: banks 1 (print modes 1, 2) and 2 (print mode
// 3), settings in English and Japanese, two profiles per mode.
SimCatalog SampleCatalog(const std::string& serial);

enum class Encoding {
  kSized,         // Content-Length
  kChunked,       // Transfer-Encoding: chunked, the body in pieces
  kBodyInHeader,  // the body inside the header section after "DeckAPI-body:"
};

struct Fault {
  enum Kind {
    kNone,
    kSlow,          // wait delay_ms, then answer normally
    kNeverAnswer,   // read the request, then stay silent until stopped
    kOversized,     // announce claimed_size bytes, send a few, close
    kEndlessChunks, // stream chunks until the client gives up
    kBadJson,       // answer 200 with a body that is no JSON
    kStatus,        // answer with status and body
    kRaw,           // send raw (status line, headers, body) and close
  };
  Kind kind = kNone;
  int delay_ms = 0;
  uint64_t claimed_size = 0;
  int status = 200;
  std::string raw;
};

struct SimRequest {
  std::string head;  // the request line and header lines as received
  std::string method;
  std::string target;  // path and query as received
  std::string path;    // the target before "?"
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

struct DiscoveryRequest {
  std::string from;
  std::string text;
};

class MediadeskSim {
 public:
  MediadeskSim();
  ~MediadeskSim();
  MediadeskSim(const MediadeskSim&) = delete;
  MediadeskSim& operator=(const MediadeskSim&) = delete;

  // Binds discovery (UDP) and HTTP (TCP) on the address; port 0 picks free
  // ports. false when a socket cannot be bound.
  bool Start(const std::string& bind_address = "127.0.0.1", uint16_t discovery_port = 0, uint16_t http_port = 0);
  void Stop();

  uint16_t discovery_port() const { return m_discovery_port; }
  uint16_t http_port() const { return m_http_port; }

  // ---- what the server answers
  void SetVersion(const std::optional<std::string>& version);  // nullopt: no "KMD"
  // Replaces the whole discovery reply (for corrupted replies).
  void SetDiscoveryReply(const std::optional<std::string>& raw);
  void SetDiscoverySilent(bool silent);
  void SetToken(const std::string& token);
  void AddPrinter(const SimPrinter& printer, const SimCatalog& catalog);
  void SetPrinterList(const std::optional<std::string>& raw);  // replaces /api/v1/printers
  void EditCatalog(const std::string& serial, const std::function<void(SimCatalog&)>& edit);
  // Attribute replies in order; the last one repeats.
  void SetAttributes(const std::vector<std::string>& replies);
  void SetMdxDownload(const std::string& name, uint64_t id, const SimFile& file);
  void SetEncoding(Encoding encoding);
  // Applies to requests whose path starts with the prefix (or, for a
  // prefix ending in "$", equals the rest); the first matching fault wins.
  void SetFault(const std::string& path_prefix, const Fault& fault);
  void ClearFaults();

  // ---- what the server received
  std::vector<SimRequest> Requests() const;
  std::vector<DiscoveryRequest> DiscoveryRequests() const;
  size_t RequestCount() const;
  void ClearRequests();

  // ---- notifications: one datagram to the address and port, sent from the
  // given local address.
  static bool SendDatagram(const std::string& payload, uint16_t port, const std::string& to = "127.0.0.1",
                           const std::string& from = "127.0.0.1");
  static std::string MediaUpdate(const std::string& serial, const std::string& media_no);
  static std::string BankChange(const std::string& serial, const std::string& bank);

 private:
  void DiscoveryLoop();
  void AcceptLoop();
  void Serve(int fd);
  void Answer(int fd, const SimRequest& request);
  std::string Route(const SimRequest& request, int& status, std::string& extra_headers);
  void Reply(int fd, int status, const std::string& body, const std::string& extra_headers);

  mutable std::mutex m_mutex;
  std::atomic<bool> m_running{false};
  int m_udp = -1;
  int m_tcp = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_discovery_port = 0;
  uint16_t m_http_port = 0;
  std::thread m_discovery_thread;
  std::thread m_accept_thread;
  std::vector<std::thread> m_connections;
  std::vector<int> m_client_fds;

  std::optional<std::string> m_version = std::string("2.46.0");
  std::optional<std::string> m_discovery_reply;
  bool m_discovery_silent = false;
  std::string m_token = "Mortevu";
  std::vector<SimPrinter> m_printers;
  std::optional<std::string> m_printer_list;
  std::map<std::string, SimCatalog> m_catalogs;  // by serial, or "parse:<id>"
  std::vector<std::string> m_attributes = {"48"};
  size_t m_attribute_index = 0;
  std::map<std::pair<std::string, uint64_t>, SimFile> m_downloads;
  Encoding m_encoding = Encoding::kSized;
  std::vector<std::pair<std::string, Fault>> m_faults;
  uint64_t m_next_parse_id = 7;
  uint64_t m_next_media_id = 42;

  std::vector<SimRequest> m_requests;
  std::vector<DiscoveryRequest> m_discovery_requests;
};

}  // namespace msc_sim
