#pragma once

// A working folder for this process with its verified processed-preview
// cache area, for tests of files the runtime may own and delete there. The
// process's working folder is cleared again when the object goes.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/files/working_folder.h"
#include "testing/support/test_support.h"

namespace dtf::testing {

class SessionCacheArea {
 public:
  SessionCacheArea() {
    folder_ = (dir_.path() / "work").string();
    std::filesystem::create_directories(folder_);
    configure_working_folder_for_session(folder_);
    std::string error;
    cache_ = prepare_working_folder_area(folder_, WorkingFolderArea::ProcessedPreviewCache, &error);
    if (cache_.empty()) throw std::runtime_error("processed preview cache area: " + error);
  }
  ~SessionCacheArea() { configure_working_folder_for_session(""); }
  SessionCacheArea(const SessionCacheArea&) = delete;
  SessionCacheArea& operator=(const SessionCacheArea&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  const std::string& folder() const { return folder_; }
  const std::filesystem::path& cache() const { return cache_; }

 private:
  TempDir dir_;
  std::string folder_;
  std::filesystem::path cache_;
};

}  // namespace dtf::testing
