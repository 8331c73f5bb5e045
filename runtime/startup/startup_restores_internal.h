#pragma once

// What the start-up restores share: the reading of saved ids, the file
// checks, the resolution of the file to read, and the entry points that
// take an explicit document path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/foundation/source_identity.h"
#include "hotfolder/app_state/hotfolder_records.h"

#include "runtime/contract/queue_row_state_kind.h"
#include "runtime/outputs/queue_row_state.h"
#include "runtime/startup/ready_restore_io.h"

#include "runtime/startup/session_restore_path.h"

namespace dtf {
struct SessionRecoveryState;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Saved documents are read whole; a larger one is refused unread.
inline constexpr std::uint64_t kStartupRestoreByteCap = 64ull * 1024 * 1024;

// The value of a present key, else the default; a present key of another
// JSON type throws the library's type error (a saved value of the wrong
// kind is never taken as absent). A value that is not an object has no keys.
template <typename T>
T restore_value_or(const nlohmann::json& object, const char* key, T fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return it->get<T>();
}

// `child`, as given, lies strictly below `parent` (both already resolved).
bool path_lies_under(const std::filesystem::path& child, const std::filesystem::path& parent);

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
void restore_ready_outputs_from(ProductQtRuntimeService& service, const std::string& path, ProductGuiReadyRestoreIo& io);
// The Direct Print queue document at `path`.
void restore_direct_print_queue_from(ProductQtRuntimeService& service, const std::string& path);

struct ProductGuiOutputAvailability {
  std::size_t missing_count = 0;
  std::string first_missing_path;  // in list order
  bool complete = true;
};

// Which of the expected print files are present; `per_file` runs before
// each file is checked (and may throw to stop).
ProductGuiOutputAvailability inspect_product_gui_output_manifest(const std::vector<std::string>& paths,
                                                                 const std::function<void()>& per_file);
// Throws std::invalid_argument unless every output path has exactly one
// well-formed SHA-256 entry.
void runtime_validate_tavik_manifest(const std::vector<std::string>& paths,
                                     const std::map<std::string, std::string>& checksums);
// A transfer interrupted by the end of the last run is not known to have
// finished: its in-progress state becomes unknown.
dtf::qtui::QueueRowStateKind runtime_tavik_restored_state(dtf::qtui::QueueRowStateKind kind);
// Stable by order index, so children keep their order within a group.
void runtime_sort_output_queue_rows_by_live_order(std::vector<ProductGuiQueueRowState>& rows);

// The hot folder's start-up check of what it restored. Validity is
// conservative: only a source-backed source whose path is gone counts as
// invalid; one that cannot be inspected is kept and reported as unchecked.
enum class HotFolderSourceProbe { present, gone, unchecked };
HotFolderSourceProbe probe_hotfolder_source(const SourceIdentitySnapshot& source);

struct HotFolderStartupRowSource {
  std::string row_id;
  SourceIdentitySnapshot source;
};

struct HotFolderStartupReconcileInput {
  bool root_available = false;
  std::vector<HotFolderStartupRowSource> rows;  // rows with a recorded source-backed identity
  std::vector<HotFolderRuntimeIntent> intents;
  std::vector<HotFolderRuntimeDeferredFileRemoval> file_removals;
  std::vector<HotFolderRuntimeDeferredArchiveRemoval> archive_removals;
};

struct HotFolderStartupReconcileOutcome {
  bool deferred = false;  // the root is unavailable: nothing was checked or changed
  bool some_sources_unchecked = false;
  std::string unchecked_detail;  // the first source that could not be checked
  std::vector<std::string> invalid_row_ids;
  std::set<std::string> pruned_archive_fingerprints;
  std::vector<HotFolderRuntimeIntent> intents;  // kept, in order
  std::vector<HotFolderRuntimeDeferredFileRemoval> file_removals;
  std::vector<HotFolderRuntimeDeferredArchiveRemoval> archive_removals;
  std::uint64_t invalid_intent_count = 0;
};

HotFolderStartupReconcileOutcome reconcile_hotfolder_startup(const HotFolderStartupReconcileInput& input);

}  // namespace dtf::gui::runtime
