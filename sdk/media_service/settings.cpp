#include "sdk/media_service/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "sdk/common/debug_folder.h"

namespace msc {
namespace {

const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

uint16_t port_setting(const char* name, uint16_t fallback) {
  const char* value = env(name);
  if (value == nullptr) return fallback;
  unsigned port = 0;
  const char* end = value + std::strlen(value);
  const auto [ptr, ec] = std::from_chars(value, end, port);
  if (ec != std::errc() || ptr != end || port < 1 || port > 65535) return fallback;
  return static_cast<uint16_t>(port);
}

}  // namespace

std::string ClientToken() {
  static const char kShipped[] = "Mortevu";
  const char* value = env("ZUVRA_MSC_CLIENT_TOKEN");
  if (value == nullptr) return kShipped;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p <= ' ' || *p > '~') return kShipped;
  }
  return value;
}

uint16_t DiscoveryPort() { return port_setting("ZUVRA_MSC_DISCOVERY_PORT", 30558); }
uint16_t GroupDiscoveryPort() { return port_setting("ZUVRA_MSC_GROUP_DISCOVERY_PORT", 30560); }
uint16_t NotificationPort() { return port_setting("ZUVRA_MSC_NOTIFICATION_PORT", 30559); }

std::string LockFolder() {
  std::string folder = AbsoluteEnvironmentPath("ZUVRA_MSC_LOCK_FOLDER");
  if (!folder.empty()) return folder;
  std::string cache = AbsoluteEnvironmentPath("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = UserHomeFolder();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  return cache + "/Tavik/KMD Program Data/tmp";
}

Limits& CurrentLimits() {
  static Limits limits;
  return limits;
}

}  // namespace msc
