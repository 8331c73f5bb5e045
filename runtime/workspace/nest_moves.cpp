#include "runtime/workspace/nest_moves.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/workspace/preparation_rows.h"

namespace dtf::qtui {
namespace {

PreparationNestMoveResult failure(std::string text) {
  PreparationNestMoveResult result;
  result.error = std::move(text);
  return result;
}

struct ListIndex {
  std::unordered_map<std::string, std::size_t> position;
  std::unordered_map<std::string, std::vector<std::size_t>> children;  // nest id -> child positions, in order
};

// Steps 1-5: unique ids, every nested row under an existing nest with a
// matching id, and each nest's files directly behind it.
std::string check_list(const std::vector<PreparationRow>& rows, ListIndex& index) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PreparationRow& row = rows[i];
    if (row.id.empty()) return "Preparation row has an empty ID.";
    if (!index.position.emplace(row.id, i).second) return "Preparation rows contain duplicate ID: " + row.id;
    if (row.kind == "nest_file") index.children[row.parent_id].push_back(i);
  }
  return {};
}

std::string check_rows(const std::vector<PreparationRow>& rows, const ListIndex& index) {
  for (const PreparationRow& row : rows) {
    if (row.kind == "nest_file") {
      auto parent = index.position.find(row.parent_id);
      if (parent == index.position.end() || rows[parent->second].kind != "nest") {
        return "Nested row has a missing or invalid parent: " + row.id;
      }
      if (nested_source_id(row).empty()) return "Nested row has an invalid ID for its parent: " + row.id;
    } else if (row.kind == "nest" && nest_key_from_row_id(row.id).empty()) {
      return "Nest row has an invalid ID: " + row.id;
    }
  }
  for (const auto& [nest_id, positions] : index.children) {
    const std::size_t nest = index.position.at(nest_id);
    for (std::size_t k = 0; k < positions.size(); ++k) {
      if (positions[k] != nest + 1 + k) return "Nested rows are not contiguous for parent: " + nest_id;
    }
  }
  return {};
}

}  // namespace

PreparationNestMoveResult move_preparation_rows_to_nest(std::vector<PreparationRow>& rows,
                                                        const std::vector<std::string>& selected_ids,
                                                        const std::string& target_nest_id) {
  ListIndex index;
  if (std::string error = check_list(rows, index); !error.empty()) return failure(std::move(error));
  auto target = index.position.find(target_nest_id);
  if (target == index.position.end()) return failure("Target nest is missing: " + target_nest_id);
  if (rows[target->second].kind != "nest") return failure("Target row is not a nest: " + target_nest_id);
  const std::string target_key = nest_key_from_row_id(target_nest_id);
  if (target_key.empty()) return failure("Target nest has an invalid ID: " + target_nest_id);
  if (std::string error = check_rows(rows, index); !error.empty()) return failure(std::move(error));

  // Step 6: the move set and the selected nests.
  std::unordered_set<std::string> moving;
  std::vector<std::string> selected_nests;
  for (const std::string& id : selected_ids) {
    auto found = index.position.find(id);
    if (found == index.position.end()) return failure("Selected preparation row is missing: " + id);
    const PreparationRow& row = rows[found->second];
    if (row.kind == "file") {
      if (row.id.rfind("file:", 0) != 0) return failure("File row has an invalid ID: " + row.id);
      moving.insert(row.id);
    } else if (row.id == target_nest_id || (row.kind == "nest_file" && row.parent_id == target_nest_id)) {
      continue;  // already where it is asked to go
    } else if (row.kind == "nest") {
      selected_nests.push_back(row.id);
      auto children = index.children.find(row.id);
      if (children != index.children.end()) {
        for (std::size_t child : children->second) moving.insert(rows[child].id);
      }
    } else if (row.kind == "nest_file") {
      moving.insert(row.id);
    } else {
      return failure("Selected preparation row has unsupported kind: " + id);
    }
  }

  // Steps 7-8: new ids in list order, never clashing with a staying row or
  // with each other.
  PreparationNestMoveResult result;
  std::unordered_map<std::string, std::string> new_ids;
  std::unordered_set<std::string> handed_out;
  std::unordered_map<std::string, std::size_t> moving_children_of;
  for (const PreparationRow& row : rows) {
    if (moving.count(row.id) == 0) continue;
    const std::string source_id = row.kind == "file" ? row.id : nested_source_id(row);
    if (source_id.empty()) return failure("Cannot derive source ID for row: " + row.id);
    std::string new_id = "nestfile:" + target_key + ":" + source_id;
    const bool taken_by_staying_row = index.position.count(new_id) != 0 && moving.count(new_id) == 0;
    if (taken_by_staying_row || !handed_out.insert(new_id).second) {
      return failure("Moving rows would create duplicate ID: " + new_id);
    }
    if (row.kind == "nest_file") ++moving_children_of[row.parent_id];
    result.id_changes.push_back({row.id, new_id});
    new_ids.emplace(row.id, std::move(new_id));
  }

  // Steps 9-10: nests left empty by the move, and selected empty nests.
  std::unordered_set<std::string> removed;
  for (const auto& [nest_id, count] : moving_children_of) {
    auto children = index.children.find(nest_id);
    if (nest_id != target_nest_id && children != index.children.end() && children->second.size() == count) {
      removed.insert(nest_id);
    }
  }
  for (const std::string& nest_id : selected_nests) {
    if (index.children.count(nest_id) == 0) removed.insert(nest_id);
  }
  for (const PreparationRow& row : rows) {
    if (removed.count(row.id) != 0) result.removed_nest_ids.push_back(row.id);
  }
  if (result.id_changes.empty() && removed.empty()) return PreparationNestMoveResult{};

  // Steps 12-13: one pass; the moved rows join the target behind its files.
  std::vector<PreparationRow> moved;
  std::vector<PreparationRow> kept;
  kept.reserve(rows.size());
  for (PreparationRow& row : rows) {
    auto renamed = new_ids.find(row.id);
    if (renamed != new_ids.end()) {
      row.id = renamed->second;
      row.parent_id = target_nest_id;
      row.kind = "nest_file";
      row.can_edit_single_copy = false;
      row.edit_single_copy_active = false;
      moved.push_back(std::move(row));
    } else if (removed.count(row.id) == 0) {
      kept.push_back(std::move(row));
    }
  }
  auto insert_at = std::find_if(kept.begin(), kept.end(), [&](const PreparationRow& row) { return row.id == target_nest_id; });
  ++insert_at;
  while (insert_at != kept.end() && insert_at->kind == "nest_file" && insert_at->parent_id == target_nest_id) ++insert_at;
  result.moved_count = moved.size();
  kept.insert(insert_at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  rows = std::move(kept);
  result.ok = true;
  return result;
}

}  // namespace dtf::qtui
