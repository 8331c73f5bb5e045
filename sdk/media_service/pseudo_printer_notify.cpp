// The notification, status, communication-control and MDX-upload half of
// PseudoPrinter.

#include <chrono>
#include <sstream>
#include <thread>

#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/notification_dispatcher.h"
#include "sdk/media_service/pseudo_printer.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"

namespace msc {

using namespace web_server_api;

namespace {

constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr uint32_t kCommunicationControl = 32;
constexpr uint32_t kPrinterBusy = 16;

}  // namespace

int PseudoPrinter::AddReceiver(ReceiverFunc func, const void* context) {
  if (func == nullptr) return -2;
  std::lock_guard<std::mutex> lock(m_receiver_lock);
  if (!m_receivers.emplace(func, context).second) return -9;
  return 0;
}

int PseudoPrinter::RemoveReceiver(ReceiverFunc func) {
  if (func == nullptr) return -2;
  {
    std::lock_guard<std::mutex> lock(m_receiver_lock);
    m_receivers.erase(func);
  }
  // A call of the removed function that is already running ends before the
  // caller gets control back.
  NotificationDispatcher::Get().WaitIdle(this);
  return 0;
}

void PseudoPrinter::Notify(int handle, const UdpEndpoint& from, const boost::property_tree::ptree& tree) {
  {
    std::lock_guard<std::mutex> lock(m_receiver_lock);
    if (m_receivers.empty()) return;
  }
  std::shared_ptr<std::string> text;
  int kind = 0;
  try {
    text = std::make_shared<std::string>();
    if (const auto media = tree.get_child_optional("data.updatedMediaNo")) {
      // The value arrives from the network: escaped, so that it stays one
      // text node of the document the caller parses.
      *text = std::string(kXmlDeclaration) + "<data><updatedMediaNo>" + XmlText(media->data()) +
              "</updatedMediaNo></data>";
    } else if (const auto bank = tree.get_optional<double>("data.currentBankNo")) {
      std::ostringstream number;
      number << *bank;
      *text = std::string(kXmlDeclaration) + "<data><currentBankNo>" + number.str() + "</currentBankNo></data>";
      kind = 1;
    }
  } catch (...) {
    return;
  }
  MSC_LOG("Notify", "notify from %s@%s\n%s", Serial().c_str(), from.AddressText().c_str(), text->c_str());
  MakeStoresStale();
  std::shared_ptr<const PseudoPrinter> self = weak_from_this().lock();
  if (!self) return;
  std::shared_ptr<const std::string> shared_text = text;
  // The task holds the printer: it cannot be destroyed under its callbacks.
  NotificationDispatcher::Get().Post(
      this, [self, handle, shared_text, kind] { self->DoCallback(handle, shared_text, kind); });
}

void PseudoPrinter::DoCallback(int handle, const std::shared_ptr<const std::string>& text, int kind) const {
  if (!text) return;
  std::map<ReceiverFunc, const void*> receivers;
  {
    std::lock_guard<std::mutex> lock(m_receiver_lock);
    receivers = m_receivers;
  }
  for (const auto& [func, context] : receivers) {
    try {
      func(handle, kind, text->c_str(), context);
    } catch (...) {
      // The next callback still runs.
    }
  }
}

AttributeResult PseudoPrinter::GetPrinterAttributes() const {
  std::string body;
  const int status = Request(API_PRINTER(Serial()) + "/" + API_GET_ATTRIBUTES, {}, body);
  if (status != 200) return {status < 0 ? -7 : -11, 0};
  return {0, static_cast<uint32_t>(msc::stoul(body))};
}

int PseudoPrinter::CheckCommunicationControl() const {
  const AttributeResult attributes = GetPrinterAttributes();
  if (attributes.code != 0) return attributes.code == -7 ? -7 : -6;
  if ((attributes.bits & kCommunicationControl) == 0) return -6;
  return 0;
}

int PseudoPrinter::AllowPrinterCommunication() {
  const int control = CheckCommunicationControl();
  if (control != 0) return control;
  if (PrinterModelLockChecker(ExtractPrinterModelName(ModelName())).IsAllowedMonitoring()) return -13;
  std::lock_guard<std::mutex> guard(m_comm_guard);
  if (m_comm_lock) return -9;
  auto lock = std::make_shared<PrinterLock>(Serial());
  const int status = lock->Status();
  if (status == 0) m_comm_lock = std::move(lock);
  return status;
}

int PseudoPrinter::ForbidPrinterCommunication() {
  const int control = CheckCommunicationControl();
  if (control != 0) return control;
  if (PrinterModelLockChecker(ExtractPrinterModelName(ModelName())).IsAllowedMonitoring()) return -13;
  std::lock_guard<std::mutex> guard(m_comm_guard);
  if (!m_comm_lock) return -5;
  m_comm_lock.reset();
  // The management application clears bit 16 once the printer is free; it
  // gets the configured time to do so.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(CurrentLimits().forbid_poll_ms.load());
  for (;;) {
    const AttributeResult attributes = GetPrinterAttributes();
    if (attributes.code != 0) return -7;
    if ((attributes.bits & kPrinterBusy) == 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      MSC_LOG("ForbidPrinterCommunication", "error: printer still busy. serial: %s", Serial().c_str());
      return -9999;
    }
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(500), deadline - now));
  }
}

int PseudoPrinter::CheckPrinterCommunication() {
  const int control = CheckCommunicationControl();
  if (control != 0) return control;
  std::lock_guard<std::mutex> guard(m_comm_guard);
  if (!m_comm_lock) return -5;
  m_comm_lock->CheckPrinterCommunication(Serial(), ServerIP(), static_cast<unsigned>(ServerPort()));
  return m_comm_lock->Status();
}

int PseudoPrinter::GetPrinterStatus(int type, std::string& out) {
  std::string body;
  const int status = Request(API_PRINTER(Serial()) + "/" + API_GET_STATUS, {{API_TYPE, std::to_string(type)}}, body);
  if (status != 200) return status < 0 ? -7 : -11;
  out = body;
  return 0;
}

int PseudoPrinter::SetMDXToPrinter(int bank, const std::string& path) {
  const std::filesystem::path file = CharOrUtf8ToPath(path);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec) || ec) return -4;
  int older = 1;
  try {
    older = CompareVersion(udp_header::APIv2_COMPATIBLE_VERSION, Info().server_version);
  } catch (...) {
    // A version that cannot be read is no proof of a new enough server.
  }
  if (older == 1) return -14;
  std::ostringstream headers;
  const int status = HttpReceiver::PostFile(ServerIP(), ServerPort(),
                                            APIv2_PRINTERS + "/" + ToURLString(Serial()) + "/media/" +
                                                std::to_string(bank),
                                            60, file, {}, headers, nullptr, false, false);
  if (status == 200) {
    MakeStoresStale();
    return 0;
  }
  MSC_LOG("SetMDXToPrinter", "error: HTTP status: %d", status);
  return status == 400 ? -2 : -12;
}

}  // namespace msc
