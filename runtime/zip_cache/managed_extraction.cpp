#include "runtime/zip_cache/managed_extraction.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/foundation/logger.h"
#include "imaging/sources/image_loader.h"
#include "runtime/zip_cache/cache_location.h"
#include "runtime/zip_cache/managed_zip_cache_access.h"
#include "runtime/zip_cache/managed_zip_transaction.h"
#include "runtime/zip_cache/zip_archive.h"
#include "runtime/zip_cache/zip_entry_names.h"
#include "runtime/zip_cache/zip_extraction.h"

namespace dtf {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> sibling_counter{0};

bool marker_is_ready(const fs::path& marker) {
  struct stat st {};
  if (::stat(marker.c_str(), &st) != 0) return false;
  std::ifstream in(marker, std::ios::binary);
  if (!in) return false;
  const std::string expected = kManagedZipReadyMarker;
  std::string content(expected.size() + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  return content == expected;
}

void list_images(ZipExtractResult& result, const std::string& directory, const std::function<bool()>& cancelled) {
  result.directory = directory;
  try {
    result.image_paths = zip::collect_supported_images_recursively(directory, cancelled);
    result.ok = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
}

// Loading, extraction into the stage and publication, under the access's
// locks. Exceptions of the transaction reach the caller.
void extract_under_transaction(ZipExtractResult& result, ManagedZipCacheAccess& access, const std::string& archive_path,
                               const zip::ZipArchive& archive, const std::string& stage, const std::string& target,
                               const std::function<bool()>& cancelled,
                               const std::function<void(const std::string&)>& hook,
                               std::unique_ptr<ManagedZipTransaction>& transaction) {
  transaction = std::make_unique<ManagedZipTransaction>(access, stage, target, hook);
  std::string error;
  const bool extracted = zip::ensure_extraction_space(stage, archive.total_uncompressed_size, error) &&
                         zip::extract_archive_entries(archive_path, archive, stage, error, cancelled, transaction.get(),
                                                      hook);
  if (extracted && cancelled && cancelled()) {
    result.error = "ZIP import cancelled; extraction cache was not published.";
  } else if (!extracted) {
    result.not_ready = zip::classify_zip_load_failure(error) == ZipProbeStatus::not_ready;
    result.error = error.empty() ? "ZIP entry extract failed" : error;
  }
  if (!result.error.empty()) {
    transaction->abandon();
    return;
  }
  transaction->write_ready(kManagedZipReadyMarker);
  result.cache_notice = transaction->publish();
  list_images(result, target, cancelled);
}

}  // namespace

ZipExtractResult extract_zip_archive_to_managed_cache(const std::string& archive_path, const std::string& fingerprint,
                                                      const std::function<bool()>& is_cancelled,
                                                      const std::function<void(const std::string&)>& crash_point) {
  ZipExtractResult result;
  if (is_cancelled && is_cancelled()) {
    result.error = "ZIP import cancelled.";
    return result;
  }
  if (!is_zip_file(archive_path)) {
    result.error = "Not a ZIP archive";
    return result;
  }
  const std::string root = managed_import_cache_root();
  if (root.empty()) {
    result.error = "Managed import cache root is unavailable";
    return result;
  }
  std::unique_ptr<ManagedZipCacheAccess> access;
  try {
    access = std::make_unique<ManagedZipCacheAccess>(root);
    result.cache_notice = access->recover(crash_point);
  } catch (const std::exception& e) {
    result.error =
        std::string("ZIP import could not access or finish recovering its cache. The source ZIP was not changed; see "
                    "the recovery details. ") +
        e.what();
    return result;
  }
  const std::string target =
      (fs::path(access->root()) / managed_import_cache_dir_name_for_fingerprint(fingerprint)).string();
  if (marker_is_ready(fs::path(target) / ".ready")) {
    list_images(result, target, is_cancelled);
    return result;
  }
  if (access->recovery_pending()) {
    result.error =
        "A previous ZIP cache needs attention before another cache can be published. The previously published cache "
        "remains available. " +
        result.cache_notice;
    return result;
  }
  zip::ZipArchive archive;
  std::string error;
  if (!zip::load_zip_archive(archive_path, archive, error, is_cancelled)) {
    result.not_ready = zip::classify_zip_load_failure(error) == ZipProbeStatus::not_ready;
    result.error = error.empty() ? "ZIP parse failed" : error;
    return result;
  }
  std::string stage;
  try {
    stage = access->create_stage(crash_point);
  } catch (const std::exception& e) {
    result.error = e.what();
    return result;
  }
  std::unique_ptr<ManagedZipTransaction> transaction;
  try {
    extract_under_transaction(result, *access, archive_path, archive, stage, target, is_cancelled, crash_point,
                              transaction);
  } catch (const std::exception& e) {
    if (!result.error.empty()) {
      result.error += std::string(" Cache recovery is incomplete: ") + e.what();
    } else {
      result.error = std::string("ZIP import did not finish: ") + e.what();
    }
    result.ok = false;
    try {
      if (transaction && access->recovery_pending()) transaction->abandon();
    } catch (const std::exception& again) {
      result.error += std::string(" Remaining recovery files were retained: ") + again.what();
    }
  }
  return result;
}

bool extract_zip_archive_to_directory(const std::string& archive_path, const std::string& destination,
                                      std::string* error) {
  std::string text;
  const auto failed = [&](std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
  };
  if (error != nullptr) error->clear();
  if (!is_zip_file(archive_path)) return failed("Not a ZIP archive");
  if (destination.empty()) return failed("Destination directory is empty");
  zip::ZipArchive archive;
  if (!zip::load_zip_archive(archive_path, archive, text, {})) return failed(text.empty() ? "ZIP parse failed" : text);
  std::string stage;
  if (!zip::create_unique_sibling_directory(destination, ".zuvra-zip-stage", stage, text)) {
    return failed(text.empty() ? "Cannot create temporary extraction directory" : text);
  }
  const auto remove_tree = [](const std::string& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  };
  if (!zip::ensure_extraction_space(stage, archive.total_uncompressed_size, text) ||
      !zip::extract_archive_entries(archive_path, archive, stage, text, {}, nullptr, {})) {
    remove_tree(stage);
    return failed(text.empty() ? "ZIP entry extract failed" : text);
  }
  struct stat st {};
  if (::lstat(destination.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      const std::string reason = std::strerror(errno);
      remove_tree(stage);
      return failed("Cannot inspect extraction destination: " + reason);
    }
    std::error_code code;
    if (!zip::rename_directory_with_transient_retry(stage, destination, code)) {
      remove_tree(stage);
      return failed("Cannot finalize extraction directory: " + zip::directory_rename_error_detail(code));
    }
    return true;
  }
  std::string backup;
  if (!zip::create_unique_sibling_directory(destination, ".zuvra-zip-backup", backup, text)) {
    remove_tree(stage);
    return failed(text.empty() ? "Cannot finalize extraction directory" : text);
  }
  const std::string previous = (fs::path(backup) / "previous").string();
  std::error_code code;
  if (!zip::rename_directory_with_transient_retry(destination, previous, code)) {
    remove_tree(backup);
    remove_tree(stage);
    return failed("Cannot stage previous extraction directory: " + zip::directory_rename_error_detail(code));
  }
  if (zip::rename_directory_with_transient_retry(stage, destination, code)) {
    std::error_code cleanup;
    fs::remove_all(backup, cleanup);
    if (cleanup) {
      Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN,
                             "ZIP extraction committed successfully, but old backup cleanup failed at '", backup,
                             "': ", cleanup.message());
    }
    return true;
  }
  std::string message = "Cannot finalize extraction directory: " + zip::directory_rename_error_detail(code);
  std::error_code rollback;
  if (!zip::rename_directory_with_transient_retry(previous, destination, rollback)) {
    message += "; rollback failed: " + zip::directory_rename_error_detail(rollback) +
               "; previous destination preserved at " + previous;
  } else {
    remove_tree(backup);
  }
  remove_tree(stage);
  return failed(message);
}

namespace zip {

std::vector<std::string> collect_supported_images_recursively(const std::string& directory,
                                                              const std::function<bool()>& cancelled) {
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) throw std::runtime_error("Extracted ZIP directory is unavailable.");
  std::vector<std::string> images;
  for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
    if (cancelled && cancelled()) throw std::runtime_error("ZIP import cancelled while reading extracted files.");
    if (!it->is_regular_file()) continue;
    const std::string relative_path = it->path().lexically_relative(directory).generic_string();
    if (should_skip_zip_metadata_path_utf8(relative_path)) continue;
    const std::string path = it->path().string();
    if (ImageLoader::is_supported_file(path)) images.push_back(path);
  }
  return images;
}

bool create_unique_sibling_directory(const std::string& target, const std::string& prefix, std::string& created,
                                     std::string& error) {
  fs::path parent = fs::path(target).parent_path();
  if (parent.empty()) parent = ".";
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    error = "Cannot create extraction parent directory: " + ec.message();
    return false;
  }
  const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 128; ++attempt) {
    const std::uint64_t counter = sibling_counter.fetch_add(1);
    const fs::path candidate = parent / (prefix + "." + std::to_string(clock) + "." + std::to_string(counter) + "." +
                                         std::to_string(attempt));
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      created = candidate.string();
      return true;
    }
    if (errno != EEXIST) {
      error = std::string("Cannot create unique extraction directory: ") + std::strerror(errno);
      return false;
    }
  }
  error = "Cannot allocate unique extraction directory";
  return false;
}

bool rename_directory_with_transient_retry(const std::string& from, const std::string& to, std::error_code& error) {
  for (int attempt = 0; attempt < 41; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    error.clear();
    fs::rename(from, to, error);
    if (!error) return true;
    const int code = error.value();
    if (code != EACCES && code != EBUSY && code != EAGAIN && code != ETXTBSY) return false;
  }
  return false;
}

std::string directory_rename_error_detail(const std::error_code& error) {
  return "code=" + std::to_string(error.value()) + ", message='" + error.message() + "'";
}

}  // namespace zip

}  // namespace dtf
