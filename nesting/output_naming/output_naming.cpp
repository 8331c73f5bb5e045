#include "nesting/output_naming/output_naming.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/foundation/string_util.h"
#include "platform/files/working_folder.h"
#include "settings/document/settings_tokens.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

void set_error(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

void strip_trailing_blanks_and_dots(std::string& text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
}

bool reserved_device_name(const std::string& stem) {
  const std::string head = lower_ascii(stem.substr(0, stem.find('.')));
  if (head == "con" || head == "prn" || head == "aux" || head == "nul") return true;
  return head.size() == 4 && (head.compare(0, 3, "com") == 0 || head.compare(0, 3, "lpt") == 0) && head[3] >= '1' &&
         head[3] <= '9';
}

// The zero device: board, head and backend all 0.
DeviceSpec zero_device() {
  return DeviceSpec{static_cast<DeviceBoard>(0), static_cast<PrintHead>(0), static_cast<PrinterBackend>(0)};
}

// The source's folder, or "." when it has none (the folder of a bare name is
// the current one; anything odd falls back to it as well).
std::string source_folder(const std::string& source_path) {
  try {
    const fs::path parent = fs::path(source_path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
  } catch (...) {
    return ".";
  }
}

// A folder that may be missing is created with its parents; one that
// exists must be a folder (links followed). `created` tells whether it was
// made here.
bool ensure_output_folder(const fs::path& folder, const char* create_failure, const char* not_a_folder,
                          std::string* error, bool* created) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::exists(status)) {
    std::error_code create_error;
    fs::create_directories(folder, create_error);
    if (create_error) {
      set_error(error, create_failure + create_error.message());
      return false;
    }
    if (created != nullptr) *created = true;
    return true;
  }
  if (!fs::is_directory(status)) {
    set_error(error, not_a_folder);
    return false;
  }
  return true;
}

bool prepare_custom_output_folder(const std::string& stored, std::string& folder, std::string* error) {
  if (stored.empty()) {
    set_error(error, "Custom output folder is enabled, but path is empty.");
    return false;
  }
  fs::path path;
  try {
    path = fs::path(stored);
  } catch (const std::exception& e) {
    const std::string reason = e.what();
    set_error(error, reason.empty() ? "Custom output folder path is invalid."
                                    : "Custom output folder path is invalid: " + reason);
    return false;
  }
  if (!ensure_output_folder(path, "Cannot create custom output folder: ",
                            "Custom output folder path is not a directory.", error, nullptr)) {
    return false;
  }
  folder = path.string();
  return true;
}

// The folder every output of the settings goes to, in this order: the
// working folder's output area (the custom folder is then not consulted),
// the enabled custom folder, the source's own folder.
bool resolve_effective_output_dir(const std::string& source_path, const RipSettings& settings, std::string& folder,
                                  std::string* error) {
  folder.clear();
  if (!settings.working_folder_path.empty()) {
    std::string reason;
    std::string area = prepare_working_folder_area(settings.working_folder_path, WorkingFolderArea::Output, &reason);
    if (area.empty()) {
      set_error(error, reason);
      return false;
    }
    folder = std::move(area);
    return true;
  }
  if (settings.custom_output_folder_enabled) {
    return prepare_custom_output_folder(settings.custom_output_folder_path, folder, error);
  }
  folder = source_folder(source_path);
  return true;
}

// Folder, stem (given or from the source) and sanitising: what the file path
// and the base path share.
bool effective_folder_and_stem(const std::string& source_path, const std::string& stem, const RipSettings& settings,
                               fs::path& folder, std::string& clean_stem, std::string* error) {
  std::string dir;
  if (!resolve_effective_output_dir(source_path, settings, dir, error)) return false;
  folder = fs::path(dir);
  clean_stem = sanitize_output_stem(stem.empty() ? output_stem_from_source_path(source_path) : stem);
  return true;
}

}  // namespace

std::string sanitize_output_stem(const std::string& stem) {
  if (stem.empty()) return "job";
  std::string out = stem;
  strip_trailing_blanks_and_dots(out);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("\"<>:/\\|?*", c) != nullptr) c = '_';
  }
  strip_trailing_blanks_and_dots(out);
  if (out.find_first_not_of("_.") == std::string::npos) return "job";
  if (reserved_device_name(out)) out.push_back('_');
  return out;
}

std::string output_stem_from_source_path(const std::string& source_path) {
  try {
    const fs::path path(source_path);
    std::string stem = path.stem().string();
    if (stem.empty()) stem = path.filename().string();
    return stem.empty() ? std::string("job") : stem;
  } catch (...) {
    return "job";
  }
}

bool resolve_file_output_extension(const RipSettings& settings, const DeviceSpec& device, std::string& extension,
                                   std::string* error) {
  extension.clear();
  std::string mode;
  if (!normalize_output_file_extension_mode(settings.output_file_extension_mode, mode)) {
    set_error(error, "File Output extension mode must be PRT, PRN, PNG, BigTIFF, or Custom.");
    return false;
  }
  if (mode == "auto") {
    extension = output_file_extension(device);
  } else if (mode == "prt" || mode == "prn" || mode == "png") {
    extension = "." + mode;
  } else if (mode == "bigtiff") {
    extension = ".tif";
  } else {
    std::string custom;
    std::string reason;
    if (!normalize_custom_output_file_extension(settings.output_file_custom_extension, custom, &reason)) {
      set_error(error, reason);
      return false;
    }
    extension = "." + custom;
  }
  return true;
}

bool compute_effective_output_file_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, const DeviceSpec& device, std::string& path,
                                        std::string* error) {
  path.clear();
  fs::path folder;
  std::string clean_stem;
  if (!effective_folder_and_stem(source_path, stem, settings, folder, clean_stem, error)) return false;
  std::string extension;
  if (!resolve_file_output_extension(settings, device, extension, error)) return false;
  path = (folder / (clean_stem + extension)).string();
  return true;
}

bool compute_effective_output_file_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, std::string& path, std::string* error) {
  return compute_effective_output_file_path(source_path, stem, settings, zero_device(), path, error);
}

bool compute_effective_output_base_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, std::string& base_path, std::string* error) {
  base_path.clear();
  fs::path folder;
  std::string clean_stem;
  if (!effective_folder_and_stem(source_path, stem, settings, folder, clean_stem, error)) return false;
  base_path = (folder / clean_stem).string();
  return true;
}

bool resolve_single_file_output_with_override(const std::string& source_path, const std::string& explicit_target,
                                              const RipSettings& settings, const DeviceSpec& device,
                                              std::string& path, std::string* error, bool* created_parent) {
  if (created_parent != nullptr) *created_parent = false;
  if (explicit_target.empty()) {
    return compute_effective_output_file_path(source_path, output_stem_from_source_path(source_path), settings, device,
                                              path, error);
  }
  const fs::path target(explicit_target);
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  if (!ensure_output_folder(parent, "Cannot create explicit output parent directory: ",
                            "Explicit output parent path is not a directory.", error, created_parent)) {
    return false;
  }
  std::error_code exists_error;
  if (fs::exists(fs::symlink_status(target, exists_error))) {
    set_error(error, "Explicit output target already exists.");
    return false;
  }
  path = explicit_target;
  return true;
}

bool resolve_single_file_output_with_override(const std::string& source_path, const std::string& explicit_target,
                                              const RipSettings& settings, std::string& path, std::string* error,
                                              bool* created_parent) {
  return resolve_single_file_output_with_override(source_path, explicit_target, settings, zero_device(), path, error,
                                                  created_parent);
}

double effective_print_dpi_for_size(double source_width_in, double source_height_in, double dpi_x, double dpi_y,
                                    double print_width_in, double print_height_in) {
  for (const double v : {source_width_in, source_height_in, dpi_x, dpi_y, print_width_in, print_height_in}) {
    if (!std::isfinite(v) || !(v > 0.0)) return 0.0;
  }
  const double horizontal = source_width_in * dpi_x / print_width_in;
  const double vertical = source_height_in * dpi_y / print_height_in;
  const auto usable = [](double v) { return std::isnormal(v) && v > 0.0; };
  if (!usable(horizontal) || !usable(vertical)) return 0.0;
  return std::min(horizontal, vertical);
}

}  // namespace dtf
