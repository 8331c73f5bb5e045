#pragma once

#include <memory>
#include <string>

#include "platform/https/http_client.h"

namespace dtf::platform {

// Test seam: an HTTPS client that trusts exactly the CA certificates in
// `ca_pem` instead of the system store, so tests can talk to a loopback
// server with a certificate made at test time. Peer and host verification
// stay on. Production code uses net::make_default_http_client().
std::unique_ptr<net::HttpClient> make_https_client_trusting_ca_for_testing(std::string ca_pem);

}  // namespace dtf::platform
