#pragma once

// Sorting a list of import paths before anything touches the workspace:
// image files, ZIP archives, folders whose images are found by a recursive
// scan, and paths that cannot be used (each with its reason). Every image
// file becomes one import item per page, named as the row will be shown.
//
// Stateless; runs on the import preparation thread. The cancellation query
// is asked before every path and every folder entry, so it must be cheap.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/source_identity.h"

namespace dtf::gui {

struct FileImportSpec {
  std::string path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  std::string display_name;
  // The source as it was read for this import: identity and exact version
  // token (native_source_version). Not source-backed until the source was
  // checked.
  SourceIdentitySnapshot source_identity;
};

struct FileImportGroup {
  std::string source_path;
  std::uint32_t page_count = 1;  // 0: the PDF's pages could not be counted
  std::vector<FileImportSpec> specs;  // empty when `error` is set
  std::string error;
};

struct FileImportFolderGroup {
  std::string folder_path;
  std::vector<std::string> image_paths;  // sorted by byte order of the whole path
  std::int64_t scan_ms = 0;
  std::string error;  // why the scan stopped; the images found so far stay
  // Regular files below the folder that are not importable (sorted); hidden
  // files (names beginning with '.') are not listed.
  std::vector<std::string> unsupported_paths;
};

struct FileImportPathPlan {
  std::vector<std::string> image_paths;
  std::vector<std::string> archive_paths;
  std::vector<FileImportFolderGroup> folder_groups;
  std::vector<std::string> issues;
  bool cancelled = false;

  std::size_t folder_image_count() const;
  // No images, archives or folder images; issues and cancellation do not count.
  bool empty() const;
};

using ImportCancelQuery = std::function<bool()>;

// The name after the last backslash (or, without one, the last slash);
// several pages add " p. <n>/<count>".
std::string display_name_for_source_page(const std::string& path, std::uint32_t page_index, std::uint32_t page_count);
// One group per file: a PDF is probed for its page count (a failure is the
// group's error, never an exception); anything else is one page. The file
// is neither checked to exist nor opened otherwise.
FileImportGroup build_file_import_group(const std::string& path);
std::vector<FileImportGroup> build_file_import_groups(const std::vector<std::string>& paths);
std::vector<FileImportSpec> flatten_file_import_groups(const std::vector<FileImportGroup>& groups);
// A ZIP name or an image type the loader opens; name tests only.
bool is_supported_import_file_path(const std::string& path);
// The supported images anywhere below the folder, sorted; links to folders
// are not followed. A failure or cancellation ends the scan with `error`
// set (and logged); the images found so far are returned. When
// `unsupported` is given it receives the other regular files (sorted).
std::vector<std::string> collect_supported_images_recursively(const std::string& folder, std::string* error,
                                                              const ImportCancelQuery& is_cancelled,
                                                              std::vector<std::string>* unsupported = nullptr);
FileImportPathPlan build_file_import_path_plan(
    const std::vector<std::string>& paths, const std::function<void(const FileImportFolderGroup&)>& on_folder_scanned,
    const ImportCancelQuery& is_cancelled);

}  // namespace dtf::gui
