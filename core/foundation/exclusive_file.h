#pragma once

// A file the program creates itself (exclusive creation, mode 0600) and
// removes again when it goes out of scope, unless the owner keeps it with
// release_path. Used where a failed write must never leave a partial file
// or overwrite someone else's.

#include <cstddef>
#include <string>

namespace dtf {

class ExclusiveFile {
 public:
  explicit ExclusiveFile(std::string path);
  ~ExclusiveFile();
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // 0 created, 1 the path already exists (error left empty), 2 any other
  // failure (the system's text). Only one attempt per object.
  int create(std::string& error, bool unlink_after_create = false);
  bool write_all(const void* bytes, std::size_t length, std::string& error);
  bool sync(std::string& error);
  bool close(std::string& error);
  void release_path();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool attempted_ = false;
  bool created_ = false;
  bool released_ = false;
};

}  // namespace dtf
