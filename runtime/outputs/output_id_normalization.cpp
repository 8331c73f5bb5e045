// Which ready outputs a selection stands for: kept apart from the rest of
// the coordinator because selections, saves and sends all resolve ids this way.
#include <set>

#include "runtime/outputs/output_queue_coordinator.h"

namespace dtf::gui::runtime {

std::vector<std::string> ProductGuiOutputQueueCoordinator::normalized_ids(const std::vector<std::string>& ids,
                                                                          const std::string& group_kind) const {
  const std::set<std::string> named(ids.begin(), ids.end());
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    if (id.empty() || seen.count(id) != 0) continue;
    const auto record = records.find(id);
    if (record == records.end()) continue;
    const std::string& parent = record->second.record_parent_id;
    if (!parent.empty() && named.count(parent) != 0) {
      const auto group = records.find(parent);
      if (group != records.end() && group->second.record_kind == group_kind) continue;
    }
    seen.insert(id);
    result.push_back(id);
  }
  return result;
}

}  // namespace dtf::gui::runtime
