#pragma once

#include <array>
#include <functional>
#include <string>

#include "settings/pair/settings_pair_access.h"

namespace dtf {

// The statuses of a pair commit; the user interface picks its localised
// sentence by the number.
struct NestingSettingsPairCommitStatus {
  static constexpr int stale_snapshot = 1;         // a file changed since the snapshot; nothing written
  static constexpr int saved = 2;                  // the new pair is live
  static constexpr int saved_cleanup_pending = 3;  // live, staging files remain
  static constexpr int saved_after_recovery = 4;   // live, finished by the recovery
  static constexpr int not_saved = 5;              // the old pair is live
  static constexpr int recovery_unresolved = 6;    // the folder needs recovery
};

struct NestingSettingsPairCommitResult {
  bool saved = false;
  bool recovery_required = false;
  std::string message;
  int status = 0;
};

// Writer i receives the path of a staging file and writes the complete new
// document i ("settings.json", "hotfolder_settings.json") there.
using NestingSettingsPairWriters = std::array<std::function<bool(const std::string&)>, 2>;

// Replaces both documents of the snapshot's folder together or not at all,
// across a crash or power loss at any instant: a commit cut short is rolled
// back or forward by the recovery of the next pair access. Refuses (status
// 1) when either file changed since the snapshot. `checkpoint` (may be
// empty) is called with the name of every step passed. Never throws.
NestingSettingsPairCommitResult commit_nesting_settings_pair(const NestingSettingsPairSnapshot& snapshot,
                                                             const NestingSettingsPairWriters& writers,
                                                             const std::function<void(const char*)>& checkpoint);

}  // namespace dtf
