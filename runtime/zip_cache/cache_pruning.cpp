#include "runtime/zip_cache/cache_pruning.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/foundation/hotfolder_source.h"
#include "core/foundation/source_identity.h"
#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"

namespace dtf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSignatureMark = "|sig:";

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The directory names of the fingerprints. A fingerprint with a content
// signature also names the directory of its unsigned form, which is how the
// cache names archive directories.
std::set<std::string> archive_dir_names_for_fingerprints(const std::set<std::string>& fingerprints) {
  std::set<std::string> names;
  for (const std::string& fingerprint : fingerprints) {
    if (fingerprint.empty()) continue;
    names.insert(managed_import_cache_dir_name_for_fingerprint(fingerprint));
    const std::size_t mark = fingerprint.find(kSignatureMark);
    if (mark != std::string::npos && mark > 0) {
      names.insert(managed_import_cache_dir_name_for_fingerprint(fingerprint.substr(0, mark)));
    }
  }
  return names;
}

std::set<std::string> legacy_signed_archive_dir_prefixes_for_fingerprints(const std::set<std::string>& fingerprints) {
  std::set<std::string> prefixes;
  for (const std::string& fingerprint : fingerprints) {
    if (fingerprint.empty() || fingerprint.find(kSignatureMark) != std::string::npos) continue;
    prefixes.insert(managed_import_cache_dir_name_for_fingerprint(fingerprint + kSignatureMark));
  }
  return prefixes;
}

bool matches_archive_dir_name(const std::string& name, const std::set<std::string>& names,
                              const std::set<std::string>& prefixes) {
  if (names.count(name) != 0) return true;
  for (const std::string& prefix : prefixes) {
    if (prefix.size() < name.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

void add_issue(ManagedImportCachePruneResult& result, const std::string& path, const std::string& operation,
               const std::error_code& error) {
  result.issues.push_back({path, operation, error.value(), error.message()});
  result.status = ManagedImportCachePruneStatus::incomplete;
}

bool remove_dir_if_exists(const fs::path& path, ManagedImportCachePruneResult& result) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    add_issue(result, path.string(), "inspect_directory", ec);
    return false;
  }
  if (!fs::exists(status)) return false;
  fs::remove_all(path, ec);
  if (ec) {
    add_issue(result, path.string(), "remove_directory", ec);
    return false;
  }
  result.removed_paths.push_back(path.string());
  return true;
}

struct NameSets {
  std::set<std::string> names;
  std::set<std::string> prefixes;
  explicit NameSets(const std::set<std::string>& fingerprints)
      : names(archive_dir_names_for_fingerprints(fingerprints)),
        prefixes(legacy_signed_archive_dir_prefixes_for_fingerprints(fingerprints)) {}
  bool match(const std::string& name) const { return matches_archive_dir_name(name, names, prefixes); }
};

void prune_entry(const fs::path& path, const NameSets& protect, const NameSets& processed, const NameSets& released,
                 std::int64_t now, std::int32_t tmp_min_age, ManagedImportCachePruneResult& result) {
  std::error_code ec;
  const bool directory = fs::is_directory(path, ec);
  if (ec) {
    add_issue(result, path.string(), "inspect_directory", ec);
    return;
  }
  if (!directory) return;
  const std::string name = path.filename().string();
  if (ends_with(name, "_tmp")) {
    const std::int64_t written = hotfolder_get_last_write_unix_seconds(path.string(), ec);
    if (ec) {
      add_issue(result, path.string(), "read_directory_time", ec);
      return;
    }
    if (now - written >= std::max<std::int32_t>(tmp_min_age, 0) && remove_dir_if_exists(path, result)) {
      ++result.removed_tmp_dirs;
    }
    return;
  }
  if (name.rfind("zip_", 0) != 0) return;
  if (protect.match(name)) {
    ++result.protected_dirs;
    return;
  }
  const fs::path marker = path / ".ready";
  const bool ready = fs::exists(marker, ec);
  if (ec) {
    add_issue(result, marker.string(), "inspect_ready_marker", ec);
    return;
  }
  if ((!ready || processed.match(name) || released.match(name)) && remove_dir_if_exists(path, result)) {
    ++result.removed_archive_dirs;
  }
}

}  // namespace

std::string managed_import_archive_fingerprint(const std::string& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  const std::uint64_t size_bytes = ec ? 0 : static_cast<std::uint64_t>(size);
  const std::int64_t seconds = hotfolder_get_last_write_unix_seconds(path, ec);
  return make_hotfolder_source_fingerprint(normalize_path_utf8(path), size_bytes, seconds, "");
}

ManagedImportCachePruneResult prune_managed_import_cache(const ManagedImportCachePruneRequest& request,
                                                         const PruneCancelCheck& cancelled) {
  return prune_managed_import_cache_at_root(managed_import_cache_root(), request, cancelled);
}

ManagedImportCachePruneResult prune_managed_import_cache_at_root(const std::string& root,
                                                                 const ManagedImportCachePruneRequest& request,
                                                                 const PruneCancelCheck& cancelled) {
  ManagedImportCachePruneResult result;
  if (cancelled && cancelled()) {
    result.status = ManagedImportCachePruneStatus::cancelled;
    result.cancelled = true;
    return result;
  }
  if (root.empty()) return result;
  std::error_code ec;
  const bool exists = fs::exists(root, ec);
  if (ec) {
    add_issue(result, root, "inspect_root", ec);
    return result;
  }
  if (!exists) return result;
  const bool directory = fs::is_directory(root, ec);
  if (ec || !directory) {
    add_issue(result, root, "inspect_root", ec ? ec : std::make_error_code(std::errc::not_a_directory));
    return result;
  }
  std::unique_ptr<ManagedZipCacheAccess> access;
  try {
    access = std::make_unique<ManagedZipCacheAccess>(root);
  } catch (const std::exception& e) {
    result.status = ManagedImportCachePruneStatus::deferred;
    result.message = std::string("ZIP cache cleanup is deferred; no cache files were removed. ") + e.what();
    return result;
  }
  if (access->recovery_pending()) {
    result.status = ManagedImportCachePruneStatus::deferred;
    result.message =
        "ZIP cache cleanup is deferred while recovery is pending. ZUVRA will retry recovery on the next ZIP access; "
        "do not reimport existing items just to trigger cleanup.";
    return result;
  }
  const NameSets protect(request.protected_fingerprints);
  const NameSets processed(request.processed_fingerprints);
  const NameSets released(request.released_fingerprints);
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::directory_iterator it(root, ec);
  if (ec) {
    add_issue(result, root, "enumerate_root", ec);
    return result;
  }
  while (it != fs::directory_iterator()) {
    if (cancelled && cancelled()) {
      result.cancelled = true;
      if (result.issues.empty()) result.status = ManagedImportCachePruneStatus::cancelled;
      return result;
    }
    const fs::path path = it->path();
    it.increment(ec);
    if (ec) {
      add_issue(result, root, "enumerate_root", ec);
      return result;
    }
    prune_entry(path, protect, processed, released, now, request.tmp_min_age_seconds, result);
  }
  return result;
}

}  // namespace dtf
