// The HTTPS client over libcurl. HTTPS is the only protocol libcurl may
// speak for a request or any redirect it follows, and peer and host
// verification are never switched off. The exchange runs on the caller's
// thread through the multi interface, so the overall deadline, the idle
// timeout and the cancel callback are checked every 25 ms no matter how
// quiet the connection is. Every exchange has its own easy and multi
// handle, so no connection, cookie, cache entry or TLS session outlives it.

#include "platform/https/https_client.h"

#include <chrono>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

#include "core/foundation/strict_text.h"
#include "platform/https/url.h"

namespace dtf::net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultUserAgent = "zuvra_http/1.0";
constexpr auto kWaitSlice = std::chrono::milliseconds(25);
// What Foundation's URL loading allows before it gives up on a redirect chain.
constexpr long kMaxRedirects = 16;

bool curl_available() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// libcurl codes that mean the TLS session or the certificate failed. An
// unsupported protocol can only come from a redirect: the request URL is
// checked to be HTTPS before libcurl sees it, so it is a refused insecure
// connection, which is reported like the platform's refusal of plain HTTP.
bool is_tls_error_code(long code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

void set_response_error(HttpResponse& response, CURLcode code, const std::string& description) {
  const bool timed_out = code == CURLE_OPERATION_TIMEDOUT;
  response.error_code = timed_out ? http_detail::kTimedOutErrorCode : static_cast<std::int64_t>(code);
  response.error = "libcurl request failed (domain=CURLcode code=" + std::to_string(static_cast<int>(code)) +
                   "): " + description;
  response.timed_out = timed_out;
  response.tls_error = is_tls_error_code(code);
}

// libcurl handles owned for the length of one exchange.
template <typename T, auto Release>
struct CurlDeleter {
  void operator()(T* handle) const { Release(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlDeleter<CURL, curl_easy_cleanup>>;
using CurlMulti = std::unique_ptr<CURLM, CurlDeleter<CURLM, curl_multi_cleanup>>;
using CurlUrl = std::unique_ptr<CURLU, CurlDeleter<CURLU, curl_url_cleanup>>;

struct CurlList {
  curl_slist* head = nullptr;
  ~CurlList() { curl_slist_free_all(head); }
  bool append(const std::string& line) {
    curl_slist* next = curl_slist_append(head, line.c_str());
    if (next == nullptr) return false;
    head = next;
    return true;
  }
};

// What one exchange shares with libcurl's callbacks. Everything runs on the
// caller's thread, inside curl_multi_perform, so no lock is needed.
struct Exchange {
  CURL* easy = nullptr;
  HttpResponse response;
  std::uint64_t max_response_bytes = 0;
  bool cancelled_for_size_limit = false;
  bool request_started = false;  // a connection is up and the request is on its way
  Clock::time_point last_activity;
  curl_off_t last_download = 0;
  curl_off_t last_upload = 0;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t bytes = size * count;
  ex->last_activity = Clock::now();
  std::string_view line(data, bytes);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (an interim 1xx or the next hop of a redirect): only
    // the last one's status, URL and headers are kept.
    const std::size_t space = line.find(' ');
    int status = 0;
    for (std::size_t i = space == std::string_view::npos ? line.size() : space + 1;
         i < line.size() && line[i] >= '0' && line[i] <= '9' && status < 1000; ++i) {
      status = status * 10 + (line[i] - '0');
    }
    ex->response.status_code = status;
    ex->response.headers.clear();
    char* url = nullptr;
    if (curl_easy_getinfo(ex->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url != nullptr) {
      ex->response.final_url = url;
    }
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t chunk = size * count;
  ex->last_activity = Clock::now();
  auto& body = ex->response.body;
  // The cap is tested before the append, so memory never goes beyond it.
  if (ex->max_response_bytes != 0 && (chunk > ex->max_response_bytes || body.size() > ex->max_response_bytes - chunk)) {
    ex->response.response_too_large = true;
    ex->cancelled_for_size_limit = true;
    return 0;  // libcurl stops the transfer with CURLE_WRITE_ERROR
  }
  body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + chunk);
  return chunk;
}

int on_progress(void* user, curl_off_t, curl_off_t download_now, curl_off_t, curl_off_t upload_now) {
  auto* ex = static_cast<Exchange*>(user);
  if (download_now != ex->last_download || upload_now != ex->last_upload) {
    ex->last_download = download_now;
    ex->last_upload = upload_now;
    ex->last_activity = Clock::now();
  }
  return 0;
}

int on_connected(void* user, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(user);
  ex->request_started = true;
  ex->last_activity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

HttpResponse failure(const char* message) {
  HttpResponse response;
  response.error = message;
  return response;
}

// Request headers in order, a later name replacing an earlier one
// (case-insensitively, as HTTP header names compare).
struct HeaderCheck {
  std::vector<HttpHeader> headers;
  const char* error = nullptr;
};

HeaderCheck checked_headers(const std::vector<HttpHeader>& input) {
  HeaderCheck out;
  for (const HttpHeader& header : input) {
    if (header.name.empty()) continue;
    // A NUL would silently cut the line libcurl sends, so it is refused
    // with line breaks.
    if (header.name.find_first_of(std::string_view("\r\n:\0", 4)) != std::string::npos ||
        header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      out.error = "Invalid HTTP header";
      return out;
    }
    if (!is_valid_utf8(header.name) || !is_valid_utf8(header.value)) {
      out.error = "Invalid HTTP header encoding";
      return out;
    }
    bool replaced = false;
    for (HttpHeader& existing : out.headers) {
      if (iequals_ascii(existing.name, header.name)) {
        existing.value = header.value;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.headers.push_back(header);
  }
  return out;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(std::string ca_pem = {}) : ca_pem_(std::move(ca_pem)) {}
  HttpResponse send(const HttpRequest& request) override;

 private:
  std::string ca_pem_;  // empty: the system trust store
};

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  if (request.cancel_requested && request.cancel_requested()) {
    HttpResponse response;
    response.error_code = http_detail::kCancelledErrorCode;
    response.error = "HTTP request cancelled before transport";
    return response;
  }

  const ParsedHttpUrl parsed = parse_http_url(request.url, true);
  if (!parsed.ok) return failure(parsed.error.c_str());

  const CurlUrl url(curl_url());
  if (url == nullptr || !is_valid_utf8(request.url) ||
      curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    return failure("Invalid HTTP request encoding");
  }

  HeaderCheck headers = checked_headers(request.headers);
  if (headers.error != nullptr) return failure(headers.error);
  const std::string user_agent = request.user_agent.empty() ? kDefaultUserAgent : request.user_agent;
  if (!is_valid_utf8(user_agent)) return failure("Invalid HTTP user-agent encoding");
  if (user_agent.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return failure("Invalid HTTP header");
  }

  CurlList header_list;
  bool has_expect = false;
  for (const HttpHeader& header : headers.headers) {
    if (iequals_ascii(header.name, "User-Agent")) continue;  // user_agent always wins
    has_expect = has_expect || iequals_ascii(header.name, "Expect");
    // "Name;" is libcurl's way to send a header with an empty value.
    if (!header_list.append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value)) {
      return failure("HTTP transport unavailable");
    }
  }
  // libcurl would otherwise wait for "100 Continue" before larger bodies.
  if (!has_expect && !header_list.append("Expect:")) return failure("HTTP transport unavailable");

  // Declared before the handles: libcurl holds pointers to both until the
  // easy handle is gone.
  Exchange ex;
  ex.max_response_bytes = request.max_response_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};

  const CurlEasy easy(curl_easy_init());
  const CurlMulti multi(curl_multi_init());
  if (easy == nullptr || multi == nullptr) return failure("HTTP transport unavailable");

  using http_detail::timeout_or_default;
  const int connect_ms = timeout_or_default(request.connect_timeout_ms, http_detail::kDefaultConnectTimeoutMs);
  const int idle_ms = timeout_or_default(request.receive_timeout_ms, http_detail::kDefaultReceiveTimeoutMs);
  const std::int64_t overall_ms = http_detail::overall_timeout_ms(request);

  ex.easy = easy.get();
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_pem_.empty()) {
    curl_blob blob{ca_pem_.data(), ca_pem_.size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_ms));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.head);

  const std::string method = http_method_token(request.method);
  if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    // Plain POST, so a 301/302/303 turns into GET as browsers do.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (!request.body.empty() || method == "POST") {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.empty() ? "" : reinterpret_cast<const char*>(request.body.data()));
    if (method == "GET" || method == "HEAD") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &ex);

  if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return failure("HTTP transport unavailable");

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(overall_ms);
  ex.last_activity = Clock::now();
  bool completed = false;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    const CURLMcode pumped = curl_multi_perform(multi.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        completed = true;
      }
    }
    if (completed) break;
    if (pumped != CURLM_OK) {
      ex.response.error = std::string("libcurl request failed (domain=CURLMcode code=") +
                          std::to_string(static_cast<int>(pumped)) + "): " + curl_multi_strerror(pumped);
      ex.response.error_code = static_cast<std::int64_t>(pumped);
      break;
    }

    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      ex.response.error_code = http_detail::kTimedOutErrorCode;
      ex.response.error = "libcurl request exceeded the overall timeout deadline";
      ex.response.timed_out = true;
      break;
    }
    if (request.cancel_requested && request.cancel_requested()) {
      ex.response.error_code = http_detail::kCancelledErrorCode;
      ex.response.error = "HTTP request cancelled by caller";
      break;
    }
    // The idle timeout runs once the request is under way; before that the
    // connect timeout governs.
    if (ex.request_started && now - ex.last_activity >= std::chrono::milliseconds(idle_ms)) {
      set_response_error(ex.response, CURLE_OPERATION_TIMEDOUT,
                         "No data received within the receive timeout of " + std::to_string(idle_ms) + " ms");
      break;
    }
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int wait_ms = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(kWaitSlice.count(), remaining.count())));
    curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
  }
  // Removing the handle aborts a transfer that is still running.
  curl_multi_remove_handle(multi.get(), h);

  HttpResponse& response = ex.response;
  if (completed) {
    if (result == CURLE_WRITE_ERROR && ex.cancelled_for_size_limit) {
      // A caller that checks only the error text must not take the
      // truncated body for the whole answer.
      response.error_code = static_cast<std::int64_t>(result);
      response.error = "The HTTP response body is larger than the size cap of " +
                       std::to_string(request.max_response_bytes) + " bytes; the transfer was stopped after " +
                       std::to_string(response.body.size()) + " bytes.";
    } else if (result != CURLE_OK) {
      std::string description = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result);
      if (result == CURLE_UNSUPPORTED_PROTOCOL) description = "Redirect away from HTTPS refused: " + description;
      set_response_error(response, result, description);
    }
    if (response.status_code == 0 && response.error.empty()) {
      response.error = "libcurl HTTP response status unavailable";
    }
  }
  if (response.final_url.empty()) response.final_url = request.url;
  return std::move(response);
}

}  // namespace

std::unique_ptr<HttpClient> make_default_http_client() {
  if (!curl_available()) return nullptr;
  return std::make_unique<CurlHttpClient>();
}

}  // namespace dtf::net

namespace dtf::platform {

std::unique_ptr<net::HttpClient> make_https_client_trusting_ca_for_testing(std::string ca_pem) {
  if (!net::curl_available()) return nullptr;
  return std::make_unique<net::CurlHttpClient>(std::move(ca_pem));
}

}  // namespace dtf::platform
