#pragma once

// Ready outputs pinned for the Direct Print queue. A queue item keeps a
// second name (a hard link, never a copy) of the ready output's file in
// {store root}/_direct_print_queue/{store name of the item id}/ready{ext},
// so removing the ready output from its store does not take the queued
// print file with it; releasing removes only that second name and its
// folder. Inside a working folder every folder on the way is checked to be
// a plain directory of the verified area. Every refusal is a returned
// sentence, never an exception. GUI thread.
//
// Crash safety: the ready output is never written; the queue's name is
// published with one atomic rename, so after a crash at any step it is
// either absent, the previous file, or the ready output itself, and
// repeating the retain (or the release) finishes the job.

#include <filesystem>
#include <string>

namespace dtf::gui {

struct DirectPrintQueueRetainResult {
  bool ok = false;                       // the retained file is a hard link to the ready output
  std::filesystem::path retained_path;   // set only when ok
  std::string error;                     // set only when not ok
};

// `storage_root` empty: derived from the ready file (its store), else the
// catalogue folder.
DirectPrintQueueRetainResult retain_ready_output_for_direct_print(const std::filesystem::path& ready_path,
                                                                  const std::string& queue_item_id,
                                                                  const std::filesystem::path& storage_root = {});
// True when the retained name and its item folder are gone (a file already
// gone counts); false with `error` (when given) otherwise, also for a path
// outside the queue's storage.
bool release_retained_direct_print_output(const std::filesystem::path& retained_path, std::string* error = nullptr,
                                          const std::filesystem::path& storage_root = {});
// {root}/_direct_print_queue, the root being `storage_root` when given, the
// working folder's ready_rip_outputs area when one is set, else the
// catalogue folder.
std::filesystem::path direct_print_queue_retained_root(const std::filesystem::path& storage_root);

}  // namespace dtf::gui
