#pragma once

// The results of server searches, kept for the C interface: one group per
// search, one entry per accepted reply, each entry with the C record that
// MSC_SearchServers hands out. Entries never move while they exist, so the
// records' pointers stay valid until the group is deleted.

#include <list>
#include <string>

#include "sdk/media_service/msc_api.h"

namespace msc {

class DiscoveredInfo {
 public:
  DiscoveredInfo(std::string ip, std::string version);
  virtual ~DiscoveredInfo() = default;
  DiscoveredInfo(const DiscoveredInfo&) = delete;
  DiscoveredInfo& operator=(const DiscoveredInfo&) = delete;

  _ServerInfo_t* Record() { return &m_record; }

 private:
  std::string m_ip;
  std::string m_version;
  _ServerInfo_t m_record;
};

class DiscoveredInfoManager {
 public:
  DiscoveredInfoManager() = default;
  virtual ~DiscoveredInfoManager() = default;

  _ServerInfo_t* CreateServerNode(const std::string& ip, const std::string& version);
  void AddServerNode(_ServerInfo_t* first, const std::string& ip, const std::string& version);
  // Frees the group whose first record this is; anything else changes
  // nothing.
  void Delete(_ServerInfo_t* first);
  void Clear() { m_groups.clear(); }
  size_t GroupCount() const { return m_groups.size(); }

 private:
  std::list<std::list<DiscoveredInfo>> m_groups;
};

}  // namespace msc
