#pragma once

#include <cstdint>
#include <string>

namespace dtf {

enum class ConfinedReadStatus : std::int32_t {
  ok = 0,
  // Missing, unreadable by permission, or a path that does not resolve.
  cannot_open = 1,
  // The file opened, symbolic links followed, lies outside the folder.
  outside_folder = 2,
  // The file holds more bytes than the cap.
  too_large = 3,
  // Not a regular file, or a read error.
  cannot_read = 4,
};

struct ConfinedReadResult {
  ConfinedReadStatus status = ConfinedReadStatus::cannot_open;
  // English sentence naming the path; empty for ok.
  std::string message;
};

// Reads the whole regular file at `path`, never more than `max_bytes` (0: no
// cap), and only when the file it opens lies inside `folder`. Symbolic links
// are followed on both sides, so a link that stays inside the folder is
// fine and one that leads out of it is refused. The check is made on the
// opened descriptor itself, so a link swapped between a check and the read
// cannot redirect the read. `bytes` is cleared first and is empty after
// every failure.
ConfinedReadResult read_file_inside_folder_bounded(const std::string& folder, const std::string& path,
                                                   std::uint64_t max_bytes, std::string& bytes);

}  // namespace dtf
