#pragma once

// Reading each image source once before it becomes a row: it must exist,
// open as an image, and hold still while its identity (size, time, sampled
// signature) and its exact version (identity and SHA-256 of all its bytes)
// are taken. A source that fails is refused with its reason, so the import
// result names every file that was not added instead of leaving rows that
// never load.

#include <atomic>

#include "runtime/import/import_path_planning.h"

namespace dtf::gui::runtime {

// Sets the group's error, or stamps every item with the source's identity
// and version. `cancel` (may be null) stops the content hash early; the
// group then carries the cancellation text as its error.
void check_file_import_group(FileImportGroup& group, const std::atomic<bool>* cancel);

}  // namespace dtf::gui::runtime
