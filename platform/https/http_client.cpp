#include "platform/https/http_client.h"

namespace dtf::net {

std::string http_method_token(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get: return "GET";
    case HttpMethod::Post: return "POST";
    case HttpMethod::Put: return "PUT";
    case HttpMethod::Delete: return "DELETE";
    case HttpMethod::Patch: return "PATCH";
    case HttpMethod::Head: return "HEAD";
  }
  return "GET";
}

HttpResponse send_default_http_request(const HttpRequest& request) {
  if (std::unique_ptr<HttpClient> client = make_default_http_client()) return client->send(request);
  HttpResponse response;
  response.error = "HTTP transport unavailable";
  return response;
}

namespace http_detail {

int timeout_or_default(int value, int fallback) { return value > 0 ? value : fallback; }

std::int64_t overall_timeout_ms(const HttpRequest& request) {
  const std::int64_t sum = std::int64_t{timeout_or_default(request.connect_timeout_ms, kDefaultConnectTimeoutMs)} +
                           timeout_or_default(request.send_timeout_ms, kDefaultSendTimeoutMs) +
                           timeout_or_default(request.receive_timeout_ms, kDefaultReceiveTimeoutMs);
  if (request.total_timeout_ms > 0 && request.total_timeout_ms < sum) return request.total_timeout_ms;
  return sum;
}

}  // namespace http_detail

}  // namespace dtf::net
