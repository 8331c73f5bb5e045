#pragma once

// Writes a downloaded file (an ICC profile, an MDX file) so that a reader
// sees either the old file or the whole new one: the bytes go to a temporary
// file in the same folder, whose write, flush and close must all succeed
// before it is renamed over the target. A full disk or an interrupted write
// leaves the previous file as it was.

#include <filesystem>
#include <string>

namespace msc {

bool WriteFileAtomically(const std::filesystem::path& target, const std::string& bytes);

}  // namespace msc
