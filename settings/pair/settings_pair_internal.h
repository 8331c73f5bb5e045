#pragma once

// Shared by the settings pair access and the pair commit; not for other
// callers.

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "settings/pair/durable_storage.h"
#include "settings/pair/process_lock.h"

namespace dtf::nesting_storage {

// Serialises every pair access and commit of the process. Recursive: a
// document writer running inside a commit takes an access on the same
// thread.
std::recursive_mutex& pair_mutex();

// The pair folders whose commit runs on the calling thread.
std::set<std::string>& active_commits();

// The calling thread's shared lock of `folder`, made when it holds none.
// Nested users on one thread must share one lock: a second flock of the
// same file from this process would be refused like another process.
std::shared_ptr<ProcessLock> lock_directory(const fs::path& folder);

// The folder of a path naming one of the two documents (absolute,
// normalised, its ancestors resolved and its own last element not), or
// empty for any other path.
fs::path pair_directory(const std::string& path);

// Both documents of `folder`, each under the 1 MiB cap.
std::array<std::optional<std::string>, 2> read_pair(const fs::path& folder);

}  // namespace dtf::nesting_storage
