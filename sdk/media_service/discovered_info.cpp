#include "sdk/media_service/discovered_info.h"

namespace msc {

DiscoveredInfo::DiscoveredInfo(std::string ip, std::string version)
    : m_ip(std::move(ip)), m_version(std::move(version)), m_record{} {
  m_record.ip = m_ip.c_str();
  m_record.version = m_version.c_str();
  m_record.reserved = 0;
  m_record.next = nullptr;
}

_ServerInfo_t* DiscoveredInfoManager::CreateServerNode(const std::string& ip, const std::string& version) {
  m_groups.emplace_back();
  return m_groups.back().emplace_back(ip, version).Record();
}

void DiscoveredInfoManager::AddServerNode(_ServerInfo_t* first, const std::string& ip, const std::string& version) {
  for (auto& group : m_groups) {
    if (group.empty() || group.front().Record() != first) continue;
    _ServerInfo_t* previous = group.back().Record();
    previous->next = group.emplace_back(ip, version).Record();
    return;
  }
}

void DiscoveredInfoManager::Delete(_ServerInfo_t* first) {
  if (first == nullptr) return;
  for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
    if (!it->empty() && it->front().Record() == first) {
      m_groups.erase(it);
      return;
    }
  }
}

}  // namespace msc
