#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dtf::net {

// Values are part of the interface; anything else is sent as GET.
enum class HttpMethod : std::int32_t { Get = 0, Post = 1, Put = 2, Delete = 3, Patch = 4, Head = 5 };

// "GET", "POST", "PUT", "DELETE", "PATCH", "HEAD"; "GET" for any other value.
std::string http_method_token(HttpMethod method);

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;  // absolute, HTTPS only
  std::vector<HttpHeader> headers;  // applied in order; a later name replaces an earlier one
  std::vector<std::uint8_t> body;  // sent only when not empty
  std::int32_t connect_timeout_ms = 0;  // <= 0: 5000
  std::int32_t send_timeout_ms = 0;  // <= 0: 10000; counts only toward the overall budget
  std::int32_t receive_timeout_ms = 0;  // <= 0: 15000; idle time allowed between received data
  std::uint64_t max_response_bytes = 0;  // 0: no cap
  bool follow_redirects = false;
  std::string user_agent;  // empty: "zuvra_http/1.0"
  std::string service_label;  // the caller's name for the service; never sent
  // Polled on the caller's thread before the transport starts and about
  // every 25 ms while waiting; must be cheap.
  std::function<bool()> cancel_requested;
  std::int32_t total_timeout_ms = 0;  // <= 0: no bound beyond the sum of the three timeouts
};

// Always returned: transport failures are described inside, never thrown.
// An HTTP error status is a successful transport (empty `error`).
struct HttpResponse {
  std::int32_t status_code = 0;  // of the last response received; 0 when none arrived
  std::vector<HttpHeader> headers;
  std::vector<std::uint8_t> body;
  std::string final_url;  // after redirects; the request URL when no response arrived
  std::int64_t error_code = 0;  // 0 on success; 999 cancelled, 1001 timed out, else the transport's code
  std::string error;  // empty on success
  bool timed_out = false;
  bool tls_error = false;  // TLS or certificate failure, or a refused insecure connection
  // The body would have exceeded max_response_bytes: the transfer was
  // stopped, `body` holds what arrived before, and `error` names the cap.
  bool response_too_large = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One blocking exchange on the caller's thread.
  virtual HttpResponse send(const HttpRequest& request) = 0;
};

// The platform's HTTPS client; stateless, so one instance may serve any
// number of sequential or concurrent sends. Null when no transport exists.
std::unique_ptr<HttpClient> make_default_http_client();

// One exchange through a fresh default client; "HTTP transport unavailable"
// when there is none.
HttpResponse send_default_http_request(const HttpRequest& request);

namespace http_detail {

inline constexpr std::int32_t kDefaultConnectTimeoutMs = 5000;
inline constexpr std::int32_t kDefaultSendTimeoutMs = 10000;
inline constexpr std::int32_t kDefaultReceiveTimeoutMs = 15000;
inline constexpr std::int64_t kCancelledErrorCode = 999;
inline constexpr std::int64_t kTimedOutErrorCode = 1001;

int timeout_or_default(int value, int fallback);

// connect + send + receive (each defaulted), bounded by total_timeout_ms
// when that is positive and smaller.
std::int64_t overall_timeout_ms(const HttpRequest& request);

}  // namespace http_detail

}  // namespace dtf::net
