#include "direct_print/profile/profile_files_internal.h"

#include "platform/files/confined_read.h"

namespace dtf::direct_print::profile_detail {

namespace fs = std::filesystem;

fs::path profile_folder(const fs::path& profile_path) {
  fs::path folder = profile_path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

fs::path profile_relative_path(const Json& value, const std::string& path) {
  const fs::path relative(string_value(value, path, false));
  if (relative.has_root_directory()) invalid(path, "must be a non-empty relative path");
  fs::path normal = relative.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") invalid(path, "must stay inside the profile directory");
  return normal;
}

ProfileFileRead read_profile_file(const fs::path& folder, const fs::path& file, std::uint64_t max_bytes,
                                  std::string& bytes) {
  const ConfinedReadResult read = read_file_inside_folder_bounded(folder.string(), file.string(), max_bytes, bytes);
  switch (read.status) {
    case ConfinedReadStatus::ok:
      return ProfileFileRead::ok;
    case ConfinedReadStatus::cannot_open:
      return ProfileFileRead::cannot_open;
    case ConfinedReadStatus::outside_folder:
      return ProfileFileRead::outside_folder;
    case ConfinedReadStatus::too_large:
      return ProfileFileRead::too_large;
    case ConfinedReadStatus::cannot_read:
      break;
  }
  return ProfileFileRead::cannot_read;
}

std::optional<std::string> read_binary_file_up_to(const fs::path& profile_path, const fs::path& file,
                                                  const std::string& json_path, std::uint64_t max_bytes) {
  std::string bytes;
  switch (read_profile_file(profile_folder(profile_path), file, max_bytes, bytes)) {
    case ProfileFileRead::ok:
      return bytes;
    case ProfileFileRead::too_large:
      return std::nullopt;
    case ProfileFileRead::cannot_open:
      invalid(json_path, "asset cannot be opened: " + file.string());
    case ProfileFileRead::outside_folder:
      invalid(json_path, "must stay inside the profile directory");
    case ProfileFileRead::cannot_read:
      break;
  }
  invalid(json_path, "asset cannot be read: " + file.string());
}

std::string read_binary_file(const fs::path& profile_path, const fs::path& file, const std::string& json_path,
                             std::uint64_t max_bytes) {
  std::optional<std::string> bytes = read_binary_file_up_to(profile_path, file, json_path, max_bytes);
  if (!bytes) {
    invalid(json_path, "asset cannot be read: " + file.string() + " (larger than " + std::to_string(max_bytes) +
                           " bytes)");
  }
  return std::move(*bytes);
}

}  // namespace dtf::direct_print::profile_detail
