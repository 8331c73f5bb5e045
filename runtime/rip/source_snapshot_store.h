#pragma once

// The immutable copies of the sources of one Send to RIP batch. Each
// source's content is copied once into a content-addressed object store
// (objects named by the SHA-256 of their content); every batch holds a
// private lease folder of hard links to its objects, and its jobs read the
// links, never the operator's own files, which may change while the jobs
// wait. Objects no lease links are pruned by age within a byte limit.
//
//   {root}/objects/{sha256}{ext}               one object per content
//   {root}/objects/{batch id:16}-{n}.tmp        a copy in progress
//   {root}/leases/batch_{batch id}/source_{i}{ext}
//
// The batch is built on the GUI thread, staged on the pre-RIP check's
// thread and read again on the GUI thread after the check's future was
// taken; it is released on whichever thread drops the last request.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/exclusive_file.h"
#include "platform/files/source_file_version.h"

namespace dtf::gui::runtime {

class ProductGuiRipSourceSnapshotBatch {
 public:
  struct Options {
    std::uint64_t max_store_bytes = 2147483648ull;         // unlinked objects kept by pruning
    std::uint64_t free_space_reserve_bytes = 268435456ull;  // left free beyond a new copy
    // Test seam: called after a source was copied, before it is checked again.
    std::function<void(const std::string& source_path)> after_copy;
    std::map<std::string, std::string> approved_source_versions;  // source path -> version token
  };

  // An empty batch (nothing to stage).
  ProductGuiRipSourceSnapshotBatch() = default;
  // Touches no file.
  ProductGuiRipSourceSnapshotBatch(std::filesystem::path root, const std::vector<std::string>& source_paths,
                                   Options options);
  ~ProductGuiRipSourceSnapshotBatch();
  ProductGuiRipSourceSnapshotBatch(const ProductGuiRipSourceSnapshotBatch&) = delete;
  ProductGuiRipSourceSnapshotBatch& operator=(const ProductGuiRipSourceSnapshotBatch&) = delete;

  // Freezes every source; runs once (a second call answers the first
  // result). True when every source has its copy.
  bool stage();
  // The copy of that source, or "" when the batch holds none.
  std::string snapshot_path(const std::string& source_path) const;
  // Releases the lease, removes its folder and prunes; never throws.
  void cleanup() noexcept;

  std::filesystem::path root;
  Options options;
  std::map<std::string, std::string> sources;  // path key -> source path
  std::map<std::string, std::string> approved_versions;
  bool approved_versions_valid = true;
  std::map<std::string, std::string> snapshots;  // path key -> copy
  std::filesystem::path lease_directory;
  std::string batch_id;
  std::string error_text;
  bool staged = false;     // stage has run
  bool succeeded = false;  // and found every source a copy
  bool lease_registered = false;

 private:
  bool stage_sources();
  bool stage_one(const std::string& key, const std::string& source, std::size_t index);
  bool ensure_object(const std::filesystem::path& source, const std::string& source_text,
                     const SourceFileVersion& captured, const std::string& digest,
                     const std::filesystem::path& object);
  bool verify_object(const std::filesystem::path& object, const std::string& digest, std::uint64_t size) const;
  bool fail(std::string text);
};

// {working folder}/ZUVRA-work/rip_queue_sources when a working folder is
// set (empty when it cannot be prepared); otherwise rip_queue_sources in
// the per-user cache folder of the application, or empty.
std::filesystem::path product_gui_rip_source_snapshot_root(const std::string& app_config_dir_name);

namespace rip_source_snapshot_detail {

// The absolute form of the path (as given when it cannot be made absolute),
// lexically normal, every '\' turned into '/'; "" for "".
std::string path_key(const std::string& path);
std::string next_batch_id();
// ".ext" lower-cased when it is at most 16 bytes of a dot and letters or
// digits; "" otherwise (which refuses the source).
std::string preserved_extension(const std::string& path);
// The 64 lower-case hex digits after the last ":sha256:" of a token, or "".
std::string source_version_digest(const std::string& token);
bool is_working_folder_store(const std::filesystem::path& root);
// Removes lease folders older than a day that no living batch holds, copies
// in progress older than an hour, and unlinked objects oldest first until
// the objects fit `max_bytes` and `free_space_required` bytes are free.
void prune_store(const std::filesystem::path& root, std::uint64_t max_bytes, std::uint64_t free_space_required);
std::optional<ExclusiveFile> reserve_copy_temp(const std::filesystem::path& objects_dir, const std::string& batch_id,
                                               std::string& error);
bool copy_into_reserved_file(const std::filesystem::path& source, ExclusiveFile& file, std::string& error);
// Test seam: free space of the store's volume (nullopt: the query failed).
extern std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space_probe;

}  // namespace rip_source_snapshot_detail

}  // namespace dtf::gui::runtime
