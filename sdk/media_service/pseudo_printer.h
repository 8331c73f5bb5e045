#pragma once

// A printer that the management application manages, reached through its
// HTTP server. It keeps the answers in two stores (media list and settings;
// MDX information), tells registered callers about the application's change
// notifications, and takes part in the inter-process communication control.
//
// Locks: the state lock guards the opened flag; the media lock the media
// store; the receiver lock the receiver table; the communication guard the
// communication lock; the MDX lock the MDX store. Text results are copied
// out while the store's lock is held. A notification only marks the stores
// stale (atomically, without waiting for a store lock that a slow fetch may
// hold) and queues the callbacks on the library's notification worker.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "sdk/media_service/media_data.h"
#include "sdk/media_service/printer_if.h"
#include "sdk/media_service/printer_lock.h"

namespace msc {

class PseudoPrinter : public PseudoPrinterIF, public std::enable_shared_from_this<PseudoPrinter> {
 public:
  explicit PseudoPrinter(const PrinterInfo& info);
  ~PseudoPrinter() override;

  bool IsOpened() const override;
  int Open() override;
  int Close() override;
  TextResult GetMPSList(int list_id, const std::string& lang) override;
  TextResult GetMPSListXML() override;
  TextResult GetMPSData(int bank, int pmi, int data_id, const std::string& lang) override;
  TextResult GetMPSDataXML(int bank, int xml_data_id) override;
  int WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::filesystem::path& folder) override;
  int WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::string& folder) override;
  int WriteAllIccProfilesToFile(const std::filesystem::path& folder) override;
  int WriteAllIccProfilesToFile(const std::string& folder) override;
  int ExportMDXFile(int, const std::string&, const std::string&) override { return -6; }
  int AddReceiver(ReceiverFunc func, const void* context) override;
  int RemoveReceiver(ReceiverFunc func) override;
  void Notify(int handle, const UdpEndpoint& from, const boost::property_tree::ptree& tree) override;
  int AllowPrinterCommunication() override;
  int ForbidPrinterCommunication() override;
  int CheckPrinterCommunication() override;
  AttributeResult GetPrinterAttributes() const override;
  int GetPrinterStatus(int type, std::string& out) override;
  int SetMDXToPrinter(int bank, const std::string& path) override;
  int GetMDXData(int bank, int id, std::string& out) override;
  int GetMDXFile(int, const std::string&) override { return -6; }
  int SetMDXFile(const std::string&) override { return -6; }

  std::string GetMediaURL() const;
  void DoCallback(int handle, const std::shared_ptr<const std::string>& text, int kind) const;

 private:
  using Guard = std::unique_lock<std::mutex>;

  int ReadMediaList(const Guard& media_lock);
  int ReadMediaSettings(const Guard& media_lock, int bank, int type);
  int ReadMDXInfo(const Guard& mdx_lock, int bank, int id);
  // A GET to the printer's server with a 5000 ms limit.
  int Request(const std::string& path, const std::map<std::string, std::string>& query, std::string& body,
              std::string* headers = nullptr) const;
  void MakeStoresStale();
  // First step of Allow, Forbid and Check: 0, or the code to return.
  int CheckCommunicationControl() const;

  // The state lock orders opening and closing; the flag itself is atomic so
  // that the handle lookup of a notification never waits for an Open that
  // is starting the listener.
  mutable std::mutex m_state_lock;
  std::atomic<bool> m_opened{false};
  bool m_listening = false;

  std::mutex m_media_lock;
  std::shared_ptr<MediaData> m_media;
  std::atomic<bool> m_media_stale{false};

  mutable std::mutex m_receiver_lock;
  std::map<ReceiverFunc, const void*> m_receivers;

  std::mutex m_comm_guard;
  std::shared_ptr<PrinterLock> m_comm_lock;

  std::mutex m_mdx_lock;
  std::shared_ptr<MediaData> m_mdx;
  std::atomic<bool> m_mdx_stale{false};
};

}  // namespace msc
