#pragma once

// The printer kind for a bare printer model (open type 3): no server, open
// only for a known model, and the one thing it does is raise and lower the
// model's system-wide communication flag. Every media, ICC, receiver,
// status and MDX operation answers -6.

#include <memory>
#include <mutex>

#include "sdk/media_service/printer_if.h"
#include "sdk/media_service/printer_lock.h"

namespace msc {

class PseudoPrinterModel : public PseudoPrinterIF {
 public:
  explicit PseudoPrinterModel(const PrinterInfo& info);
  ~PseudoPrinterModel() override = default;

  bool IsOpened() const override { return true; }
  int Open() override;
  int Close() override { return 0; }
  TextResult GetMPSList(int, const std::string&) override { return {-6, {}}; }
  TextResult GetMPSListXML() override { return {-6, {}}; }
  TextResult GetMPSData(int, int, int, const std::string&) override { return {-6, {}}; }
  TextResult GetMPSDataXML(int, int) override { return {-6, {}}; }
  int WriteIccProfileToFile(int, int, int, const std::filesystem::path&) override { return -6; }
  int WriteIccProfileToFile(int, int, int, const std::string&) override { return -6; }
  int WriteAllIccProfilesToFile(const std::filesystem::path&) override { return -6; }
  int WriteAllIccProfilesToFile(const std::string&) override { return -6; }
  int ExportMDXFile(int, const std::string&, const std::string&) override { return -6; }
  int AddReceiver(ReceiverFunc, const void*) override { return -6; }
  int RemoveReceiver(ReceiverFunc) override { return -6; }
  void Notify(int, const UdpEndpoint&, const boost::property_tree::ptree&) override {}
  int AllowPrinterCommunication() override;
  int ForbidPrinterCommunication() override;
  int CheckPrinterCommunication() override { return -6; }
  AttributeResult GetPrinterAttributes() const override { return {-6, 0}; }
  int GetPrinterStatus(int, std::string&) override { return -6; }
  int SetMDXToPrinter(int, const std::string&) override { return -6; }
  int GetMDXData(int, int, std::string&) override { return -6; }
  int GetMDXFile(int, const std::string&) override { return -6; }
  int SetMDXFile(const std::string&) override { return -6; }

 private:
  std::mutex m_mutex;
  std::shared_ptr<PrinterModelLock> m_model_lock;
};

}  // namespace msc
