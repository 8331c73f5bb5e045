#include "runtime/outputs/retained_outputs.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "platform/files/working_folder.h"
#include "runtime/outputs/output_paths.h"

namespace dtf::gui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStagedLinkPrefix = ".ready-link-";

DirectPrintQueueRetainResult refused(std::string text) {
  DirectPrintQueueRetainResult result;
  result.error = std::move(text);
  return result;
}

bool regular_file(const fs::path& path, std::error_code& ec) {
  const fs::file_status status = fs::status(path, ec);
  return !ec && status.type() == fs::file_type::regular;
}

// Staged links a crash left behind in an item folder; they are never a
// queue entry, only a name about to become one.
void remove_staged_links(const fs::path& item_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(item_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kStagedLinkPrefix, 0) == 0) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

fs::path staged_link_name(const fs::path& item_dir) {
  static std::atomic<unsigned> counter{0};
  return item_dir / (std::string(kStagedLinkPrefix) + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)));
}

}  // namespace

fs::path direct_print_queue_retained_root(const fs::path& storage_root) {
  fs::path base = storage_root;
  if (base.empty()) {
    const std::string folder = session_working_folder();
    base = folder.empty() ? ready_rip_output_catalog_dir()
                          : working_folder_area_path(folder, WorkingFolderArea::ReadyRipOutputs);
  }
  return (base / "_direct_print_queue").lexically_normal();
}

DirectPrintQueueRetainResult retain_ready_output_for_direct_print(const fs::path& ready_path,
                                                                  const std::string& queue_item_id,
                                                                  const fs::path& storage_root) {
  if (ready_path.empty()) return refused("The ready output path is empty.");
  std::error_code ec;
  if (!regular_file(ready_path, ec)) return refused("The ready output file is not available: " + ready_path.string());

  const std::optional<fs::path> file_root = ready_rip_output_storage_root_for_file(ready_path);
  if (is_working_folder_ready_store(ready_path.parent_path().parent_path()) &&
      (!file_root || !working_folder_allows_file(ready_path, false))) {
    return refused("The ready output is outside the verified working folder storage.");
  }
  const fs::path base = !storage_root.empty() ? storage_root : (file_root ? *file_root : ready_rip_output_catalog_dir());
  const fs::path retained_root = direct_print_queue_retained_root(base);
  const fs::path item_dir = retained_root / ready_rip_output_store_name(queue_item_id);
  if (item_dir.parent_path().lexically_normal() != retained_root) {
    return refused("The Direct Print queue item identifier is invalid.");
  }
  const fs::path extension = ready_path.extension();
  const fs::path target = item_dir / ("ready" + (extension.empty() ? std::string(".prt") : extension.string()));

  if (is_working_folder_ready_store(base)) {
    if (!working_folder_contains_directory(base, WorkingFolderArea::ReadyRipOutputs, retained_root, true)) {
      return refused("The Direct Print queue storage is outside the verified working folder.");
    }
    fs::create_directory(retained_root, ec);
    if (ec || !working_folder_contains_directory(base, WorkingFolderArea::ReadyRipOutputs, item_dir, true)) {
      return refused("The Direct Print queue directory is invalid or unavailable.");
    }
    detail::ready_output_store_step("retain.root_created");
    fs::create_directory(item_dir, ec);
    if (ec || !working_folder_contains_directory(base, WorkingFolderArea::ReadyRipOutputs, item_dir, false)) {
      return refused("The Direct Print queue item directory is invalid or unavailable.");
    }
    if (!working_folder_allows_file(target, true)) return refused("The Direct Print queue entry is not a regular file.");
  }

  if (regular_file(target, ec) && fs::equivalent(target, ready_path, ec) && !ec) {
    DirectPrintQueueRetainResult result;
    result.ok = true;
    result.retained_path = target;
    return result;
  }

  fs::create_directories(item_dir, ec);
  if (ec) return refused("The Direct Print queue storage could not be created: " + ec.message());
  detail::ready_output_store_step("retain.item_created");
  remove_staged_links(item_dir);

  // The link is made under a staging name and renamed into place, so a
  // stale entry is replaced in one step: a crash leaves the old entry or
  // the new one, never a missing one.
  const fs::path staged = staged_link_name(item_dir);
  fs::create_hard_link(ready_path, staged, ec);
  if (ec) {
    ::rmdir(item_dir.c_str());
    return refused("The ready output could not be retained for Direct Print without copying it: " + ec.message());
  }
  detail::ready_output_store_step("retain.link_staged");
  fs::rename(staged, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    ::rmdir(item_dir.c_str());
    return refused("The stale Direct Print queue file could not be replaced: " + ec.message());
  }
  detail::ready_output_store_step("retain.published");
  DirectPrintQueueRetainResult result;
  result.ok = true;
  result.retained_path = target;
  return result;
}

bool release_retained_direct_print_output(const fs::path& retained_path, std::string* error,
                                          const fs::path& storage_root) {
  const auto fail = [error](std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
  };
  if (error != nullptr) error->clear();
  if (retained_path.empty()) return true;
  const fs::path normal = retained_path.lexically_normal();
  const fs::path item_dir = normal.parent_path();
  const fs::path derived_base = item_dir.parent_path().parent_path();
  fs::path base = storage_root;
  if (base.empty()) {
    base = verified_working_folder_area(derived_base, WorkingFolderArea::ReadyRipOutputs) ? derived_base
                                                                                           : ready_rip_output_catalog_dir();
  }
  const fs::path retained_root = direct_print_queue_retained_root(base);
  const bool inside = !item_dir.empty() && item_dir.parent_path().lexically_normal() == retained_root &&
                      (!is_working_folder_ready_store(base) ||
                       working_folder_contains_directory(base, WorkingFolderArea::ReadyRipOutputs, item_dir, true));
  if (!inside) return fail("Refused to release a file outside the Direct Print queue storage.");

  std::error_code ec;
  const fs::file_status status = fs::symlink_status(normal, ec);
  if (ec && status.type() != fs::file_type::not_found) return fail(ec.message());
  if (status.type() != fs::file_type::not_found) {
    const bool removed = fs::remove(normal, ec);
    if (ec) return fail(ec.message());
    if (!removed) return fail("The retained Direct Print queue file was not removed.");
  }
  detail::ready_output_store_step("release.file_removed");
  remove_staged_links(item_dir);
  if (::rmdir(item_dir.c_str()) != 0 && errno != ENOENT) return fail(std::generic_category().message(errno));
  detail::ready_output_store_step("release.dir_removed");
  return true;
}

}  // namespace dtf::gui
