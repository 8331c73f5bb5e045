#include "sdk/media_service/media_server.h"

#include <filesystem>
#include <sstream>

#include "sdk/media_service/atomic_file.h"
#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/json_reply.h"
#include "sdk/media_service/library_state.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"

namespace msc {

using namespace web_server_api;

namespace {

constexpr unsigned kNamedServerWait = 1000;
constexpr unsigned kLocalServerWait = 400;

// Whether the server is older than the version a transfer needs; a missing
// or unreadable version counts as older.
bool older_than(const std::string& needed, const std::string& version) {
  try {
    return CompareVersion(needed, version) == 1;
  } catch (...) {
    return true;
  }
}

}  // namespace

int PostMdxForId(const std::string& host, int port, const std::string& path, const std::filesystem::path& file,
                 bool compatibility, const std::string& key, const char* function, uint64_t& id) {
  std::ostringstream headers;
  std::ostringstream body;
  const int status = HttpReceiver::PostFile(host, port, path, 60, file, {}, headers, &body, false, compatibility);
  if (status != 200) {
    MSC_LOG(function, "error: HTTP status: %d", status);
    return -12;
  }
  const nlohmann::json reply = ParseJsonReply(body.str());
  const std::optional<uint64_t> number = IdMember(reply, key);
  if (!number) {
    MSC_LOG(function, "error: parse json: %s", reply.is_discarded() ? "not JSON" : "");
    return -12;
  }
  id = *number;
  return 0;
}

PseudoMediaServer& PseudoMediaServer::GetInstance() { return LibraryState::Instance().media_server; }

void PseudoMediaServer::SetWorkingPath(const std::string& path) { GetInstance().m_working_path = path; }

int PseudoMediaServer::GetMDXFile(const std::string& server, const std::string& name, uint64_t id,
                                  const std::string& folder) {
  return GetInstance().GetMDX(server, name, id, folder, kNamedServerWait);
}

int PseudoMediaServer::GetMDXFile(const std::string& name, uint64_t id, const std::string& folder) {
  return GetInstance().GetMDX(udp_header::LOCAL_HOST, name, id, folder, kLocalServerWait);
}

int PseudoMediaServer::SetMDXFile(const std::string& server, const std::string& unused, const std::string& file,
                                  uint64_t& id) {
  return GetInstance().SetMDX(server, unused, file, id, kNamedServerWait);
}

int PseudoMediaServer::SetMDXFile(const std::string& unused, const std::string& file, uint64_t& id) {
  return GetInstance().SetMDX(udp_header::LOCAL_HOST, unused, file, id, kLocalServerWait);
}

int PseudoMediaServer::GetMDX(const std::string& server, const std::string& name, uint64_t id,
                              const std::string& folder_text, unsigned wait_ms) const {
  if (server.empty() || id == 0) return -2;
  try {
    const std::filesystem::path folder = CharOrUtf8ToPath(folder_text);
    std::error_code ec;
    const auto status = std::filesystem::status(folder, ec);
    if (status.type() != std::filesystem::file_type::not_found && !std::filesystem::is_directory(status)) return -3;
    ServerInfo info;
    const int found = PseudoPrinterManager::GetServerInfo(server, info, wait_ms);
    if (found != 0) return found;
    if (older_than(udp_header::COMPATIBLE_VERSION, info.version)) return -14;
    const std::string path = API_SERVER + "/" + API_GET_MEDIA + "/" + ToURLString(name) + "/" + std::to_string(id);
    std::ostringstream headers;
    std::ostringstream body;
    HttpReceiver http;
    if (http.Get(info.ip, info.port, path, {}, headers, &body, false, 5000) != 200) return -11;
    std::string header_name;
    const bool named = HttpReceiver::GetFileNameFromHeader(headers.str(), header_name) == 0;
    const std::string file_name = FileNameForDownload(header_name, named, ".mdx");
    if (!CreateFolder(folder)) return -3;
    if (!WriteFileAtomically(folder / file_name, body.str())) return -3;
    return 0;
  } catch (const std::exception&) {
    return -3;
  } catch (...) {
    return -9999;
  }
}

int PseudoMediaServer::SetMDX(const std::string& server, const std::string&, const std::string& file_text,
                              uint64_t& id, unsigned wait_ms) {
  if (server.empty()) return -2;
  try {
    const std::filesystem::path file = CharOrUtf8ToPath(file_text);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || ec) return -4;
    ServerInfo info;
    const int found = PseudoPrinterManager::GetServerInfo(server, info, wait_ms);
    if (found != 0) return found;
    if (older_than(udp_header::APIv2_COMPATIBLE_VERSION, info.version)) return -14;
    return PostMdxForId(info.ip, info.port, APIv2_SERVER_SET, file, false, KEY_MEDIA_ID, "SetMDX", id);
  } catch (const std::filesystem::filesystem_error&) {
    return -4;
  } catch (...) {
    return -9999;
  }
}

}  // namespace msc
