#include "runtime/import/import_path_planning.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "core/foundation/logger.h"
#include "imaging/sources/image_loader.h"
#include "imaging/sources/image_meta_probe.h"
#include "runtime/import/zip_name_test.h"

namespace dtf::gui {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnsupportedType = ": Unsupported file type; this source was not added.";
constexpr const char* kUnavailable = ": Source is unavailable; restore file/disk access and import it again.";

bool hidden_name(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

}  // namespace

std::size_t FileImportPathPlan::folder_image_count() const {
  std::size_t count = 0;
  for (const FileImportFolderGroup& group : folder_groups) count += group.image_paths.size();
  return count;
}

bool FileImportPathPlan::empty() const {
  return image_paths.empty() && archive_paths.empty() && folder_image_count() == 0;
}

std::string display_name_for_source_page(const std::string& path, std::uint32_t page_index, std::uint32_t page_count) {
  std::string name = path;
  const std::size_t backslash = path.rfind('\\');
  if (backslash != std::string::npos) {
    name = path.substr(backslash + 1);
  } else {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) name = path.substr(slash + 1);
  }
  if (page_count > 1) {
    name += " p. " + std::to_string(static_cast<std::uint64_t>(page_index) + 1) + "/" + std::to_string(page_count);
  }
  return name;
}

FileImportGroup build_file_import_group(const std::string& path) {
  FileImportGroup group;
  group.source_path = path;
  group.page_count = 1;
  if (ImageLoader::is_pdf_file(path)) {
    std::string failure;
    try {
      const ProbedImageMeta meta = ImageMetaProbe::probe(path, 0);
      if (meta.page_count == 0) failure = "PDF reader returned no page count.";
      group.page_count = meta.page_count;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "Unknown PDF reader failure.";
    }
    if (!failure.empty()) {
      Logger::instance().log(LogCategory::general, LogLevel::WARN, "PDF import page-count probe failed for '", path,
                             "': ", failure);
      group.page_count = 0;
      group.error = "Could not read PDF pages; this source was not added. " + failure;
      return group;
    }
  }
  group.specs.reserve(group.page_count);
  for (std::uint32_t page = 0; page < group.page_count; ++page) {
    FileImportSpec spec;
    spec.path = path;
    spec.page_index = page;
    spec.page_count = group.page_count;
    spec.display_name = display_name_for_source_page(path, page, group.page_count);
    group.specs.push_back(std::move(spec));
  }
  return group;
}

std::vector<FileImportGroup> build_file_import_groups(const std::vector<std::string>& paths) {
  std::vector<FileImportGroup> groups;
  groups.reserve(paths.size());
  for (const std::string& path : paths) groups.push_back(build_file_import_group(path));
  return groups;
}

std::vector<FileImportSpec> flatten_file_import_groups(const std::vector<FileImportGroup>& groups) {
  std::vector<FileImportSpec> specs;
  for (const FileImportGroup& group : groups) specs.insert(specs.end(), group.specs.begin(), group.specs.end());
  return specs;
}

bool is_supported_import_file_path(const std::string& path) {
  return !path.empty() && (is_zip_file(path) || ImageLoader::is_supported_file(path));
}

std::vector<std::string> collect_supported_images_recursively(const std::string& folder, std::string* error,
                                                              const ImportCancelQuery& is_cancelled,
                                                              std::vector<std::string>* unsupported) {
  if (error) error->clear();
  std::vector<std::string> images;
  if (folder.empty()) return images;
  std::string failure;
  try {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) throw std::runtime_error(ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (is_cancelled && is_cancelled()) {
        if (error) *error = "Import cancelled before folder scanning finished.";
        break;
      }
      const bool regular = it->is_regular_file(ec);  // a link to a file counts as a file
      if (ec) throw std::runtime_error("Cannot inspect folder entry: " + ec.message());
      if (!regular) continue;
      const std::string path = it->path().string();
      if (ImageLoader::is_supported_file(path)) {
        images.push_back(path);
      } else if (unsupported != nullptr && !hidden_name(it->path())) {
        unsupported->push_back(path);
      }
    }
    if (ec) throw std::runtime_error(ec.message());
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown folder scan failure.";
  }
  if (!failure.empty()) {
    if (error) *error = "Folder scan was incomplete: " + failure;
    Logger::instance().log(LogCategory::general, LogLevel::WARN,
                           "ProductGuiRuntimeMain: folder import scan failed for ", folder, ": ", failure);
  }
  std::sort(images.begin(), images.end());
  if (unsupported != nullptr) std::sort(unsupported->begin(), unsupported->end());
  return images;
}

FileImportPathPlan build_file_import_path_plan(
    const std::vector<std::string>& paths, const std::function<void(const FileImportFolderGroup&)>& on_folder_scanned,
    const ImportCancelQuery& is_cancelled) {
  FileImportPathPlan plan;
  for (const std::string& path : paths) {
    if (is_cancelled && is_cancelled()) {
      plan.cancelled = true;
      break;
    }
    if (path.empty()) continue;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::is_directory(status)) {
      const auto started = std::chrono::steady_clock::now();
      FileImportFolderGroup group;
      group.folder_path = path;
      group.image_paths = collect_supported_images_recursively(path, &group.error, is_cancelled,
                                                               &group.unsupported_paths);
      group.scan_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                          .count();
      if (on_folder_scanned) on_folder_scanned(group);
      plan.folder_groups.push_back(std::move(group));
    } else if (!ec && fs::is_regular_file(status)) {
      if (is_zip_file(path)) {
        plan.archive_paths.push_back(path);
      } else if (ImageLoader::is_supported_file(path)) {
        plan.image_paths.push_back(path);
      } else {
        plan.issues.push_back(path + kUnsupportedType);
      }
    } else {
      plan.issues.push_back(path + kUnavailable);
    }
  }
  if (is_cancelled && is_cancelled()) plan.cancelled = true;
  return plan;
}

}  // namespace dtf::gui
