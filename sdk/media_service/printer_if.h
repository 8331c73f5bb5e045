#pragma once

// The printer interface that every handle of the C interface reaches, the
// identity record every printer is built from and the server record that
// discovery fills.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include <boost/property_tree/ptree.hpp>

namespace msc {

// The management server that answered discovery.
struct ServerInfo {
  std::string ip;
  int32_t port = 0;
  std::string version;
};

// A printer's identity. The last three members are filled as one ServerInfo.
struct PrinterInfo {
  std::string name;
  std::string ip;
  std::string serial;
  std::string model_name;
  std::string firm_version;
  std::string parse_id;
  std::string server_ip;
  int32_t server_port = 0;
  std::string server_version;

  void SetServer(const ServerInfo& server) {
    server_ip = server.ip;
    server_port = server.port;
    server_version = server.version;
  }
};

// A text result: the code and, when the code is 0, a copy of the text made
// while the printer's lock was held, so that no later fetch can change it
// under the caller.
struct TextResult {
  int code = 0;
  std::string text;
};

// The attribute bits of a printer and the code of their request.
struct AttributeResult {
  int code = 0;
  uint32_t bits = 0;
};

// The sender of a notification datagram.
struct UdpEndpoint {
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;
  std::string AddressText() const;
};

using ReceiverFunc = void (*)(int, int, const char*, const void*);

class PseudoPrinterIF {
 public:
  explicit PseudoPrinterIF(const PrinterInfo& info) : m_info(info) {}
  virtual ~PseudoPrinterIF() = default;
  PseudoPrinterIF(const PseudoPrinterIF&) = delete;
  PseudoPrinterIF& operator=(const PseudoPrinterIF&) = delete;

  const std::string& Name() const { return m_info.name; }
  const std::string& IP() const { return m_info.ip; }
  const std::string& Serial() const { return m_info.serial; }
  const std::string& ModelName() const { return m_info.model_name; }
  const std::string& FirmVersion() const { return m_info.firm_version; }
  const std::string& ParseID() const { return m_info.parse_id; }
  const std::string& ServerIP() const { return m_info.server_ip; }
  int32_t ServerPort() const { return m_info.server_port; }

  virtual bool IsOpened() const = 0;
  virtual int Open() = 0;
  virtual int Close() = 0;
  virtual TextResult GetMPSList(int list_id, const std::string& lang) = 0;
  virtual TextResult GetMPSListXML() = 0;
  virtual TextResult GetMPSData(int bank, int pmi, int data_id, const std::string& lang) = 0;
  virtual TextResult GetMPSDataXML(int bank, int xml_data_id) = 0;
  virtual int WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::filesystem::path& folder) = 0;
  virtual int WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::string& folder) = 0;
  virtual int WriteAllIccProfilesToFile(const std::filesystem::path& folder) = 0;
  virtual int WriteAllIccProfilesToFile(const std::string& folder) = 0;
  virtual int ExportMDXFile(int, const std::string&, const std::string&) = 0;
  virtual int AddReceiver(ReceiverFunc func, const void* context) = 0;
  virtual int RemoveReceiver(ReceiverFunc func) = 0;
  virtual void Notify(int handle, const UdpEndpoint& from, const boost::property_tree::ptree& tree) = 0;
  virtual int AllowPrinterCommunication() = 0;
  virtual int ForbidPrinterCommunication() = 0;
  virtual int CheckPrinterCommunication() = 0;
  virtual AttributeResult GetPrinterAttributes() const = 0;
  virtual int GetPrinterStatus(int type, std::string& out) = 0;
  virtual int SetMDXToPrinter(int bank, const std::string& path) = 0;
  virtual int GetMDXData(int bank, int id, std::string& out) = 0;
  virtual int GetMDXFile(int id, const std::string& path) = 0;
  virtual int SetMDXFile(const std::string& path) = 0;

 protected:
  const PrinterInfo& Info() const { return m_info; }
  // Only a derived constructor, before the printer is shared.
  PrinterInfo& MutableInfo() { return m_info; }

 private:
  PrinterInfo m_info;
};

}  // namespace msc
