#pragma once

// Moving per-row entries to new row ids. The map from old to new ids is
// built once per transfer; entries are moved as map nodes, so stored values
// (metadata, effect states, task futures) are never copied.

#include <string>
#include <unordered_map>

namespace dtf::gui::runtime {

using RuntimeRowIdRemap = std::unordered_map<std::string, std::string>;

// For each old id that has an entry: the entry replaces whatever the new id
// had. Returns how many entries moved.
template <typename Map>
std::size_t rekey_rows_old_wins(Map& map, const RuntimeRowIdRemap& remap) {
  std::size_t moved = 0;
  for (const auto& [old_id, new_id] : remap) {
    if (old_id == new_id) continue;
    auto node = map.extract(old_id);
    if (node.empty()) continue;
    map.erase(new_id);
    node.key() = new_id;
    map.insert(std::move(node));
    ++moved;
  }
  return moved;
}

// Set membership moves from the old id to the new one; an id that was only
// under the new id keeps it.
template <typename Set>
void remap_row_membership(Set& set, const RuntimeRowIdRemap& remap) {
  for (const auto& [old_id, new_id] : remap) {
    if (old_id != new_id && set.erase(old_id) != 0) set.insert(new_id);
  }
}

// The new id when `id` is an old one, else `id` itself.
inline const std::string& remapped_row_id(const std::string& id, const RuntimeRowIdRemap& remap) {
  const auto it = remap.find(id);
  return it == remap.end() ? id : it->second;
}

}  // namespace dtf::gui::runtime
