#pragma once

// The library's settings. Everything a site may need to change lives here
// rather than in the code: the token the management application expects from
// its clients, the UDP ports of discovery and notifications, and the folder
// of the per-printer lock files. They are read from the environment on every
// use, so a program (or a test) can set them before it opens a printer.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace msc {

// "X-TavikRigwarden-Token" of every HTTP request. ZUVRA_MSC_CLIENT_TOKEN, else
// the value the management application ships with. A value with anything but
// visible ASCII characters is ignored: it would end the header line.
std::string ClientToken();

// UDP port of the discovery requests to one address or a broadcast
// (ZUVRA_MSC_DISCOVERY_PORT, 30558), of the multicast discovery request
// (ZUVRA_MSC_GROUP_DISCOVERY_PORT, 30560) and of the notification listener
// (ZUVRA_MSC_NOTIFICATION_PORT, 30559). A value outside 1 to 65535 falls back
// to the default.
uint16_t DiscoveryPort();
uint16_t GroupDiscoveryPort();
uint16_t NotificationPort();

// Folder of the per-printer lock files: ZUVRA_MSC_LOCK_FOLDER when it is an
// absolute path, else "Tavik/KMD Program Data/tmp" in the per-user cache
// folder ($XDG_CACHE_HOME, else ~/.cache). Empty when no home is known.
std::string LockFolder();

// Bounds of the waits that depend on a peer. Every wait that another process
// or the management application could keep going for ever ends at one of
// these with a failure code.
struct Limits {
  // Largest HTTP reply body accepted; a larger announced or delivered body
  // fails the exchange before anything is allocated for it.
  std::atomic<size_t> max_body_bytes{256u << 20};
  // Waiting until every communication permit has come back.
  std::atomic<int> permit_wait_ms{30000};
  // Polling the attribute bits after the permission was withdrawn (every
  // 500 ms) and while checking the communication (every 2000 ms).
  std::atomic<int> forbid_poll_ms{30000};
  std::atomic<int> check_poll_ms{60000};
};

// The process-wide limits; tests lower them.
Limits& CurrentLimits();

}  // namespace msc
