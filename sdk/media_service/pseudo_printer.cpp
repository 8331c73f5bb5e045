#include "sdk/media_service/pseudo_printer.h"

#include <new>
#include <system_error>

#include "sdk/media_service/atomic_file.h"
#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/notification_dispatcher.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/udp_receiver.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"

namespace msc {

using namespace web_server_api;

namespace {

constexpr int kRequestTimeoutMs = 5000;

std::unique_ptr<XmlData> make_document(const std::string& body, const char* format) {
  std::istringstream in(body);
  return std::make_unique<XmlData>(in, body.size(), format);
}

bool is_folder_or_absent(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return status.type() == std::filesystem::file_type::not_found || std::filesystem::is_directory(status);
}

}  // namespace

PseudoPrinter::PseudoPrinter(const PrinterInfo& info)
    : PseudoPrinterIF(info), m_media(std::make_shared<MediaData>()), m_mdx(std::make_shared<MediaData>()) {
  MSC_LOG("PseudoPrinter", "new printer serial:%s, ip:%s, server:%s", Serial().c_str(), IP().c_str(),
          ServerIP().c_str());
}

PseudoPrinter::~PseudoPrinter() {
  try {
    Close();
  } catch (...) {
  }
  m_comm_lock.reset();
}

bool PseudoPrinter::IsOpened() const { return m_opened.load(); }

int PseudoPrinter::Open() {
  std::lock_guard<std::mutex> lock(m_state_lock);
  if (!m_opened) {
    m_opened = true;
    try {
      m_listening = UDPReceiver::Get().Begin() == 0;
    } catch (...) {
      m_listening = false;
    }
  }
  return 0;
}

int PseudoPrinter::Close() {
  bool stop_listening = false;
  {
    std::lock_guard<std::mutex> lock(m_state_lock);
    if (m_opened) {
      m_opened = false;
      stop_listening = m_listening;
      m_listening = false;
      std::lock_guard<std::mutex> receivers(m_receiver_lock);
      m_receivers.clear();
    }
  }
  // Ending the listener waits for its callback thread, whose dispatch takes
  // the manager's table lock: never while this printer's locks are held.
  if (stop_listening) {
    try {
      UDPReceiver::Get().End();
    } catch (...) {
    }
  }
  // A callback already running for this printer finishes before Close
  // returns; the caller may free its context afterwards.
  NotificationDispatcher::Get().WaitIdle(this);
  return 0;
}

std::string PseudoPrinter::GetMediaURL() const {
  if (!Serial().empty()) return API_PRINTERMEDIA(Serial());
  return API_SERVER_PARSE + "/" + ToURLString(ParseID());
}

int PseudoPrinter::Request(const std::string& path, const std::map<std::string, std::string>& query,
                           std::string& body, std::string* headers) const {
  std::ostringstream header_out;
  std::ostringstream body_out;
  HttpReceiver http;
  const int status = http.Get(ServerIP(), ServerPort(), path, query, header_out, &body_out, false, kRequestTimeoutMs);
  body = body_out.str();
  if (headers != nullptr) *headers = header_out.str();
  return status;
}

int PseudoPrinter::ReadMediaList(const Guard&) {
  if (m_media_stale.exchange(false)) m_media->SetDirty();
  const XmlData* list = m_media->GetList();
  if (list != nullptr && (!list->empty() || m_media->HasDetails()) && list->isClean()) return 0;
  try {
    std::string body;
    const int status = Request(GetMediaURL(), {{API_FORMAT, API_XML}, {API_TYPE, API_GET_MEDIA}}, body);
    if (status == 200) {
      m_media->SetList(make_document(body, ".xml"));
      return 0;
    }
    MSC_LOG("ReadMediaList", "error: HTTP status: %d", status);
    return -12;
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (...) {
    return -9999;
  }
}

int PseudoPrinter::ReadMediaSettings(const Guard& media_lock, int bank, int type) {
  const int listed = ReadMediaList(media_lock);
  if (listed != 0) return listed;
  const XmlData* held = m_media->GetDetail(bank, type);
  if (held != nullptr && held->isClean()) return 0;
  const std::string* kind = type == 1 ? &API_GET_MEDIA : type == 2 ? &API_GET_MECHA : nullptr;
  if (kind == nullptr) return -2;
  std::string body;
  const int status = Request(GetMediaURL(),
                             {{API_BANK_NUM, std::to_string(bank)}, {API_FORMAT, API_XML}, {API_TYPE, *kind}}, body);
  if (status != 200) return -11;
  m_media->SetDetail(make_document(body, ".xml"), bank, type);
  return 0;
}

TextResult PseudoPrinter::GetMPSList(int list_id, const std::string& lang) {
  const std::string* tag = MediaData::GetMediaTag(list_id);
  if (tag == nullptr) return {-10, {}};
  Guard lock(m_media_lock);
  const int code = ReadMediaList(lock);
  if (code != 0) return {code, {}};
  const std::string* value = m_media->GetList()->GetData(*tag, lang, 0);
  if (value == nullptr) return {-11, {}};
  return {0, *value};
}

TextResult PseudoPrinter::GetMPSListXML() {
  Guard lock(m_media_lock);
  const int code = ReadMediaList(lock);
  if (code != 0) return {code, {}};
  const XmlData* list = m_media->GetList();
  return {0, list != nullptr ? *list->GetRawData() : std::string()};
}

TextResult PseudoPrinter::GetMPSData(int bank, int pmi, int data_id, const std::string& lang) {
  const std::string* tag = MediaData::GetMediaTag(data_id);
  if (tag == nullptr) return {-10, {}};
  const int type = MediaData::InfoID2MdxDataID(data_id);
  if (type < 0) return {-10, {}};
  Guard lock(m_media_lock);
  const int code = ReadMediaSettings(lock, bank, type);
  if (code != 0) return {code, {}};
  const XmlData* doc = m_media->GetDetail(bank, type);
  if (doc == nullptr) return {-11, {}};
  if (data_id == 301 || data_id == 302) {
    for (const char* region : {"WW", "JP", "US"}) {
      const std::string* value = doc->GetData(*tag, "region", region, pmi);
      if (value != nullptr && !value->empty()) return {0, *value};
    }
    return {-11, {}};
  }
  const std::string* value = doc->GetData(*tag, lang, pmi);
  if (value == nullptr) return {-11, {}};
  return {0, *value};
}

TextResult PseudoPrinter::GetMPSDataXML(int bank, int xml_data_id) {
  Guard lock(m_media_lock);
  const int code = ReadMediaSettings(lock, bank, xml_data_id);
  if (code != 0) return {code, {}};
  const XmlData* doc = m_media->GetDetail(bank, xml_data_id);
  if (doc == nullptr) return {-11, {}};
  return {0, *doc->GetRawData()};
}

int PseudoPrinter::WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::filesystem::path& folder) {
  if (folder.empty()) return -2;
  if (!is_folder_or_absent(folder)) return -3;
  std::map<std::string, std::string> query = {{API_TYPE, API_GET_PROFILE}};
  if (bank < 0) return -2;
  if (bank > 0) {
    query[API_BANK_NUM] = std::to_string(bank);
  } else if (!Serial().empty()) {
    return -2;
  }
  if (pmi < 0) return -2;
  query[API_PMI] = std::to_string(pmi);
  query[API_PROFILE_TYPE] = std::to_string(profile_type);

  std::string headers;
  std::string body;
  if (Request(GetMediaURL(), query, body, &headers) != 200) return -11;
  std::string header_name;
  const bool named = HttpReceiver::GetFileNameFromHeader(headers, header_name) == 0;
  const std::string name = FileNameForDownload(header_name, named, ".icc");
  if (!CreateFolder(folder)) return -3;
  if (!WriteFileAtomically(folder / name, body)) return -3;
  return 0;
}

int PseudoPrinter::WriteIccProfileToFile(int bank, int pmi, int profile_type, const std::string& folder) {
  return WriteIccProfileToFile(bank, pmi, profile_type, CharOrUtf8ToPath(folder));
}

int PseudoPrinter::WriteAllIccProfilesToFile(const std::filesystem::path& folder) {
  if (folder.empty()) return -2;
  if (!is_folder_or_absent(folder)) return -3;
  Guard lock(m_media_lock);
  const int code = ReadMediaList(lock);
  if (code != 0) return code;
  int result = 0;
  for (const int bank : m_media->GetBankNo()) {
    const std::filesystem::path sub = folder / std::to_string(bank);
    if (!CreateFolder(sub)) return -3;
    for (const int pmi : m_media->GetPMI(bank)) {
      int cmyk = WriteIccProfileToFile(bank, pmi, 0, sub);
      int rgb = WriteIccProfileToFile(bank, pmi, 1, sub);
      // A mode without a profile of a kind is no failure.
      if (cmyk == -11) cmyk = 0;
      if (rgb == -11) rgb = 0;
      if (rgb != 0) {
        result = rgb;
      } else if (cmyk != 0) {
        result = cmyk;
      }
    }
  }
  return result;
}

int PseudoPrinter::WriteAllIccProfilesToFile(const std::string& folder) {
  return WriteAllIccProfilesToFile(CharOrUtf8ToPath(folder));
}

int PseudoPrinter::ReadMDXInfo(const Guard&, int bank, int id) {
  if (m_mdx_stale.exchange(false)) m_mdx->SetDirty();
  const XmlData* held = m_mdx->GetDetail(bank, id);
  if (held != nullptr && held->isClean()) return 0;
  const std::string* segment = nullptr;
  const char* format = nullptr;
  switch (id) {
    case 1001:
      segment = &API_GET_MDX_Ctrl;
      format = ".xml";
      break;
    case 1002:
      segment = &API_GET_CPB;
      format = ".json";
      break;
    case 1003:
      segment = &API_GET_CPBIni;
      format = ".cpb";
      break;
    default:
      return -2;
  }
  std::string body;
  if (Request(API_PRINTERMEDIA_BANK(Serial(), bank, *segment), {}, body) != 200) return -11;
  m_mdx->SetDetail(make_document(body, format), bank, id);
  return 0;
}

int PseudoPrinter::GetMDXData(int bank, int id, std::string& out) {
  Guard lock(m_mdx_lock);
  const int code = ReadMDXInfo(lock, bank, id);
  if (code != 0) return code;
  const XmlData* doc = m_mdx->GetDetail(bank, id);
  if (doc == nullptr) return -11;
  out = *doc->GetRawData();
  return 0;
}

void PseudoPrinter::MakeStoresStale() {
  m_media_stale.store(true);
  m_mdx_stale.store(true);
}

}  // namespace msc
