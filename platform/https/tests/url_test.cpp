#include "platform/https/url.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dtf::net::parse_http_url;

struct UrlCase {
  const char* url;
  bool require_https;
  bool ok;
  const char* host_or_error;
  int port;
  const char* path;
  bool https;
};

TEST(UrlHelpers, ParseHttpUrlAcceptsAndRefusesAsDocumented) {
  const std::vector<UrlCase> cases = {
      {"  HTTPS://Updates.Example.COM:8443/api/v1/check?channel=stable#top \t", true, true, "updates.example.com", 8443,
       "/api/v1/check?channel=stable", true},
      {"https://example.com", true, true, "example.com", 443, "/", true},
      {"http://example.com?x=1", false, true, "example.com", 80, "/?x=1", false},
      {"https://example.com#frag", true, true, "example.com", 443, "/", true},
      {"https://example.com:/x", true, true, "example.com", 443, "/x", true},
      {"https://example.com:00443/", true, true, "example.com", 443, "/", true},
      {"https://[::1]:8080/x", true, true, "::1", 8080, "/x", true},
      {"https://[FE80::1]", true, true, "FE80::1", 443, "/", true},
      {"https://10.0.0.1:65535/", true, true, "10.0.0.1", 65535, "/", true},
      {"https://user:pw@example.com/", true, false, "URL host is empty or contains user info"},
      {"https:///path", true, false, "URL host is empty or contains user info"},
      {"https://[]:8080/", true, false, "Invalid IPv6 URL host"},
      {"https://[::1/", true, false, "Invalid IPv6 URL host"},
      {"https://[::1]x/", true, false, "Invalid URL authority"},
      {"https://:443/", true, false, "URL host is empty"},
      {"https://example.com:0/", true, false, "URL port is out of range"},
      {"https://example.com:65536/", true, false, "URL port is out of range"},
      {"https://example.com:99999999999999999999/", true, false, "URL port is out of range"},
      {"https://example.com:8a/", true, false, "URL port is invalid"},
      {"https://bad_host.example.com/", true, false, "URL host contains unsupported characters"},
      {"ftp://example.com/", false, false, "URL scheme must be http or https"},
      {"example.com", false, false, "URL must include http or https scheme"},
      {"://example.com", false, false, "URL must include http or https scheme"},
      {"a:", false, false, "URL must include http or https scheme"},
      {"http://example.com/", true, false, "URL must use HTTPS"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parsed = parse_http_url(c.url, c.require_https);
    EXPECT_EQ(parsed.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(parsed.host, c.host_or_error);
      EXPECT_EQ(parsed.port, c.port);
      EXPECT_EQ(parsed.path, c.path);
      EXPECT_EQ(parsed.https, c.https);
      EXPECT_EQ(parsed.scheme, c.https ? "https" : "http");
      EXPECT_TRUE(parsed.error.empty());
    } else {
      EXPECT_EQ(parsed.error, c.host_or_error);
    }
  }
}

TEST(UrlHelpers, JoinOriginAndEndpointPutsExactlyOneSlashBetween) {
  using dtf::net::join_origin_and_endpoint;
  EXPECT_EQ(join_origin_and_endpoint(" https://api.example.com// ", "v1/check"), "https://api.example.com/v1/check");
  EXPECT_EQ(join_origin_and_endpoint("https://api.example.com//", "/v1/check"), "https://api.example.com/v1/check");
  EXPECT_EQ(join_origin_and_endpoint("https://api.example.com", ""), "https://api.example.com/");
  EXPECT_EQ(join_origin_and_endpoint("https://api.example.com", " x"), "https://api.example.com/ x");
}

TEST(UrlHelpers, ExtractHttpsHostLowerReportsTheParserMessage) {
  std::string host = "stale";
  std::string error;
  EXPECT_TRUE(dtf::net::extract_https_host_lower("https://Chat.Example.ORG/ws", host, &error));
  EXPECT_EQ(host, "chat.example.org");

  host = "stale";
  EXPECT_FALSE(dtf::net::extract_https_host_lower("http://chat.example.org/", host, &error));
  EXPECT_EQ(host, "");
  EXPECT_EQ(error, "URL must use HTTPS");
  EXPECT_FALSE(dtf::net::extract_https_host_lower("nonsense", host, nullptr));
}

TEST(UrlHelpers, MethodTokens) {
  using dtf::net::HttpMethod;
  using dtf::net::http_method_token;
  EXPECT_EQ(http_method_token(HttpMethod::Get), "GET");
  EXPECT_EQ(http_method_token(HttpMethod::Post), "POST");
  EXPECT_EQ(http_method_token(HttpMethod::Put), "PUT");
  EXPECT_EQ(http_method_token(HttpMethod::Delete), "DELETE");
  EXPECT_EQ(http_method_token(HttpMethod::Patch), "PATCH");
  EXPECT_EQ(http_method_token(HttpMethod::Head), "HEAD");
  EXPECT_EQ(http_method_token(static_cast<HttpMethod>(9)), "GET");
}

TEST(UrlHelpers, RobustnessRandomUrlsKeepTheInvariants) {
  std::mt19937 rng(20240611);
  static constexpr char kAlphabet[] = "htps:/[]@?#.-_019aZ \t\r\n%\xC3\xFF\0";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string url = i % 2 == 0 ? "https://" : "";
    const int len = static_cast<int>(rng() % 40);
    for (int j = 0; j < len; ++j) url += alphabet[rng() % alphabet.size()];
    const auto parsed = parse_http_url(url, i % 3 == 0);
    if (parsed.ok) {
      EXPECT_FALSE(parsed.host.empty());
      ASSERT_FALSE(parsed.path.empty());
      EXPECT_EQ(parsed.path.front(), '/');
      EXPECT_EQ(parsed.path.find('#'), std::string::npos);
      EXPECT_GE(parsed.port, 1);
      EXPECT_LE(parsed.port, 65535);
    } else {
      EXPECT_FALSE(parsed.error.empty());
    }
  }
}

}  // namespace
