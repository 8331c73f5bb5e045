#pragma once

// Moving MDX media files between this machine and a management server: a
// download stores the server's file of a media id in a folder, an upload
// sends a file and returns the media id the server gave it. Each transfer
// first asks the server for its identity and checks its version.

#include <cstdint>
#include <filesystem>
#include <string>

namespace msc {

// Uploads an MDX file and reads the id its reply names under the key: 0 and
// the id, or -12 when the server refused the file or its reply names no
// whole id (an error page answered with 200 is no accepted file). Lines of
// the trace log go under the function name.
int PostMdxForId(const std::string& host, int port, const std::string& path, const std::filesystem::path& file,
                 bool compatibility, const std::string& key, const char* function, uint64_t& id);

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
