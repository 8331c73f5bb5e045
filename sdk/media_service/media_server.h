#pragma once

// Moving MDX media files between this machine and a management server: a
// download stores the server's file of a media id in a folder, an upload
// sends a file and returns the media id the server gave it. Each transfer
// first asks the server for its identity and checks its version.

#include <cstdint>
#include <string>

namespace msc {

class PseudoMediaServer {
 public:
  static PseudoMediaServer& GetInstance();
  static void SetWorkingPath(const std::string& path);

  static int GetMDXFile(const std::string& server, const std::string& name, uint64_t id, const std::string& folder);
  static int GetMDXFile(const std::string& name, uint64_t id, const std::string& folder);
  static int SetMDXFile(const std::string& server, const std::string& unused, const std::string& file, uint64_t& id);
  static int SetMDXFile(const std::string& unused, const std::string& file, uint64_t& id);

  int GetMDX(const std::string& server, const std::string& name, uint64_t id, const std::string& folder,
             unsigned wait_ms) const;
  int SetMDX(const std::string& server, const std::string& unused, const std::string& file, uint64_t& id,
             unsigned wait_ms);

 private:
  std::string m_working_path;
};

}  // namespace msc
