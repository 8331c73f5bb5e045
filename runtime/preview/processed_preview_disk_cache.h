#pragma once

// Where processed (effect) previews are cached on disk as PNG files, and
// the start-up trim that keeps that cache bounded: the session's working
// folder holds it in its processed-preview area; without a working folder
// it is "processed_preview_cache/runtime" in the per-user cache folder.

#include <cstddef>
#include <filesystem>

namespace dtf::gui::runtime {

// The cache root; empty when it cannot be resolved (or, without `create`,
// when the working folder's area does not verify). With `create` the
// folder is made.
std::filesystem::path runtime_processed_preview_cache_root_path(bool create);

// Deletes the oldest ".png" files (by modification time) until at most
// `keep` remain. Nothing happens when the root is empty, missing, not a
// folder, or (with a working folder) not a verified preview area; folders
// outside the verified area are not entered. Errors are ignored.
void trim_runtime_processed_preview_disk_cache(std::size_t keep);

}  // namespace dtf::gui::runtime
