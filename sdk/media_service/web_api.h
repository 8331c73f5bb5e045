#pragma once

// The management application's web interface: paths, query keys and values,
// JSON member names, and the version texts of discovery. Serial numbers come
// from the server's own printer list; they are percent-encoded where they
// become a path segment, so that no serial can reshape a request.

#include <string>

namespace msc {

namespace web_server_api {
inline const std::string APIv1 = "/api/v1";
inline const std::string API_PRINTERS = "/api/v1/printers";
inline const std::string API_SERVER = "/api/v1/server";
inline const std::string API_SERVER_PARSE = "/api/v1/server/parse";
inline const std::string API_TYPE = "type";
inline const std::string API_FORMAT = "format";
inline const std::string API_PMI = "pmi";
inline const std::string API_BANK_NUM = "bank";
inline const std::string API_JSON = "json";
inline const std::string API_XML = "xml";
inline const std::string API_HTML = "html";
inline const std::string API_PROFILE_TYPE = "profile_type";
inline const std::string API_GET_MEDIA = "media";
inline const std::string API_GET_MECHA = "mecha";
inline const std::string API_GET_MDX_Ctrl = "info";
inline const std::string API_GET_CPB = "cpb";
inline const std::string API_GET_CPBIni = "cpb_ini";
inline const std::string API_GET_PROFILE = "icc";
inline const std::string API_GET_ATTRIBUTES = "attributes";
inline const std::string API_GET_STATUS = "status";
inline const std::string APIv2 = "/api/v2";
inline const std::string APIv2_PRINTERS = "/api/v2/printers";
inline const std::string APIv2_SERVER = "/api/v2/server";
inline const std::string APIv2_SERVER_SET = "/api/v2/server/media";
inline const std::string APIv2_PRINTERS_UPDATE = "/api/v2/printers/update";
inline const std::string KEYv2_SERIAL = ":serial";
inline const std::string KEYv2_MEDIAID = ":media_id";
inline const std::string KEYv2_BANK = ":bank";
inline const std::string KEYv2_MODEL = ":model";
inline const std::string KEY_PRINTERLIST_PRINTERS = "printers";
inline const std::string KEY_PRINTERLIST_SERIAL = "serial";
inline const std::string KEY_PRINTERLIST_NAME = "name";
inline const std::string KEY_PRINTERLIST_QUEUENAME = "queueName";
inline const std::string KEY_PRINTERLIST_IP = "IP";
inline const std::string KEY_PRINTERLIST_MODELNAME = "modelName";
inline const std::string KEY_PRINTERLIST_FIRM = "firm";
inline const std::string KEY_MDXPARSE_ID = "id";
inline const std::string KEY_MEDIA_ID = "media_id";

// "/api/v1/printers/" + serial (percent-encoded).
std::string API_PRINTER(const std::string& serial);
std::string API_PRINTERMEDIA(const std::string& serial);
std::string API_PRINTERMEDIA_BANK(const std::string& serial, int bank, const std::string& segment);
}  // namespace web_server_api

namespace udp_header {
inline const std::string API_VERSION = "2.46.0";
inline const std::string COMPATIBLE_VERSION = "1.1.0";
inline const std::string APIv2_COMPATIBLE_VERSION = "2.0.0";
inline const std::string MULTICAST_SERVER_FIND_ADDR = "226.127.5.23";
inline const std::string MEDIA_UPDATE_ADDR = "226.127.5.22";
inline const std::string LOCAL_HOST = "127.0.0.1";
}  // namespace udp_header

// -1 when a is lower, 0 when equal, 1 when higher, comparing the dotted
// components as signed 32-bit numbers; throws std::invalid_argument for a
// component that is empty or not such a number.
int CompareVersion(const std::string& a, const std::string& b);

}  // namespace msc
