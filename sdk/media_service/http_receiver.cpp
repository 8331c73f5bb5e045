#include "sdk/media_service/http_receiver.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "sdk/common/os_file.h"
#include "sdk/media_service/http_response.h"
#include "sdk/media_service/logger.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/utility.h"

namespace msc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCrLf[] = "\r\n";
constexpr char kUserAgent[] = "User-Agent: KMC/2.0";
constexpr char kTokenHeader[] = "X-TavikRigwarden-Token: ";
constexpr char kKeepAliveHint[] = "Keep-alive: 60";
constexpr char kBoundary[] = "----------0123456789";
constexpr char kBoundaryLine[] = "------------0123456789\r\n";
constexpr char kClosePlain[] = "------------0123456789--\r\n";
constexpr char kCloseCompatible[] = "\r\n------------0123456789--\r\n";

const char* connection_line(bool keep_alive) { return keep_alive ? "Connection: keep-alive" : "Connection: close"; }

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Why an exchange ended early: the text for the trace log.
struct ExchangeError {
  int code = 0;
  std::string text;
};

// One TCP connection whose every wait ends at the call's deadline.
class Connection {
 public:
  explicit Connection(Clock::time_point deadline) : m_deadline(deadline) {}
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves and connects, trying the addresses in order. false with the
  // error; a deadline that passes abandons the attempt.
  bool Connect(const std::string& host, int port, ExchangeError& error, bool& resolve_failed, bool& timed_out) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
      resolve_failed = true;
      error = {rc, ::gai_strerror(rc)};
      return false;
    }
    bool connected = false;
    for (const addrinfo* a = list; a != nullptr && !connected; a = a->ai_next) {
      Close();
      m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
      if (m_fd < 0) {
        error = {errno, std::strerror(errno)};
        continue;
      }
      if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0) {
        connected = true;
        break;
      }
      if (errno != EINPROGRESS) {
        error = {errno, std::strerror(errno)};
        continue;
      }
      pollfd p{m_fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&p, 1, remaining_ms(m_deadline));
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) {
        timed_out = true;
        error = {ETIMEDOUT, std::strerror(ETIMEDOUT)};
        break;
      }
      int so_error = 0;
      socklen_t size = sizeof(so_error);
      if (ready < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &so_error, &size) != 0) so_error = errno;
      if (so_error == 0) {
        connected = true;
      } else {
        error = {so_error, std::strerror(so_error)};
      }
    }
    ::freeaddrinfo(list);
    if (!connected) Close();
    return connected;
  }

  bool SendAll(const char* data, size_t size, ExchangeError& error) {
    while (size > 0) {
      pollfd p{m_fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, remaining_ms(m_deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        error = {ETIMEDOUT, "time-out while sending the request"};
        return false;
      }
      const size_t piece = std::min<size_t>(size, 65536);
      const ssize_t n = ::send(m_fd, data, piece, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        error = {errno, std::strerror(errno)};
        return false;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Reads until the reply is complete, refused, the peer closes, or the
  // deadline passes.
  bool Receive(HttpResponseReader& reader, ExchangeError& error) {
    std::vector<char> buffer(65536);
    while (reader.state() == HttpResponseReader::State::kNeedMore) {
      pollfd p{m_fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, remaining_ms(m_deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) {
        error = {ETIMEDOUT, "time-out while waiting for the reply"};
        return false;
      }
      const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        error = {errno, std::strerror(errno)};
        return false;
      }
      if (n == 0) {
        reader.Finish();
      } else {
        reader.Feed(buffer.data(), static_cast<size_t>(n));
      }
    }
    if (reader.state() == HttpResponseReader::State::kFailed) {
      error = {EPROTO, reader.error()};
      return false;
    }
    return true;
  }

  void Close() {
    if (m_fd >= 0) {
      ::shutdown(m_fd, SHUT_RDWR);
      ::close(m_fd);
    }
    m_fd = -1;
  }

  void KeepAlive() {
    const int on = 1;
    (void)::setsockopt(m_fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
  }

 private:
  int m_fd = -1;
  Clock::time_point m_deadline;
};

// Sends the request, then reads and checks the reply. The result is the
// HTTP status, 400 for an unreadable status line, or -1 when the exchange
// failed.
int send_recv(Connection& connection, const std::vector<std::pair<const char*, size_t>>& pieces,
              std::ostream& headers, std::ostream* body, bool early_body, ExchangeError& error) {
  connection.KeepAlive();
  for (const auto& [data, size] : pieces) {
    if (!connection.SendAll(data, size, error)) return -1;
  }
  HttpResponseReader reader(headers, body, early_body, CurrentLimits().max_body_bytes.load());
  if (!connection.Receive(reader, error)) return -1;
  return reader.result();
}

bool url_safe(char c) {
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == ':' || c == ',';
}

std::string encode_query_part(const std::string& text) {
  bool safe = std::all_of(text.begin(), text.end(), url_safe);
  return safe ? text : ToURLString(text);
}

// A file name inside the quoted filename parameter: quotes and line ends
// would end the parameter or the header, so they are percent-encoded as
// browsers do.
std::string quoted_file_name(const std::string& name) {
  std::string out;
  for (const char c : name) {
    switch (c) {
      case '"':
        out += "%22";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string BuildQuery(const std::map<std::string, std::string>& query) {
  std::string text;
  for (const auto& [key, value] : query) {
    text += text.empty() ? "?" : "&";
    text += encode_query_part(key) + "=" + encode_query_part(value);
  }
  return text;
}

int HttpReceiver::Get(const std::string& host, int port, const std::string& path,
                      const std::map<std::string, std::string>& query, std::ostream& headers, std::ostream* body,
                      bool keep_alive, int timeout_ms) {
  try {
    const std::string request = "GET " + path + BuildQuery(query) + " HTTP/1.1" + kCrLf + "Host: " + host + kCrLf +
                                "Accept: */*" + kCrLf + kUserAgent + kCrLf + kTokenHeader + ClientToken() + kCrLf +
                                connection_line(keep_alive) + kCrLf + kKeepAliveHint + kCrLf + kCrLf;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    Connection connection(deadline);
    ExchangeError error;
    bool resolve_failed = false;
    bool timed_out = false;
    if (!connection.Connect(host, port, error, resolve_failed, timed_out)) {
      if (resolve_failed) {
        MSC_LOG("Get", "resolve error:%d, %s", error.code, error.text.c_str());
      } else if (timed_out) {
        MSC_LOG("operator()", "HttpReceiver::Get timeout:%d, %s", error.code, error.text.c_str());
      } else {
        MSC_LOG("operator()", "HttpReceiver::Get connect error:%d, %s", error.code, error.text.c_str());
      }
      return -1;
    }
    const int result =
        send_recv(connection, {{request.data(), request.size()}}, headers, body, false, error);
    if (result == -1) MSC_LOG("Get", "error:0x%x, %s", static_cast<unsigned>(error.code), error.text.c_str());
    return result;
  } catch (const std::exception& e) {
    MSC_LOG("Get", "error: %s", e.what());
    return -1;
  }
}

MultipartLayout BuildMultipart(const std::string& file_name, const std::map<std::string, std::string>& fields,
                               bool compatibility) {
  MultipartLayout layout;
  for (const auto& [name, value] : fields) {
    layout.head += kBoundaryLine;
    layout.head += "Content-Disposition: form-data; name=\"" + quoted_file_name(name) + "\"" + kCrLf;
    layout.head += kCrLf;
    layout.head += value + kCrLf;
  }
  layout.head += kBoundaryLine;
  layout.head += "Content-Disposition: form-data; name=\"file\"; filename=\"" + quoted_file_name(file_name) + "\"" +
                 kCrLf;
  layout.head += std::string("Content-Type: application/octet-stream") + kCrLf;
  layout.head += kCrLf;
  layout.close = compatibility ? kCloseCompatible : kClosePlain;
  return layout;
}

int HttpReceiver::PostFile(const std::string& host, int port, const std::string& path, int timeout_s,
                           const std::filesystem::path& file, const std::map<std::string, std::string>& fields,
                           std::ostream& headers, std::ostream* body, bool keep_alive, bool compatibility) {
  // The whole file is read first, through the SDK's file object: a name
  // that is not a regular file, or a symbolic link, does not open.
  std::vector<char> content;
  {
    const std::string name = file.generic_string();
    COSFile in(name.c_str(), OS_FILE_MODE_RB);
    if (in.Open() == 0) return 404;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 404;
    try {
      content.resize(static_cast<size_t>(st.st_size));
    } catch (...) {
      return 503;
    }
    if (in.Read(content.data(), content.size()) != content.size()) return 404;
  }
  try {
    const MultipartLayout layout = BuildMultipart(file.filename().string(), fields, compatibility);
    const size_t length = layout.close.size() + layout.head.size() + content.size() + 2;
    const std::string request = "POST " + path + " HTTP/1.1" + kCrLf + "Host: " + host + ":" + std::to_string(port) +
                                kCrLf + "Accept: */*" + kCrLf + connection_line(keep_alive) + kCrLf + kKeepAliveHint +
                                kCrLf + kUserAgent + kCrLf + kTokenHeader + ClientToken() + kCrLf +
                                "Content-Type: multipart/form-data; boundary=" + kBoundary + kCrLf +
                                "Content-Length: " + std::to_string(length) + kCrLf + kCrLf;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(std::max(timeout_s, 1));
    Connection connection(deadline);
    ExchangeError error;
    bool resolve_failed = false;
    bool timed_out = false;
    if (!connection.Connect(host, port, error, resolve_failed, timed_out)) {
      MSC_LOG("PostFile", "error:0x%x, %s", static_cast<unsigned>(error.code), error.text.c_str());
      return 503;
    }
    const int result = send_recv(connection,
                                 {{request.data(), request.size()},
                                  {layout.head.data(), layout.head.size()},
                                  {content.data(), content.size()},
                                  {layout.close.data(), layout.close.size()},
                                  {kCrLf, 2}},
                                 headers, body, compatibility, error);
    if (result == -1) {
      MSC_LOG("PostFile", "error:0x%x, %s", static_cast<unsigned>(error.code), error.text.c_str());
      return 503;
    }
    return result;
  } catch (const std::exception& e) {
    MSC_LOG("PostFile", "error: %s", e.what());
    return 503;
  }
}

int HttpReceiver::PostFile(const std::string& host, int port, const std::string& path, int timeout_s,
                           const std::string& file, const std::map<std::string, std::string>& fields,
                           std::ostream& headers, std::ostream* body, bool keep_alive) {
  return PostFile(host, port, path, timeout_s, CharOrUtf8ToPath(file), fields, headers, body, keep_alive, false);
}

int HttpReceiver::GetFileNameFromHeader(const std::string& header, std::string& file_name) {
  static const char kDisposition[] = "content-disposition:";
  static const char kAttachment[] = "attachment; filename=";
  size_t pos = 0;
  while (pos < header.size()) {
    const size_t lf = header.find('\n', pos);
    const std::string line = header.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
    pos = lf == std::string::npos ? header.size() : lf + 1;
    if (line == "\r") break;
    std::string lowered = line;
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t d = lowered.find(kDisposition);
    if (d == std::string::npos) continue;
    const size_t a = lowered.find(kAttachment, d);
    if (a == std::string::npos) continue;
    std::string name = line.substr(a + sizeof(kAttachment) - 1);
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!name.empty() && space(name.back())) name.pop_back();
    size_t first = 0;
    while (first < name.size() && space(name[first])) ++first;
    file_name = name.substr(first);
    return 0;
  }
  return -1;
}

}  // namespace msc
