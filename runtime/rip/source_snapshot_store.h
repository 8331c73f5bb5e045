#pragma once

// The immutable copies of the sources of one Send to RIP batch. The
// pre-RIP check stages them on its own thread; the batch hook then moves
// every source path of the requests to its copy, so a queued job never
// reads the operator's own files, which may change while the job waits.

#include <map>
#include <string>

namespace dtf::gui::runtime {

class ProductGuiRipSourceSnapshotBatch {
 public:
  // True once every listed source has its immutable copy.
  bool staged = false;
  // Why staging failed; may be empty.
  std::string error_text;
  // Path key of a source -> the path of its copy.
  std::map<std::string, std::string> snapshots;

  // The copy of that source, or "" when the batch holds none.
  std::string snapshot_path(const std::string& source_path) const;
};

namespace rip_source_snapshot_detail {

// The absolute form of the path (as given when it cannot be made absolute),
// lexically normal, every '\' turned into '/'; "" for "".
std::string path_key(const std::string& path);

}  // namespace rip_source_snapshot_detail

}  // namespace dtf::gui::runtime
