#pragma once

#include <string_view>

#include "settings/pair/pair_commit_format.h"

namespace dtf::nesting_storage {

// Brings a settings folder whose pair commit was cut short back to a state
// without a commit under way: an unfinished commit is rolled back to the
// old pair, a committed one kept, the staging files removed. Nothing is
// removed or overwritten unless its bytes are exactly what the journal
// says; anything else stops with a sentence and leaves every file in
// place. Every step is safe to repeat after a crash. Runs under the pair
// mutex and the folder's process lock, which the callers hold.
// Checkpoints: "before_rollback_second", "after_rollback_second",
// "before_rollback_first", "after_rollback_first", "before_cleanup".
void recover(const fs::path& folder, const Checkpoint& checkpoint);

// Removes the candidates, staging files, anchor, journal and staging folder
// of a finished or rolled-back commit.
void cleanup(const fs::path& folder, const Journal& journal);

// Removes the file only when it is exactly `expected` (checked again by a
// version-checked removal); nothing there is fine.
void remove_owned_payload(const fs::path& path, std::string_view expected);

}  // namespace dtf::nesting_storage
