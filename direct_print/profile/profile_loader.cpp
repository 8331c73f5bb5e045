#include "direct_print/profile/profile_loader.h"

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>

#include "direct_print/profile/profile_files_internal.h"
#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print {

namespace fs = std::filesystem;
using profile_detail::Json;

namespace {

ProfileLoadResult failed(std::string error) {
  ProfileLoadResult result;
  result.error = std::move(error);
  return result;
}

std::string invalid_profile(const fs::path& path, std::string_view reason) {
  return "Invalid direct-print profile '" + path.string() + "': " + std::string(reason);
}

}  // namespace

ProfileLoadResult load_direct_print_profile(const fs::path& path) {
  try {
    std::string text;
    switch (profile_detail::read_profile_file(profile_detail::profile_folder(path), path,
                                              profile_detail::kMaxProfileJsonBytes, text)) {
      case profile_detail::ProfileFileRead::ok:
        break;
      case profile_detail::ProfileFileRead::cannot_open:
        return failed("Cannot open direct-print profile: " + path.string());
      case profile_detail::ProfileFileRead::outside_folder:
        return failed("Cannot open direct-print profile: " + path.string() +
                      " (it resolves outside the profile folder)");
      case profile_detail::ProfileFileRead::too_large:
        return failed("Cannot read direct-print profile: " + path.string() + " (larger than " +
                      std::to_string(profile_detail::kMaxProfileJsonBytes) + " bytes)");
      case profile_detail::ProfileFileRead::cannot_read:
        return failed("Cannot read direct-print profile: " + path.string());
    }
    // Strict JSON: no comments, nothing after the one value, UTF-8. A
    // repeated key keeps its last value.
    const Json document = Json::parse(text);
    ProfileLoadResult result;
    result.profile = profile_detail::parse_profile(document, path, text);
    return result;
  } catch (const std::exception& e) {
    return failed(invalid_profile(path, e.what()));
  } catch (...) {
    return failed(invalid_profile(path, "unexpected failure"));
  }
}

std::vector<DirectPrintProfile> load_direct_print_profile_catalog(const fs::path& folder,
                                                                  std::vector<std::string>* errors) {
  const auto report = [errors](std::string text) {
    if (errors != nullptr) errors->push_back(std::move(text));
  };
  std::vector<DirectPrintProfile> catalog;
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::is_directory(status)) {
    report("Direct-print profile directory is unavailable: " + folder.string());
    return catalog;
  }

  std::vector<fs::path> paths;
  fs::directory_iterator it(folder, ec);
  const fs::directory_iterator end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    const fs::path& path = it->path();
    if (path.extension() != ".json" || path.filename() == "profile.schema.json") continue;
    paths.push_back(path);
  }
  if (ec) {
    report("Cannot enumerate direct-print profiles: " + ec.message());
    return catalog;
  }
  std::sort(paths.begin(), paths.end());

  std::set<std::string> ids;
  for (const fs::path& path : paths) {
    ProfileLoadResult loaded = load_direct_print_profile(path);
    if (!loaded.profile) {
      report(std::move(loaded.error));
      continue;
    }
    if (!ids.insert(loaded.profile->profile_id).second) {
      report("Duplicate direct-print profile_id: " + loaded.profile->profile_id);
      continue;
    }
    catalog.push_back(std::move(*loaded.profile));
  }
  return catalog;
}

}  // namespace dtf::direct_print
