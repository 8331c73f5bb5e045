// The MSC_* C interface: thin shells that check their pointers, write their
// trace lines, find the printer behind the handle and copy text results into
// the caller's buffer by one rule. No exception leaves an export.

#include "sdk/media_service/msc_api.h"

#include <cstring>
#include <new>
#include <string>

#include "sdk/common/sdk_export.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/media_server.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/text_safety.h"

using msc::PseudoMediaServer;
using msc::PseudoPrinterIF;
using msc::PseudoPrinterManager;
using msc::TextResult;

namespace {

const char* shown(const char* text) { return text != nullptr ? text : "(null)"; }

// Runs an export's body: memory exhaustion gives -1, any other exception
// -9999.
template <typename Body>
int guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (...) {
    return -9999;
  }
}

// The caller-buffer rule: the needed size (terminator included) when the
// buffer is missing or short, else the text and zero bytes up to *size.
int deliver(int result, const std::string& text, int* size, char* buf) {
  if (result != 0) {
    *size = 0;
    if (buf != nullptr) buf[0] = '\0';
    return result;
  }
  if (text.size() >= static_cast<size_t>(INT32_MAX)) return -9999;
  const int n = static_cast<int>(text.size());
  if (buf == nullptr) {
    *size = n + 1;
    return -8;
  }
  if (n < *size) {
    std::memcpy(buf, text.data(), text.size());
    std::memset(buf + n, 0, static_cast<size_t>(*size - n));
    return 0;
  }
  *size = n + 1;
  return -8;
}

// No open printer behind the handle: -5, and an emptied text.
int no_printer(int* size, char* buf) {
  if (size != nullptr) *size = 0;
  if (buf != nullptr) buf[0] = '\0';
  return -5;
}

int bad_param(const char* function) {
  MSC_LOG(function, "error: bad param");
  return -2;
}

int finish(const char* function, int result) {
  MSC_LOG(function, "result: %d", result);
  return result;
}

// A printer call: the operation on the open printer behind the handle, or
// -5 when there is none.
template <typename Operation>
int printer_call(const char* function, int handle, Operation operation) {
  return guarded([&] {
    const auto printer = PseudoPrinterManager::Get(handle);
    return finish(function, printer ? operation(*printer) : -5);
  });
}

// A printer call whose text result goes through the caller-buffer rule.
template <typename Operation>
int printer_text_call(const char* function, int handle, int* size, char* buf, Operation operation) {
  if (size == nullptr) return bad_param(function);
  return guarded([&] {
    const auto printer = PseudoPrinterManager::Get(handle);
    if (!printer) return finish(function, no_printer(size, buf));
    const TextResult result = operation(*printer);
    return finish(function, deliver(result.code, result.text, size, buf));
  });
}

}  // namespace

SDK_EXPORT int MSC_Open(const char* printer, int open_type) {
  const int result = guarded([&] { return PseudoPrinterManager::Open(printer, open_type); });
  if (result > 0) {
    MSC_LOG("MSC_Open", "handle %d", result);
  } else {
    MSC_LOG("MSC_Open", "error: %d", result);
  }
  return result;
}

SDK_EXPORT int MSC_OpenFile(const char* path) {
  const int result = guarded([&] { return PseudoPrinterManager::OpenFile(path); });
  if (result > 0) {
    MSC_LOG("MSC_OpenFile", "handle %d", result);
  } else {
    MSC_LOG("MSC_OpenFile", "error: %d", result);
  }
  return result;
}

SDK_EXPORT int MSC_Close(int handle) {
  MSC_LOG("MSC_Close", "handle %d", handle);
  return guarded([&] {
    const auto printer = PseudoPrinterManager::Get(handle);
    if (!printer) {
      MSC_LOG("MSC_Close", "error: handle not found");
      return 0;
    }
    return finish("MSC_Close", printer->Close());
  });
}

SDK_EXPORT int MSC_GetMPSList(int handle, int list_id, int* size, char* buf, const char* lang) {
  MSC_LOG("MSC_GetMPSList", "handle %d, MPSListID %d, buf %p, buf %p, lang %s", handle, list_id,
          static_cast<void*>(size), static_cast<void*>(buf), shown(lang));
  return printer_text_call("MSC_GetMPSList", handle, size, buf,
                           [&](PseudoPrinterIF& p) { return p.GetMPSList(list_id, lang != nullptr ? lang : "en"); });
}

SDK_EXPORT int MSC_GetMPSListXML(int handle, int* size, char* buf) {
  MSC_LOG("MSC_GetMPSListXML", "handle %d, buf %p, buf %p", handle, static_cast<void*>(size), static_cast<void*>(buf));
  return printer_text_call("MSC_GetMPSListXML", handle, size, buf, [](PseudoPrinterIF& p) { return p.GetMPSListXML(); });
}

SDK_EXPORT int MSC_GetMPSData(int handle, int bank, int pmi, int data_id, int* size, char* buf, const char* lang) {
  MSC_LOG("MSC_GetMPSData", "handle %d, bank #%d, pmi %d, MPSDataID %d, buf %p, buf %p, lang %s", handle, bank, pmi,
          data_id, static_cast<void*>(size), static_cast<void*>(buf), shown(lang));
  return printer_text_call("MSC_GetMPSData", handle, size, buf, [&](PseudoPrinterIF& p) {
    return p.GetMPSData(bank, pmi, data_id, lang != nullptr ? lang : "en");
  });
}

SDK_EXPORT int MSC_GetMPSDataXML(int handle, int bank, int xml_data_id, int* size, char* buf) {
  MSC_LOG("MSC_GetMPSDataXML", "handle %d, bank #%d, XmlDataID %d, buf %p, buf %p", handle, bank, xml_data_id,
          static_cast<void*>(size), static_cast<void*>(buf));
  return printer_text_call("MSC_GetMPSDataXML", handle, size, buf,
                           [&](PseudoPrinterIF& p) { return p.GetMPSDataXML(bank, xml_data_id); });
}

SDK_EXPORT int MSC_WriteIccProfileToFile(int handle, int bank, int pmi, int profile_type, const char* path) {
  MSC_LOG("MSC_WriteIccProfileToFile", "handle %d, bank #%d, pmi %d, ICCProfileTypeID %d, path %s", handle, bank, pmi,
          profile_type, shown(path));
  if (path == nullptr) return bad_param("MSC_WriteIccProfileToFile");
  return printer_call("MSC_WriteIccProfileToFile", handle, [&](PseudoPrinterIF& p) {
    return p.WriteIccProfileToFile(bank, pmi, profile_type, std::string(path));
  });
}

SDK_EXPORT int MSC_WriteAllIccProfilesToFile(int handle, const char* path) {
  MSC_LOG("MSC_WriteAllIccProfilesToFile", "handle %d, path %s", handle, shown(path));
  if (path == nullptr) return bad_param("MSC_WriteAllIccProfilesToFile");
  return printer_call("MSC_WriteAllIccProfilesToFile", handle,
                      [&](PseudoPrinterIF& p) { return p.WriteAllIccProfilesToFile(std::string(path)); });
}

SDK_EXPORT int MSC_AddReceiver(int handle, MSC_ReceiverFunc func, const void* context) {
  MSC_LOG("MSC_AddReceiver", "handle %d, func %p, context %p", handle, reinterpret_cast<void*>(func), context);
  return printer_call("MSC_AddReceiver", handle, [&](PseudoPrinterIF& p) { return p.AddReceiver(func, context); });
}

SDK_EXPORT int MSC_RemoveReceiver(int handle, MSC_ReceiverFunc func) {
  MSC_LOG("MSC_RemoveReceiver", "handle %d, func %p", handle, reinterpret_cast<void*>(func));
  return printer_call("MSC_RemoveReceiver", handle, [&](PseudoPrinterIF& p) { return p.RemoveReceiver(func); });
}

SDK_EXPORT int MSC_StartMonitoring(int handle) {
  MSC_LOG("MSC_StartMonitoring", "handle %d", handle);
  return printer_call("MSC_StartMonitoring", handle, [](PseudoPrinterIF& p) { return p.AllowPrinterCommunication(); });
}

SDK_EXPORT int MSC_StopMonitoring(int handle) {
  MSC_LOG("MSC_StopMonitoring", "handle %d", handle);
  return printer_call("MSC_StopMonitoring", handle, [](PseudoPrinterIF& p) { return p.ForbidPrinterCommunication(); });
}

SDK_EXPORT int MSC_Update(int handle) {
  MSC_LOG("MSC_Update", "handle %d", handle);
  return printer_call("MSC_Update", handle, [](PseudoPrinterIF& p) { return p.CheckPrinterCommunication(); });
}

SDK_EXPORT int MSC_GetPrinterStatus(int handle, int type, int* size, char* buf) {
  MSC_LOG("MSC_GetPrinterStatus", "handle %d, type %d, buf %p, buf %p", handle, type, static_cast<void*>(size),
          static_cast<void*>(buf));
  return printer_text_call("MSC_GetPrinterStatus", handle, size, buf, [&](PseudoPrinterIF& p) {
    TextResult r;
    r.code = p.GetPrinterStatus(type, r.text);
    return r;
  });
}

SDK_EXPORT int MSC_SetMDXToPrinter(int handle, int bank, const char* path) {
  if (path == nullptr) return bad_param("MSC_SetMDXToPrinter");
  MSC_LOG("MSC_SetMDXToPrinter", "handle %d, bank %d, path %s", handle, bank, path);
  return printer_call("MSC_SetMDXToPrinter", handle, [&](PseudoPrinterIF& p) { return p.SetMDXToPrinter(bank, path); });
}

SDK_EXPORT int MSC_GetMDXData(int handle, int bank, int id, int* size, char* buf) {
  MSC_LOG("MSC_GetMDXData", "handle %d, bank %d, id %d", handle, bank, id);
  return printer_text_call("MSC_GetMDXData", handle, size, buf, [&](PseudoPrinterIF& p) {
    TextResult r;
    r.code = p.GetMDXData(bank, id, r.text);
    return r;
  });
}

SDK_EXPORT int MSC_GetPrinters(int type, int* size, char* buf) {
  MSC_LOG("MSC_GetPrinters", "type %d, buf %p, buf %p", type, static_cast<void*>(size), static_cast<void*>(buf));
  if (size == nullptr) return bad_param("MSC_GetPrinters");
  return guarded([&] {
    std::string text;
    const int result = PseudoPrinterManager::GetPrinters(type, text);
    return finish("MSC_GetPrinters", deliver(result, text, size, buf));
  });
}

SDK_EXPORT int MSC_GetServerInfo(const char* ip, int* size, char* buf) {
  if (size == nullptr) return bad_param("MSC_GetServerInfo");
  const char* address = ip != nullptr ? ip : "127.0.0.1";
  MSC_LOG("MSC_GetServerInfo", "IP %s", address);
  return guarded([&] {
    msc::ServerInfo server;
    const int result = PseudoPrinterManager::GetServerInfo(address, server, 500);
    if (result != 0) return result;
    // The address and version come from the network: escaped as JSON
    // strings, so that the line stays one JSON object.
    const std::string text = "{ \"ip\": " + msc::JsonString(server.ip) + ", \"version\": " +
                             msc::JsonString(server.version) + ", \"port\": " + std::to_string(server.port) + " }";
    return deliver(0, text, size, buf);
  });
}

SDK_EXPORT int MSC_UpdatePrinterList(const char* ip, const char* option) {
  const char* address = ip != nullptr ? ip : "127.0.0.1";
  MSC_LOG("MSC_UpdatePrinterList", "IP %s", address);
  return guarded([&] { return PseudoPrinterManager::UpdatePrinterList(address, option != nullptr ? option : ""); });
}

SDK_EXPORT int MSC_SearchServers(const char* info, int open_type, int timeout_ms, _ServerInfo_t** out) {
  if (info == nullptr || out == nullptr || timeout_ms <= 0) return bad_param("MSC_SearchServers");
  MSC_LOG("MSC_SearchServers", "info %s, open_type %d", info, open_type);
  *out = nullptr;
  return guarded([&] { return PseudoPrinterManager::SearchServers(info, open_type, timeout_ms, *out); });
}

SDK_EXPORT int MSC_DeleteSearchedInfo(_ServerInfo_t* first) {
  MSC_LOG("MSC_DeleteSearchedInfo", "%s", "");
  return guarded([&] { return PseudoPrinterManager::DeleteSearchedInfo(first); });
}

SDK_EXPORT int MSC_GetMDXFileFromServer(const char* server_ip, const char* name, uint64_t id, const char* folder) {
  MSC_LOG("MSC_GetMDXFileFromServer", "id %llu", static_cast<unsigned long long>(id));
  if (server_ip == nullptr || name == nullptr || folder == nullptr) return bad_param("MSC_GetMDXFileFromServer");
  return guarded([&] {
    return finish("MSC_GetMDXFileFromServer", PseudoMediaServer::GetMDXFile(server_ip, name, id, folder));
  });
}

SDK_EXPORT int MSC_GetMDXFile(const char* name, uint64_t id, const char* folder) {
  MSC_LOG("MSC_GetMDXFile", "id %llu", static_cast<unsigned long long>(id));
  if (name == nullptr || folder == nullptr) return bad_param("MSC_GetMDXFile");
  return guarded([&] { return finish("MSC_GetMDXFile", PseudoMediaServer::GetMDXFile(name, id, folder)); });
}

SDK_EXPORT int MSC_SetMDXFileToServer(const char* server_ip, const char* unused, const char* path, uint64_t* id) {
  MSC_LOG("MSC_SetMDXFileToServer", "%s", "");
  if (server_ip == nullptr || unused == nullptr || path == nullptr) return bad_param("MSC_SetMDXFileToServer");
  uint64_t media_id = 0;
  const int result = guarded([&] { return PseudoMediaServer::SetMDXFile(server_ip, unused, path, media_id); });
  if (result == 0 && id != nullptr) *id = media_id;
  MSC_LOG("MSC_SetMDXFileToServer", "result: %d, id %llu", result, static_cast<unsigned long long>(media_id));
  return result;
}

SDK_EXPORT int MSC_SetMDXFile(const char* unused, const char* path, uint64_t* id) {
  MSC_LOG("MSC_SetMDXFile", "%s", "");
  if (unused == nullptr || path == nullptr) return bad_param("MSC_SetMDXFile");
  uint64_t media_id = 0;
  const int result = guarded([&] { return PseudoMediaServer::SetMDXFile(unused, path, media_id); });
  if (result == 0 && id != nullptr) *id = media_id;
  MSC_LOG("MSC_SetMDXFile", "result: %d, id %llu", result, static_cast<unsigned long long>(media_id));
  return result;
}

// Internal: not part of the exported interface.
extern "C" int MSC_ExportMDXFile(int handle, int, const char*, const char*) {
  MSC_LOG("MSC_ExportMDXFile", "handle %d", handle);
  return -6;
}
