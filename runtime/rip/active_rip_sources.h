#pragma once

// The preparation rows whose RIP job is queued or running. A row in the set
// is locked against structural edits and shown as RIP-bound; removals of its
// source wait until it leaves the set.

#include <set>
#include <string>

namespace dtf::gui::runtime {

class ProductGuiActiveRipSourceSession {
 public:
  bool contains(const std::string& row_id) const { return row_ids_.count(row_id) != 0; }
  const std::set<std::string>& row_ids() const { return row_ids_; }
  std::set<std::string>& row_ids() { return row_ids_; }

 private:
  std::set<std::string> row_ids_;
};

}  // namespace dtf::gui::runtime
