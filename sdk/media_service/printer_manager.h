#pragma once

// The one object of the library that knows all printers: it opens printers
// by key and open type (finding the management server, reading the printer's
// identity), opens MDX files and model-only printers, keeps every printer in
// a table whose positions are the handles of the C interface, and delivers
// notification datagrams to the printer they name.
//
// Locks: the table lock guards the table and is only ever held for a table
// walk, never across network work or another object's lock, so handle
// lookups and notification dispatch never wait for a slow server. Opening
// printers is serialised by a second mutex held through discovery and HTTP;
// nothing that a notification or a lookup needs ever waits for it.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "sdk/media_service/discovered_info.h"
#include "sdk/media_service/printer_if.h"

namespace msc {

class PseudoPrinterManager {
 public:
  using PrinterPtr = std::shared_ptr<PseudoPrinterIF>;

  PseudoPrinterManager() = default;
  virtual ~PseudoPrinterManager();
  PseudoPrinterManager(const PseudoPrinterManager&) = delete;
  PseudoPrinterManager& operator=(const PseudoPrinterManager&) = delete;

  static PseudoPrinterManager& Instance();
  static void Initialize();
  static int Open(const char* printer, int type);
  static int OpenFile(const char* path);
  static PrinterPtr Get(int handle);
  static int GetPrinters(int type, std::string& out);
  static int UpdatePrinterList(const std::string& ip, const std::string& option);
  static int SearchServers(const std::string& info, int type, int timeout, _ServerInfo_t*& out);
  static int DeleteSearchedInfo(_ServerInfo_t* first);
  static void NotifyPrinter(const UdpEndpoint& from, const std::vector<char>& datagram);

  // Discovery (server_discovery.cpp).
  static bool SendAndRecv(uint32_t address, unsigned port, unsigned wait_ms, const std::string& request,
                          ServerInfo& out);
  static bool findServer(const std::string& request, ServerInfo& out, bool local_only);
  static int GetServerInfo(const std::string& address, ServerInfo& out, unsigned wait_ms);
  static std::pair<int, PrinterInfo> CreatePrinterInfo(const std::string& key, const ServerInfo& server, int type,
                                                       int timeout_ms);
  int DiscoverServers(const std::string& key, int type, int timeout_ms, _ServerInfo_t*& out);

  int OpenPrinter(const char* key, int type);
  int OpenMdxFile(const char* path);
  PrinterPtr GetOpendPrinter(int handle) const;
  int Find(const std::string& serial) const;
  std::pair<int, PrinterPtr> CreatePseudoPrinter(const std::string& key, int type);
  std::pair<int, PrinterPtr> CreatePseudoPrinterModel(const std::string& model);
  std::pair<int, PrinterInfo> DiscoverServer(const std::string& key, int type) const;
  static std::pair<int, PrinterInfo> DiscoverServer();
  int DeleteDiscoveredInfo(_ServerInfo_t* first);

  // Drops every printer and every search result (unload).
  void Clear();

 private:
  mutable std::mutex m_table_lock;
  std::mutex m_open_mutex;
  std::vector<PrinterPtr> m_table;
  DiscoveredInfoManager m_discovered;
};

}  // namespace msc
