#pragma once

// Moving rows into a nest as one list operation: the whole list is checked
// against its invariants first, the selection is resolved (loose files,
// files of other nests, whole nests), every moved row is renamed into the
// target nest's id scheme, nests the move empties are dropped, and the
// moved rows end up directly behind the target's existing files. Either the
// whole move happens or the list is left exactly as it was.

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/contract/preparation_row.h"

namespace dtf::qtui {

struct PreparationNestMoveIdChange {
  std::string old_id;
  std::string new_id;
};

// ok with changes; not ok with an error (list untouched); not ok without an
// error: nothing in the selection could move (list untouched).
struct PreparationNestMoveResult {
  bool ok = false;
  std::size_t moved_count = 0;
  std::vector<PreparationNestMoveIdChange> id_changes;  // in the moved rows' old list order
  std::vector<std::string> removed_nest_ids;            // in list order
  std::string error;
};

PreparationNestMoveResult move_preparation_rows_to_nest(std::vector<PreparationRow>& rows,
                                                        const std::vector<std::string>& selected_ids,
                                                        const std::string& target_nest_id);

}  // namespace dtf::qtui
