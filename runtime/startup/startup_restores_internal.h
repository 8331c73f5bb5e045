#pragma once

// What the start-up restores share: the reading of saved ids, the file
// checks, the resolution of the file to read, and the entry points that
// take an explicit document path.

#include <cstdint>
#include <string>

#include "runtime/startup/session_restore_path.h"

namespace dtf {
struct SessionRecoveryState;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Saved documents are read whole; a larger one is refused unread.
inline constexpr std::uint64_t kStartupRestoreByteCap = 64ull * 1024 * 1024;

// The path names a regular file (links followed) without a file-system error.
bool runtime_source_path_exists_for_restore(const std::string& path);
// Raises `counter` to n + 1 when the text after the id's last ':' starts
// with the decimal number n (leading blanks allowed); other ids leave it.
void raise_runtime_id_counter_from_id(const std::string& id, std::uint64_t& counter);

// `runtime_session_restore_path` that never lets an exception out: a
// recovery it cannot inspect (an interrupted save that left a link, a
// folder or no file at all) is reported like any recovery that needs the
// operator — notice failed, automatic overwrite off — and nothing is read.
std::string resolve_startup_restore_source(ProductQtRuntimeService& service, const std::string& path,
                                           bool& overwrite_allowed, StartupRestoreNotice& notice,
                                           const dtf::SessionRecoveryState* recovery);

// The restores with the document path given; an empty path means there is
// no place for the document, so nothing is read or written.
void restore_runtime_preparation_session_from(ProductQtRuntimeService& service, const std::string& path);
void restore_preparation_from_source(ProductQtRuntimeService& service, const std::string& source,
                                     StartupRestoreNotice& notice);

}  // namespace dtf::gui::runtime
