#pragma once

// The library's HTTP/1.1 client: a GET with query parameters and a POST of
// one file as multipart/form-data, each on a connection of its own, and the
// file name of a Content-Disposition header. Every call is bounded in time as
// a whole: connecting, sending and reading the reply all end at one deadline.

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace msc {

class HttpReceiver {
 public:
  HttpReceiver() = default;
  virtual ~HttpReceiver() = default;

  // The HTTP status, or -1 when no exchange took place (resolution,
  // connection, time-out, or a reply that was refused).
  int Get(const std::string& host, int port, const std::string& path, const std::map<std::string, std::string>& query,
          std::ostream& headers, std::ostream* body, bool keep_alive, int timeout_ms);

  // The HTTP status; 404 when the file cannot be read, 503 when the exchange
  // failed. The time-out is in seconds and bounds the whole upload.
  static int PostFile(const std::string& host, int port, const std::string& path, int timeout_s,
                      const std::filesystem::path& file, const std::map<std::string, std::string>& fields,
                      std::ostream& headers, std::ostream* body, bool keep_alive, bool compatibility);
  static int PostFile(const std::string& host, int port, const std::string& path, int timeout_s,
                      const std::string& file, const std::map<std::string, std::string>& fields,
                      std::ostream& headers, std::ostream* body, bool keep_alive);

  // 0 and the name of "Content-Disposition: attachment; filename=" (letter
  // case of the name kept, white space trimmed), or -1.
  static int GetFileNameFromHeader(const std::string& header, std::string& file_name);
};

// The query text of a GET: "?" and key=value pairs joined by "&", keys and
// values percent-encoded where they hold anything but URL-safe characters.
std::string BuildQuery(const std::map<std::string, std::string>& query);

// The multipart pieces of an upload, kept apart so that their lengths can be
// checked against the length the request announces.
struct MultipartLayout {
  std::string head;   // form fields and the file part's header
  std::string close;  // closing delimiter
};
MultipartLayout BuildMultipart(const std::string& file_name, const std::map<std::string, std::string>& fields,
                               bool compatibility);

}  // namespace msc
