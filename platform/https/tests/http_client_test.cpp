#include "platform/https/http_client.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/https/https_client.h"
#include "testing/peers/tls_test_server.h"

namespace {

using dtf::net::HttpRequest;
using dtf::net::HttpResponse;
using dtf::testing::ServerStep;
using dtf::testing::TlsTestServer;
using dtf::testing::http_response_text;
using Clock = std::chrono::steady_clock;

std::string body_text(const HttpResponse& r) { return std::string(r.body.begin(), r.body.end()); }

const std::string* header(const HttpResponse& r, const std::string& name) {
  for (const auto& h : r.headers) {
    if (h.name == name) return &h.value;
  }
  return nullptr;
}

// One CA and one server certificate for the whole suite: key generation is
// the slow part of setting up a server.
class HttpsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new dtf::testing::TestCertificateAuthority();
    certificate_ = new dtf::testing::TestCertificate(ca_->issue_server_certificate("DNS:localhost,IP:127.0.0.1"));
  }
  static void TearDownTestSuite() {
    delete certificate_;
    delete ca_;
  }

  std::unique_ptr<TlsTestServer> serve(TlsTestServer::Handler handler) {
    return std::make_unique<TlsTestServer>(*certificate_, std::move(handler));
  }
  std::unique_ptr<dtf::net::HttpClient> client() {
    return dtf::platform::make_https_client_trusting_ca_for_testing(ca_->cert_pem());
  }

  static dtf::testing::TestCertificateAuthority* ca_;
  static dtf::testing::TestCertificate* certificate_;
};

dtf::testing::TestCertificateAuthority* HttpsClient::ca_ = nullptr;
dtf::testing::TestCertificate* HttpsClient::certificate_ = nullptr;

TlsTestServer::Handler reply(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return [=](const dtf::testing::ReceivedRequest&) {
    return std::vector<ServerStep>{{http_response_text(status, headers, body)}};
  };
}

TEST_F(HttpsClient, PlainHttpIsRefusedBeforeAnyNetworkUse) {
  auto server = serve(reply(200, "never"));
  HttpRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
  const HttpResponse response = dtf::net::send_default_http_request(request);
  EXPECT_EQ(response.error, "URL must use HTTPS");
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.status_code, 0);
  EXPECT_TRUE(response.final_url.empty());
  EXPECT_EQ(server->accepted_connections(), 0);
}

TEST_F(HttpsClient, RequestIsSentAsBuiltAndAnErrorStatusIsASuccessfulTransport) {
  auto server = serve(reply(404, "no such thing", {{"X-Reason", " missing "}}));
  HttpRequest request;
  request.method = dtf::net::HttpMethod::Post;
  request.url = server->url("/api/v1/upload?kind=log");
  request.headers = {{"X-Token", "first"}, {"", "dropped"}, {"x-token", "second"}, {"User-Agent", "from-headers"},
                     {"X-Empty", ""}};
  const std::string payload = "{\"a\":1}";
  request.body.assign(payload.begin(), payload.end());
  request.service_label = "diagnostics";

  const HttpResponse response = client()->send(request);
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.error_code, 0);
  EXPECT_EQ(response.status_code, 404);
  EXPECT_EQ(body_text(response), "no such thing");
  ASSERT_NE(header(response, "X-Reason"), nullptr);
  EXPECT_EQ(*header(response, "X-Reason"), "missing");
  EXPECT_EQ(response.final_url, request.url);
  EXPECT_FALSE(response.timed_out || response.tls_error || response.response_too_large);

  const auto received = server->requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/api/v1/upload?kind=log");
  EXPECT_EQ(received[0].body, payload);
  EXPECT_EQ(received[0].headers.at("x-token"), "second");
  EXPECT_EQ(received[0].headers.at("x-empty"), "");
  EXPECT_EQ(received[0].headers.at("user-agent"), "zuvra_http/1.0");
  EXPECT_EQ(received[0].headers.count("cookie"), 0u);
}

TEST_F(HttpsClient, MethodsAndUserAgentReachTheServer) {
  auto server = serve(reply(204, ""));
  struct Case { dtf::net::HttpMethod method; const char* token; };
  for (const Case c : {Case{dtf::net::HttpMethod::Get, "GET"}, Case{dtf::net::HttpMethod::Put, "PUT"},
                       Case{dtf::net::HttpMethod::Delete, "DELETE"}, Case{dtf::net::HttpMethod::Patch, "PATCH"},
                       Case{dtf::net::HttpMethod::Head, "HEAD"}}) {
    HttpRequest request;
    request.method = c.method;
    request.url = server->url("/m");
    request.user_agent = "ZUVRA/3.1 (update)";
    const HttpResponse response = client()->send(request);
    EXPECT_EQ(response.status_code, 204) << c.token << ": " << response.error;
  }
  const auto received = server->requests();
  ASSERT_EQ(received.size(), 5u);
  const char* tokens[] = {"GET", "PUT", "DELETE", "PATCH", "HEAD"};
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].method, tokens[i]);
    EXPECT_EQ(received[i].headers.at("user-agent"), "ZUVRA/3.1 (update)");
  }
}

TEST_F(HttpsClient, UntrustedCertificateIsATlsError) {
  auto server = serve(reply(200, "secret"));
  HttpRequest request;
  request.url = server->url("/");
  // The default client trusts only the system store, which does not hold
  // the test CA.
  const HttpResponse response = dtf::net::send_default_http_request(request);
  EXPECT_TRUE(response.tls_error);
  EXPECT_EQ(response.error.rfind("libcurl request failed (domain=", 0), 0u) << response.error;
  EXPECT_NE(response.error_code, 0);
  EXPECT_EQ(response.status_code, 0);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.final_url, request.url);
}

TEST_F(HttpsClient, CertificateForAnotherHostIsATlsError) {
  const auto other = ca_->issue_server_certificate("DNS:updates.example.com");
  TlsTestServer server(other, reply(200, "secret"));
  HttpRequest request;
  request.url = server.url("/");
  const HttpResponse response = client()->send(request);
  EXPECT_TRUE(response.tls_error) << response.error;
  EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpsClient, BodyOverTheCapStopsTheTransferWithAnErrorNamingTheCap) {
  // 1500 bytes in chunks of 600 with a 1000-byte cap: the first chunk fits,
  // the second would not.
  auto server = serve([](const dtf::testing::ReceivedRequest&) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\nConnection: close\r\n\r\n";
    return std::vector<ServerStep>{{head + std::string(600, 'a'), 60}, {std::string(600, 'b'), 60},
                                   {std::string(300, 'c'), 0}};
  });
  HttpRequest request;
  request.url = server->url("/big");
  request.max_response_bytes = 1000;
  const HttpResponse response = client()->send(request);
  EXPECT_TRUE(response.response_too_large);
  EXPECT_EQ(response.error,
            "The HTTP response body is larger than the size cap of 1000 bytes; the transfer was stopped after 600 "
            "bytes.");
  EXPECT_NE(response.error_code, 0);
  EXPECT_FALSE(response.timed_out || response.tls_error);
  EXPECT_EQ(response.status_code, 200);
  EXPECT_EQ(body_text(response), std::string(600, 'a'));
}

TEST_F(HttpsClient, BodyOfExactlyTheCapIsAccepted) {
  auto server = serve(reply(200, std::string(1000, 'z')));
  HttpRequest request;
  request.url = server->url("/");
  request.max_response_bytes = 1000;
  const HttpResponse response = client()->send(request);
  EXPECT_FALSE(response.response_too_large);
  EXPECT_EQ(response.error, "");
  EXPECT_EQ(response.body.size(), 1000u);
}

TEST_F(HttpsClient, RedirectIsReturnedOrFollowedAsAsked) {
  std::unique_ptr<TlsTestServer> server;
  server = serve([&server](const dtf::testing::ReceivedRequest& r) {
    if (r.target == "/old") return std::vector<ServerStep>{{http_response_text(302, {{"Location", server->url("/new")}}, "")}};
    return std::vector<ServerStep>{{http_response_text(200, {}, "moved here")}};
  });
  HttpRequest request;
  request.url = server->url("/old");
  HttpResponse response = client()->send(request);
  EXPECT_EQ(response.status_code, 302);
  ASSERT_NE(header(response, "Location"), nullptr);
  EXPECT_EQ(*header(response, "Location"), server->url("/new"));
  EXPECT_EQ(response.final_url, request.url);
  EXPECT_EQ(response.error, "");

  request.follow_redirects = true;
  response = client()->send(request);
  EXPECT_EQ(response.status_code, 200);
  EXPECT_EQ(body_text(response), "moved here");
  EXPECT_EQ(response.final_url, server->url("/new"));
  EXPECT_EQ(header(response, "Location"), nullptr);
}

TEST_F(HttpsClient, RedirectNeverLeavesHttps) {
  std::unique_ptr<TlsTestServer> server;
  server = serve([&server](const dtf::testing::ReceivedRequest&) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(server->port()) + "/plain";
    return std::vector<ServerStep>{{http_response_text(302, {{"Location", plain}}, "")}};
  });
  HttpRequest request;
  request.url = server->url("/start");
  request.follow_redirects = true;
  const HttpResponse response = client()->send(request);
  EXPECT_FALSE(response.error.empty());
  EXPECT_TRUE(response.tls_error) << response.error;
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.final_url, request.url);
  // Only the HTTPS request itself ever reached the port.
  EXPECT_EQ(server->accepted_connections(), 1);
}

TEST_F(HttpsClient, CancelWhileWaitingEndsTheCallPromptly) {
  auto server = serve([](const dtf::testing::ReceivedRequest&) {
    return std::vector<ServerStep>{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 3000}};
  });
  HttpRequest request;
  request.url = server->url("/slow");
  const auto start = Clock::now();
  request.cancel_requested = [start] { return Clock::now() - start >= std::chrono::milliseconds(100); };
  const HttpResponse response = client()->send(request);
  const auto elapsed = Clock::now() - start;
  EXPECT_EQ(response.error_code, 999);
  EXPECT_EQ(response.error, "HTTP request cancelled by caller");
  EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST_F(HttpsClient, CancelBeforeTransportTouchesNothing) {
  auto server = serve(reply(200, ""));
  HttpRequest request;
  request.url = server->url("/");
  request.cancel_requested = [] { return true; };
  const HttpResponse response = client()->send(request);
  EXPECT_EQ(response.error_code, 999);
  EXPECT_EQ(response.error, "HTTP request cancelled before transport");
  EXPECT_EQ(server->accepted_connections(), 0);
}

TEST_F(HttpsClient, SilentServerHitsTheIdleTimeoutOrTheDeadline) {
  auto server = serve([](const dtf::testing::ReceivedRequest&) {
    return std::vector<ServerStep>{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", 3000}};
  });
  HttpRequest request;
  request.url = server->url("/stall");
  request.receive_timeout_ms = 200;
  HttpResponse response = client()->send(request);
  EXPECT_TRUE(response.timed_out);
  EXPECT_EQ(response.error_code, 1001);
  EXPECT_EQ(response.error.rfind("libcurl request failed (domain=CURLcode code=28): ", 0), 0u) << response.error;
  EXPECT_EQ(response.status_code, 200);

  request.receive_timeout_ms = 0;
  request.total_timeout_ms = 250;
  response = client()->send(request);
  EXPECT_TRUE(response.timed_out);
  EXPECT_EQ(response.error_code, 1001);
  EXPECT_EQ(response.error, "libcurl request exceeded the overall timeout deadline");
}

TEST(HttpClientRequest, InvalidHeadersAndEncodingsAreRefusedBeforeTransport) {
  struct Case {
    std::vector<dtf::net::HttpHeader> headers;
    std::string user_agent;
    std::string url;
    const char* error;
  };
  const std::vector<Case> cases = {
      {{{"X:Y", "v"}}, "", "https://127.0.0.1:1/", "Invalid HTTP header"},
      {{{"X-A", "line\r\nInjected: yes"}}, "", "https://127.0.0.1:1/", "Invalid HTTP header"},
      {{{"X-A\n", "v"}}, "", "https://127.0.0.1:1/", "Invalid HTTP header"},
      {{{"X-A", std::string("cut\0here", 8)}}, "", "https://127.0.0.1:1/", "Invalid HTTP header"},
      {{{"X-A", "\xC3\x28"}}, "", "https://127.0.0.1:1/", "Invalid HTTP header encoding"},
      {{}, "agent\xFF", "https://127.0.0.1:1/", "Invalid HTTP user-agent encoding"},
      {{}, "", "https://127.0.0.1:1/a b", "Invalid HTTP request encoding"},
      {{}, "", "https://127.0.0.1:1/\xFF", "Invalid HTTP request encoding"},
      {{}, "", "https://user@127.0.0.1/", "URL host is empty or contains user info"},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = c.url;
    request.headers = c.headers;
    request.user_agent = c.user_agent;
    const HttpResponse response = dtf::net::send_default_http_request(request);
    EXPECT_EQ(response.error, c.error) << c.url;
    EXPECT_EQ(response.error_code, 0);
    EXPECT_EQ(response.status_code, 0);
  }
}

TEST(HttpClientRequest, OverallTimeoutIsTheSumOfDefaultsBoundedByTheTotal) {
  using dtf::net::http_detail::overall_timeout_ms;
  HttpRequest request;
  EXPECT_EQ(overall_timeout_ms(request), 30000);
  request.connect_timeout_ms = 5000;
  request.send_timeout_ms = 10000;
  request.receive_timeout_ms = 10000;
  request.total_timeout_ms = 15000;
  EXPECT_EQ(overall_timeout_ms(request), 15000);
  request.total_timeout_ms = 40000;
  EXPECT_EQ(overall_timeout_ms(request), 25000);
  request.connect_timeout_ms = -3;
  EXPECT_EQ(overall_timeout_ms(request), 25000);
}

}  // namespace
