#include "runtime/rip/source_snapshot_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>

#include "core/foundation/sha256.h"
#include "platform/files/no_replace_publish.h"
#include "platform/files/working_folder.h"
#include "platform/paths/platform_paths.h"

namespace dtf::gui::runtime {

namespace fs = std::filesystem;

namespace rip_source_snapshot_detail {
namespace {

std::mutex& live_lease_mutex() {
  static std::mutex mutex;
  return mutex;
}

// Lease folders of living batches: pruning never removes them, however old.
std::set<std::string>& live_lease_paths() {
  static std::set<std::string> paths;
  return paths;
}

bool live_lease(const std::string& key) {
  std::lock_guard lock(live_lease_mutex());
  return live_lease_paths().count(key) != 0;
}

std::optional<std::uint64_t> default_free_space(const fs::path& root) {
  std::error_code ec;
  const fs::space_info info = fs::space(root, ec);
  if (ec) return std::nullopt;
  return static_cast<std::uint64_t>(info.available);
}

bool contained(const fs::path& root, const fs::path& dir, bool allow_missing) {
  return working_folder_contains_directory(root, WorkingFolderArea::RipQueueSources, dir, allow_missing);
}

std::optional<std::uintmax_t> link_count(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t count = fs::hard_link_count(path, ec);
  if (ec) return std::nullopt;
  return count;
}

std::int64_t age_seconds(fs::file_time_type written) {
  return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - written).count();
}

void prune_leases(const fs::path& root, bool working_store) {
  const fs::path leases = root / "leases";
  if (working_store && !contained(root, leases, false)) return;
  std::error_code ec;
  if (!fs::is_directory(leases, ec)) return;
  fs::directory_iterator it(leases, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path dir = it->path();
    if (working_store && !contained(root, dir, false)) continue;
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec) || entry_ec) continue;
    if (live_lease(path_key(dir.string()))) continue;
    const auto written = fs::last_write_time(dir, entry_ec);
    if (entry_ec || age_seconds(written) <= 86400) continue;
    fs::remove_all(dir, entry_ec);
  }
}

struct ObjectCandidate {
  std::string path;
  fs::file_time_type last_write_time;
  std::uint64_t size_bytes = 0;
};

}  // namespace

std::function<std::optional<std::uint64_t>(const fs::path&)> free_space_probe = default_free_space;

std::string path_key(const std::string& path) {
  if (path.empty()) return {};
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const fs::path p(slashed);
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (ec) absolute = p;
  return absolute.lexically_normal().string();
}

std::string next_batch_id() {
  static std::atomic<std::uint64_t> sequence{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return sha256_hex(std::to_string(ticks) + "\n" + std::to_string(sequence.fetch_add(1)));
}

std::string preserved_extension(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  if (ext.size() > 16) return {};
  for (std::size_t i = 1; i < ext.size(); ++i) {
    const auto c = static_cast<unsigned char>(ext[i]);
    if (!std::isalnum(c)) return {};
    ext[i] = static_cast<char>(std::tolower(c));
  }
  return ext;
}

std::string source_version_digest(const std::string& token) {
  static constexpr const char* kMarker = ":sha256:";
  const std::size_t at = token.rfind(kMarker);
  if (at == std::string::npos) return {};
  std::string digest = token.substr(at + std::strlen(kMarker));
  if (digest.size() != 64) return {};
  for (const char c : digest) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return digest;
}

bool is_working_folder_store(const fs::path& root) {
  return root.filename() == "rip_queue_sources" && root.parent_path().filename() == "ZUVRA-work";
}

void prune_store(const fs::path& root, std::uint64_t max_bytes, std::uint64_t free_space_required) {
  const bool working_store = is_working_folder_store(root);
  prune_leases(root, working_store);
  const fs::path objects = root / "objects";
  if (working_store && !contained(root, objects, false)) return;
  std::vector<ObjectCandidate> candidates;
  std::uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(objects, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    const fs::path file = it->path();
    if (file.extension() == ".tmp") {
      const auto written = fs::last_write_time(file, entry_ec);
      if (!entry_ec && age_seconds(written) > 3600) fs::remove(file, entry_ec);
      continue;
    }
    const std::uint64_t size = it->file_size(entry_ec);
    if (entry_ec) continue;
    total += size;
    const auto links = link_count(file);
    if (!links || *links >= 2) continue;
    const auto written = fs::last_write_time(file, entry_ec);
    if (entry_ec) continue;
    candidates.push_back({file.string(), written, size});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ObjectCandidate& a, const ObjectCandidate& b) { return a.last_write_time < b.last_write_time; });
  for (const ObjectCandidate& candidate : candidates) {
    const auto available = free_space_probe(root);
    if (total <= max_bytes && available && *available >= free_space_required) break;
    std::error_code remove_ec;
    if (fs::remove(candidate.path, remove_ec)) total = candidate.size_bytes > total ? 0 : total - candidate.size_bytes;
  }
}

std::optional<ExclusiveFile> reserve_copy_temp(const fs::path& objects_dir, const std::string& batch_id,
                                               std::string& error) {
  const std::string prefix = batch_id.substr(0, 16);
  for (int n = 0; n < 128; ++n) {
    ExclusiveFile file((objects_dir / (prefix + "-" + std::to_string(n) + ".tmp")).string());
    const ExclusiveCreateResult created = file.create(error);
    if (created == ExclusiveCreateResult::created) return file;
    if (created == ExclusiveCreateResult::failed) return std::nullopt;
  }
  error = "No free temporary source-cache name was available.";
  return std::nullopt;
}

bool copy_into_reserved_file(const fs::path& source, ExclusiveFile& file, std::string& error) {
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) {
    const int code = errno;
    error = "Cannot open source for reading";
    if (code != 0) error += std::string(": ") + std::strerror(code);
    return false;
  }
  std::vector<char> block(65536);
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && !file.write_all(block.data(), got, error)) {
      ok = false;
      break;
    }
    if (got < block.size()) {
      if (std::ferror(in)) {
        error = "Source read failed before the file was fully copied.";
        ok = false;
      }
      break;
    }
  }
  std::fclose(in);
  return ok && file.close(error);
}

}  // namespace rip_source_snapshot_detail

using namespace rip_source_snapshot_detail;

fs::path product_gui_rip_source_snapshot_root(const std::string& app_config_dir_name) {
  const std::string folder = session_working_folder();
  if (!folder.empty()) {
    return fs::path(prepare_working_folder_area(folder, WorkingFolderArea::RipQueueSources, nullptr));
  }
  const PlatformPathResult cache = platform_user_cache_dir(app_config_dir_name);
  if (!cache.ok || cache.path.empty()) return {};
  return fs::path(cache.path) / "rip_queue_sources";
}

ProductGuiRipSourceSnapshotBatch::ProductGuiRipSourceSnapshotBatch(fs::path store_root,
                                                                   const std::vector<std::string>& source_paths,
                                                                   Options batch_options)
    : root(std::move(store_root)), options(std::move(batch_options)) {
  for (const std::string& source : source_paths) {
    if (source.empty()) continue;
    const std::string key = path_key(source);
    if (!key.empty()) sources.emplace(key, source);
  }
  for (const auto& [path, token] : options.approved_source_versions) {
    const std::string key = path_key(path);
    if (key.empty() || token.empty()) {
      approved_versions_valid = false;
      continue;
    }
    const auto [it, inserted] = approved_versions.emplace(key, token);
    if (!inserted && it->second != token) approved_versions_valid = false;
  }
}

ProductGuiRipSourceSnapshotBatch::~ProductGuiRipSourceSnapshotBatch() { cleanup(); }

std::string ProductGuiRipSourceSnapshotBatch::snapshot_path(const std::string& source_path) const {
  const auto it = snapshots.find(path_key(source_path));
  return it == snapshots.end() ? std::string() : it->second;
}

bool ProductGuiRipSourceSnapshotBatch::fail(std::string text) {
  error_text = std::move(text);
  succeeded = false;
  return false;
}

bool ProductGuiRipSourceSnapshotBatch::stage() {
  if (staged) return succeeded;
  staged = true;
  error_text.clear();
  try {
    succeeded = stage_sources();
  } catch (const std::exception& e) {
    return fail(std::string("RIP source snapshot failed: ") + e.what());
  } catch (...) {
    return fail("RIP source snapshot failed unexpectedly.");
  }
  return succeeded;
}

bool ProductGuiRipSourceSnapshotBatch::stage_sources() {
  if (sources.empty()) return true;
  if (!approved_versions_valid) return fail("Invalid approved RIP source identity.");
  if (root.empty()) return fail("RIP source snapshot cache is unavailable.");
  const bool working_store = is_working_folder_store(root);
  const fs::path objects = root / "objects";
  const fs::path leases = root / "leases";
  if (working_store && (!contained(root, objects, true) || !contained(root, leases, true))) {
    return fail("The managed RIP source cache or lease folder is unavailable.");
  }
  std::error_code ec;
  fs::create_directories(objects, ec);
  if (ec) return fail("RIP source snapshot cache could not be created: " + ec.message());
  fs::create_directories(leases, ec);
  if (ec) return fail("RIP source snapshot lease folder could not be created: " + ec.message());
  if (working_store && (!contained(root, objects, false) || !contained(root, leases, false))) {
    return fail("The managed RIP source cache or lease folder could not be verified.");
  }
  batch_id = next_batch_id();
  const fs::path lease = leases / ("batch_" + batch_id);
  const bool created = fs::create_directory(lease, ec);
  if (ec) return fail("RIP source snapshot lease could not be created: " + ec.message());
  if (!created) return fail("RIP source snapshot lease could not be created: path already exists");
  lease_directory = lease;
  {
    std::lock_guard lock(live_lease_mutex());
    live_lease_paths().insert(path_key(lease.string()));
    lease_registered = true;
  }
  prune_store(root, options.max_store_bytes, 0);
  std::size_t index = 0;
  for (const auto& [key, source] : sources) {
    if (!stage_one(key, source, ++index)) return false;
  }
  return true;
}

bool ProductGuiRipSourceSnapshotBatch::stage_one(const std::string& key, const std::string& source,
                                                 std::size_t index) {
  const fs::path source_path(source);
  const std::string name = source_path.filename().string();
  const std::string ext = preserved_extension(source);
  if (ext.empty()) return fail("RIP source extension cannot be preserved safely: " + name);
  SourceFileVersion captured;
  std::string error;
  if (!capture_source_file_version(source, captured, &error)) {
    return fail("RIP source could not be captured before queueing: " + name + ". " + error);
  }
  if (!approved_versions.empty()) {
    const auto approved = approved_versions.find(key);
    if (approved == approved_versions.end() || approved->second != captured.token) {
      return fail("RIP source changed after the options decision: " + name);
    }
  }
  const std::string digest = source_version_digest(captured.token);
  if (digest.empty()) return fail("RIP source content identity is unavailable: " + name);
  const fs::path object = root / "objects" / (digest + ext);
  if (!ensure_object(source_path, source, captured, digest, object)) return false;
  const fs::path snapshot = lease_directory / ("source_" + std::to_string(index) + ext);
  std::error_code ec;
  fs::create_hard_link(object, snapshot, ec);
  if (ec) {
    const std::uint64_t need = captured.size_bytes + options.free_space_reserve_bytes;
    prune_store(root, options.max_store_bytes, need);
    const auto available = free_space_probe(root);
    if (!available || *available < need) return fail("Not enough disk space to preserve queued RIP sources.");
    ec.clear();
    fs::copy_file(object, snapshot, fs::copy_options::none, ec);
    if (ec) return fail("RIP source snapshot could not be linked or copied: " + name + ". " + ec.message());
  }
  snapshots[key] = snapshot.string();
  return true;
}

bool ProductGuiRipSourceSnapshotBatch::verify_object(const fs::path& object, const std::string& digest,
                                                     std::uint64_t size) const {
  if (is_working_folder_store(root) && !working_folder_allows_file(object, false)) return false;
  SourceFileVersion version;
  if (!capture_source_file_version(object.string(), version, nullptr)) return false;
  return version.size_bytes == size && source_version_digest(version.token) == digest;
}

bool ProductGuiRipSourceSnapshotBatch::ensure_object(const fs::path& source, const std::string& source_text,
                                                     const SourceFileVersion& captured, const std::string& digest,
                                                     const fs::path& object) {
  const std::string name = source.filename().string();
  if (is_working_folder_store(root) && !working_folder_allows_file(object, true)) {
    return fail("The managed RIP source cache entry is not a regular file.");
  }
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(object, ec);
  if (ec && status.type() == fs::file_type::none) {
    return fail("RIP source cache object could not be inspected: " + ec.message());
  }
  if (fs::exists(status)) {
    if (verify_object(object, digest, captured.size_bytes)) {
      std::error_code touch_ec;
      fs::last_write_time(object, fs::file_time_type::clock::now(), touch_ec);
      return true;
    }
    // A living lease may still read this object: never touch it then.
    const auto links = link_count(object);
    if (!links || *links > 1) return fail("Cached RIP source object failed integrity verification while in use.");
    std::error_code remove_ec;
    if (!fs::remove(object, remove_ec) || remove_ec) {
      return fail("Corrupted RIP source cache object could not be replaced.");
    }
  }
  const std::uint64_t need = captured.size_bytes + options.free_space_reserve_bytes;
  prune_store(root, options.max_store_bytes, need);
  const auto available = free_space_probe(root);
  if (!available || *available < need) return fail("Not enough disk space to preserve queued RIP sources.");
  std::string error;
  std::optional<ExclusiveFile> temp = reserve_copy_temp(object.parent_path(), batch_id, error);
  if (!temp || !copy_into_reserved_file(source, *temp, error)) {
    return fail("RIP source could not be copied into the queue cache: " + name + ". " + error);
  }
  if (options.after_copy) options.after_copy(source_text);
  SourceFileVersion again;
  if (!capture_source_file_version(source_text, again, nullptr) || again.token != captured.token ||
      !verify_object(temp->path_utf8(), digest, captured.size_bytes)) {
    return fail("RIP source changed while it was being preserved; nothing was queued: " + name);
  }
  FileOpsOptions publish_options;
  publish_options.flush_parent_directory = true;
  const FileOpsResult published = fileops_publish_file_if_absent_utf8(temp->path_utf8(), object.string(), publish_options);
  if (published.ok) {
    temp->release_path();
    return true;
  }
  // Another batch published the same content first.
  if (published.code == FileOpsErrorCode::already_exists && verify_object(object, digest, captured.size_bytes)) {
    return true;
  }
  return fail("RIP source cache object could not be published atomically: " + name + ". " + published.message);
}

void ProductGuiRipSourceSnapshotBatch::cleanup() noexcept {
  try {
    if (lease_registered) {
      std::lock_guard lock(live_lease_mutex());
      live_lease_paths().erase(path_key(lease_directory.string()));
      lease_registered = false;
    }
    if (!lease_directory.empty() && lease_directory.parent_path() == root / "leases") {
      if (!is_working_folder_store(root) || contained(root, lease_directory, false)) {
        std::error_code ec;
        fs::remove_all(lease_directory, ec);
      }
      lease_directory.clear();
    }
    if (!root.empty()) prune_store(root, options.max_store_bytes, 0);
  } catch (...) {
  }
}

}  // namespace dtf::gui::runtime
