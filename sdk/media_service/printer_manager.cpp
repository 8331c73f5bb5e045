#include "sdk/media_service/printer_manager.h"

#include <mutex>
#include <new>
#include <sstream>

#include <boost/property_tree/xml_parser.hpp>

#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/json_reply.h"
#include "sdk/media_service/library_state.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/media_server.h"
#include "sdk/media_service/printer_model.h"
#include "sdk/media_service/pseudo_printer.h"
#include "sdk/media_service/server_discovery.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/udp_receiver.h"
#include "sdk/media_service/udp_sender.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"
#include "sdk/media_service/xml_data.h"

namespace msc {

using namespace web_server_api;

namespace {

using PrinterPtr = PseudoPrinterManager::PrinterPtr;
using Compare = bool (*)(const PrinterPtr&, const std::string&);

bool cmpIP(const PrinterPtr& p, const std::string& key) { return p && p->IP() == key; }
bool cmpName(const PrinterPtr& p, const std::string& key) { return p && p->Name() == key; }
bool cmpSerial(const PrinterPtr& p, const std::string& key) { return p && p->Serial() == key; }
bool cmpModelName(const PrinterPtr& p, const std::string& key) {
  return p && p->Serial().empty() && p->Name().empty() && p->ModelName() == key;
}

std::once_flag g_initialized;

// Whether the server's version is at least the one a call needs; a version
// that cannot be read is not.
bool version_at_least(const std::string& version, const std::string& needed) {
  try {
    return CompareVersion(version, needed) >= 0;
  } catch (...) {
    return false;
  }
}

}  // namespace

PseudoPrinterManager::~PseudoPrinterManager() { Clear(); }

PseudoPrinterManager& PseudoPrinterManager::Instance() { return LibraryState::Instance().manager; }

void PseudoPrinterManager::Initialize() {
  std::call_once(g_initialized, [] {
    logger::Logger::Initialize();
    MSC_LOG("OnceInit", "Deck-API for mac ver 2.46.0.5959");
    UDPReceiver::Get().SetRecvCallback(&PseudoPrinterManager::NotifyPrinter);
    PseudoMediaServer::SetWorkingPath("");
  });
}

int PseudoPrinterManager::Open(const char* printer, int type) {
  Initialize();
  MSC_LOG("Open", "printer %s, open type %d", printer != nullptr ? printer : "(null)", type);
  return Instance().OpenPrinter(printer, type);
}

int PseudoPrinterManager::OpenFile(const char* path) {
  Initialize();
  MSC_LOG("OpenFile", "%s", path != nullptr ? path : "(null)");
  return Instance().OpenMdxFile(path);
}

PrinterPtr PseudoPrinterManager::Get(int handle) { return Instance().GetOpendPrinter(handle); }

int PseudoPrinterManager::OpenPrinter(const char* key_text, int type) {
  if (key_text == nullptr) return -2;
  std::string key = CharToUtf8(key_text);
  Compare compare = nullptr;
  switch (type) {
    case 0:
      compare = cmpIP;
      break;
    case 1:
      compare = cmpName;
      break;
    case 2:
    case 4:
      compare = cmpSerial;
      break;
    case 3:
      compare = cmpModelName;
      key = ExtractPrinterModelName(key);
      break;
    default:
      return -2;
  }
  // Opens follow each other; lookups and notifications do not wait for
  // them, since the table lock is taken only for the table walks below.
  std::lock_guard<std::mutex> opening(m_open_mutex);
  PrinterPtr existing;
  size_t existing_index = 0;
  {
    std::lock_guard<std::mutex> table(m_table_lock);
    for (size_t i = 0; i < m_table.size(); ++i) {
      if (compare(m_table[i], key)) {
        existing = m_table[i];
        existing_index = i;
        break;
      }
    }
  }
  if (existing) {
    if (existing->Open() == 0) return static_cast<int>(existing_index) + 1;
    std::lock_guard<std::mutex> table(m_table_lock);
    if (m_table[existing_index] == existing) m_table[existing_index].reset();
  }
  // The entry's last reference may be this one: released outside the table
  // lock, since a printer's destructor closes it.
  existing.reset();

  std::pair<int, PrinterPtr> created =
      type == 3 ? CreatePseudoPrinterModel(key) : CreatePseudoPrinter(key, type);
  if (created.first != 0) return created.first;
  std::lock_guard<std::mutex> table(m_table_lock);
  for (size_t i = 0; i < m_table.size(); ++i) {
    if (!m_table[i]) {
      m_table[i] = std::move(created.second);
      return static_cast<int>(i) + 1;
    }
  }
  m_table.push_back(std::move(created.second));
  return static_cast<int>(m_table.size());
}

std::pair<int, PrinterPtr> PseudoPrinterManager::CreatePseudoPrinter(const std::string& key, int type) {
  std::pair<int, PrinterInfo> discovered = DiscoverServer(key, type);
  if (discovered.first != 0) return {discovered.first, nullptr};
  if (type == 3 || type > 4) return {-2, nullptr};
  try {
    auto printer = std::make_shared<PseudoPrinter>(discovered.second);
    return {printer->Open(), printer};
  } catch (const std::bad_alloc&) {
    return {-1, nullptr};
  } catch (...) {
    return {-9999, nullptr};
  }
}

std::pair<int, PrinterPtr> PseudoPrinterManager::CreatePseudoPrinterModel(const std::string& model) {
  try {
    PrinterInfo info;
    info.model_name = model;
    auto printer = std::make_shared<PseudoPrinterModel>(info);
    return {printer->Open(), printer};
  } catch (const std::bad_alloc&) {
    return {-1, nullptr};
  } catch (...) {
    return {-9999, nullptr};
  }
}

std::pair<int, PrinterInfo> PseudoPrinterManager::DiscoverServer(const std::string& key, int type) const {
  const std::string request = getDiscoverRequest(key, type);
  ServerInfo server;
  const bool local_only = type == 1 || type == 3 || type == 4;
  if (!findServer(request, server, local_only)) return {-7, PrinterInfo{}};
  return CreatePrinterInfo(key, server, type, 5000);
}

std::pair<int, PrinterInfo> PseudoPrinterManager::DiscoverServer() {
  ServerInfo server;
  if (!findServer(getDiscoverRequest(), server, false)) return {-7, PrinterInfo{}};
  PrinterInfo info;
  info.SetServer(server);
  return {0, info};
}

int PseudoPrinterManager::OpenMdxFile(const char* path_text) {
  const std::filesystem::path path = CharOrUtf8ToPath(path_text);
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec) || ec) return -4;
  std::pair<int, PrinterInfo> discovered = DiscoverServer();
  if (discovered.first != 0) return discovered.first;
  PrinterInfo& info = discovered.second;

  bool compatibility = false;
  try {
    compatibility = CompareVersion(info.server_version, udp_header::APIv2_COMPATIBLE_VERSION) <= 0;
  } catch (...) {
  }
  uint64_t id = 0;
  const int uploaded = PostMdxForId(info.server_ip, info.server_port, API_SERVER_PARSE, path, compatibility,
                                    KEY_MDXPARSE_ID, "OpenMdxFile", id);
  if (uploaded != 0) return uploaded;
  info.parse_id = std::to_string(id);
  info.serial.clear();

  PrinterPtr printer;
  try {
    auto created = std::make_shared<PseudoPrinter>(info);
    const int opened = created->Open();
    if (opened != 0) return opened;
    printer = std::move(created);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (...) {
    return -9999;
  }
  std::lock_guard<std::mutex> table(m_table_lock);
  m_table.push_back(std::move(printer));
  return static_cast<int>(m_table.size());
}

PrinterPtr PseudoPrinterManager::GetOpendPrinter(int handle) const {
  PrinterPtr printer;
  {
    std::lock_guard<std::mutex> table(m_table_lock);
    if (handle < 1 || static_cast<size_t>(handle) > m_table.size()) return nullptr;
    printer = m_table[static_cast<size_t>(handle) - 1];
  }
  // IsOpened takes the printer's state lock: asked outside the table lock.
  if (!printer || !printer->IsOpened()) return nullptr;
  return printer;
}

int PseudoPrinterManager::Find(const std::string& serial) const {
  std::lock_guard<std::mutex> table(m_table_lock);
  for (size_t i = 0; i < m_table.size(); ++i) {
    if (cmpSerial(m_table[i], serial)) return static_cast<int>(i) + 1;
  }
  return -10;
}

void PseudoPrinterManager::NotifyPrinter(const UdpEndpoint& from, const std::vector<char>& datagram) {
  if (datagram.empty()) return;
  const auto end = std::find(datagram.begin(), datagram.end(), '\0');
  const std::string text(datagram.begin(), end);
  boost::property_tree::ptree tree;
  try {
    if (XmlNestingDepth(text) > XmlData::kMaxNesting) return;
    std::istringstream in(text);
    boost::property_tree::read_xml(in, tree,
                                   boost::property_tree::xml_parser::no_comments |
                                       boost::property_tree::xml_parser::trim_whitespace);
  } catch (...) {
    return;
  }
  const auto serial = tree.get_optional<std::string>("data.serial");
  if (!serial) return;
  PseudoPrinterManager& manager = Instance();
  const int handle = manager.Find(*serial);
  if (handle < 1) return;
  const PrinterPtr printer = manager.GetOpendPrinter(handle);
  if (!printer) return;
  // Only the printer's own management server may tell it about changes:
  // anyone on the network can send a datagram to the notification port.
  if (from.AddressText() != printer->ServerIP()) return;
  printer->Notify(handle, from, tree);
}

int PseudoPrinterManager::GetPrinters(int type, std::string& out) {
  Initialize();
  ServerInfo server;
  if (!SendAndRecv(0x7F000001, DiscoveryPort(), 400, getDiscoverRequest(), server)) return -7;
  if (!version_at_least(server.version, udp_header::APIv2_COMPATIBLE_VERSION)) return -14;
  std::ostringstream headers;
  std::ostringstream body;
  HttpReceiver http;
  const int status =
      http.Get(server.ip, server.port, APIv2_PRINTERS, {{API_TYPE, std::to_string(type)}}, headers, &body, false, 5000);
  if (status != 200) {
    MSC_LOG("GetPrinters", "error: HTTP status: %d", status);
    return -12;
  }
  out = body.str();
  return 0;
}

int PseudoPrinterManager::UpdatePrinterList(const std::string& ip, const std::string& option) {
  Initialize();
  ServerInfo server;
  if (GetServerInfo(ip, server, 400) != 0) return -7;
  if (!version_at_least(server.version, udp_header::APIv2_COMPATIBLE_VERSION)) return -14;
  std::map<std::string, std::string> query;
  if (!option.empty()) query["option"] = option;
  std::ostringstream headers;
  HttpReceiver http;
  const int status = http.Get(server.ip, server.port, APIv2_PRINTERS_UPDATE, query, headers, nullptr, false, 5000);
  if (status != 200) {
    MSC_LOG("UpdatePrinterList", "error: HTTP status: %d", status);
    return -12;
  }
  return 0;
}

int PseudoPrinterManager::SearchServers(const std::string& info, int type, int timeout, _ServerInfo_t*& out) {
  Initialize();
  return Instance().DiscoverServers(info, type, timeout, out);
}

int PseudoPrinterManager::DeleteSearchedInfo(_ServerInfo_t* first) { return Instance().DeleteDiscoveredInfo(first); }

int PseudoPrinterManager::DeleteDiscoveredInfo(_ServerInfo_t* first) {
  m_discovered.Delete(first);
  return 0;
}

void PseudoPrinterManager::Clear() {
  std::vector<PrinterPtr> table;
  {
    std::lock_guard<std::mutex> lock(m_table_lock);
    table.swap(m_table);
  }
  table.clear();
  m_discovered.Clear();
}

}  // namespace msc
