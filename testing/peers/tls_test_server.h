#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dtf::testing {

// A certificate and its private key, both PEM.
struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

// A throw-away CA made at test time, able to issue server certificates.
class TestCertificateAuthority {
 public:
  TestCertificateAuthority();
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::string& cert_pem() const { return ca_.cert_pem; }
  // A server certificate for the given subjectAltName ("DNS:localhost,IP:127.0.0.1").
  TestCertificate issue_server_certificate(const std::string& subject_alt_names) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TestCertificate ca_;
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

// What the server does for one request: write `bytes`, then pause
// `pause_ms`, step by step (so tests can send a body in chunks or stall).
struct ServerStep {
  std::string bytes;
  int pause_ms = 0;
};

// "HTTP/1.1 <status> X", the headers, Content-Length and Connection: close,
// then the body.
std::string http_response_text(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& body);

// An HTTPS/1.1 server on 127.0.0.1 with an ephemeral port, one thread per
// connection, one request per connection.
class TlsTestServer {
 public:
  using Handler = std::function<std::vector<ServerStep>(const ReceivedRequest&)>;

  TlsTestServer(const TestCertificate& certificate, Handler handler);
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  int accepted_connections() const { return accepted_.load(); }
  std::vector<ReceivedRequest> requests() const;

 private:
  void accept_loop();
  void serve(int fd);

  struct SslContext;
  std::unique_ptr<SslContext> ctx_;
  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace dtf::testing
