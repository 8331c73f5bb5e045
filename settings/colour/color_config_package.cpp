#include "settings/colour/color_config_package.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/base64.h"
#include "core/foundation/logger.h"
#include "core/foundation/sha256.h"
#include "platform/files/bounded_read.h"
#include "platform/files/json_file.h"
#include "settings/colour/linearization_file.h"
#include "settings/document/settings_document.h"
#include "settings/job/calibration_job_settings.h"

namespace dtf {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kPackageType = "kelmorin_color_config";

// In processing order; each is named after the IccSettings member that
// holds the profile's path.
struct ProfileRole {
  const char* name;
  std::string IccSettings::*path;
};
constexpr std::array<ProfileRole, 3> kRoles = {{
    {"input_rgb_profile", &IccSettings::input_rgb_profile},
    {"input_cmyk_profile", &IccSettings::input_cmyk_profile},
    {"output_profile", &IccSettings::output_profile},
}};

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only letters, digits, "-", "." and "_" survive (one "_" per other byte),
// and no leading "-", "." or "_": no separator, no parent reference and no
// hidden or option-like name can come out of it.
std::string sanitize_file_name(std::string name) {
  for (char& c : name) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!keep) c = '_';
  }
  const std::size_t first = name.find_first_not_of("-._");
  name.erase(0, first == std::string::npos ? name.size() : first);
  return name.empty() ? std::string("profile.icc") : name;
}

void set_profile_path_for_role(IccSettings& icc, std::string_view role, const std::string& path) {
  for (const ProfileRole& r : kRoles) {
    if (role == r.name) icc.*r.path = path;
  }
}

// The profile file as the entry of a package; false with the message.
bool embed_profile(const std::string& path, json& entry, std::string& message) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(path, ec)) || ec) {
    message = "Profile file does not exist: " + path;
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    message = "Cannot read profile file size: " + ec.message();
    return false;
  }
  if (size > kColorConfigProfileMaxBytes) {
    message = "Profile file is too large: " + path;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = "Cannot open profile file: " + path;
    return false;
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    message = "Cannot read profile file: " + path;
    return false;
  }
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    message = "Short read while reading profile file: " + path;
    return false;
  }
  entry = json{{"original_path", path},
               {"file_name", sanitize_file_name(fs::path(path).filename().string())},
               {"sha256", sha256_hex(bytes)},
               {"bytes_base64", base64_encode(bytes)}};
  return true;
}

bool import_embedded_profiles(const json& profiles, const std::string& package_id, const std::string& import_root,
                              JobSettings& job, ColorConfigImportSummary* summary, std::string* error) {
  if (!profiles.is_object()) return true;
  const fs::path root =
      import_root.empty() ? fs::path(default_color_config_profile_import_root()) : fs::path(import_root);
  const fs::path folder = root / (package_id.empty() ? std::string("package") : package_id);
  for (const ProfileRole& role : kRoles) {
    const auto found = profiles.find(role.name);
    if (found == profiles.end()) continue;
    const json& entry = *found;
    const std::string name = role.name;
    if (!entry.is_object() || !entry.contains("bytes_base64") || !entry["bytes_base64"].is_string()) {
      return fail(error, "Embedded ICC profile is malformed: " + name);
    }
    std::string bytes;
    std::string reason;
    if (!base64_decode(entry["bytes_base64"].get_ref<const std::string&>(), bytes, reason)) {
      return fail(error, "Cannot decode embedded ICC profile " + name + ": " + reason);
    }
    if (!entry.contains("sha256") || !entry["sha256"].is_string()) {
      return fail(error, "Embedded ICC profile is missing sha256: " + name);
    }
    std::string digest = entry["sha256"].get<std::string>();
    if (digest.size() != 64 || !std::all_of(digest.begin(), digest.end(), is_hex_digit)) {
      return fail(error, "Embedded ICC profile has invalid sha256: " + name);
    }
    for (char& c : digest) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    if (digest != sha256_hex(bytes)) return fail(error, "Embedded ICC profile hash mismatch: " + name);

    const auto named = entry.find("file_name");
    if (named != entry.end() && !named->is_string()) {
      return fail(error, "Embedded ICC profile has invalid file_name: " + name);
    }
    const std::string file_name = named != entry.end() ? named->get<std::string>() : name + ".icc";
    const std::string installed = (folder / sanitize_file_name(name + "_" + file_name)).string();
    std::string write_error;
    if (!write_text_file_atomic_utf8(installed, bytes, &write_error)) {
      return fail(error, "Cannot write imported ICC profile: " + write_error);
    }
    set_profile_path_for_role(job.icc, name, installed);
    if (summary != nullptr) summary->imported_profiles.push_back(installed);
  }
  return true;
}

// The shared header check throws on a wrongly typed "type" or
// "schema_version"; an import answers with a result and a sentence, so those
// are refused here first with the messages the check gives for wrong values.
bool header_members_have_their_types(const json& root, std::string* error) {
  if (!root.is_object()) return true;  // the shared check names this one
  if (const auto it = root.find("type"); it != root.end() && !it->is_string()) {
    return fail(error, "Wrong package type.");
  }
  if (const auto it = root.find("schema_version"); it != root.end() && !it->is_number()) {
    return fail(error, "Unsupported package schema version.");
  }
  return true;
}

// A profile path that the package's own "icc" object names would make the
// converter open whatever file of this machine the package chose; only the
// copies installed from the package may stand in it. Clears those paths and
// returns the roles it cleared.
std::vector<const ProfileRole*> drop_package_profile_paths(const json& job_settings, JobSettings& job) {
  std::vector<const ProfileRole*> dropped;
  const auto icc = job_settings.find("icc");
  if (icc == job_settings.end() || !icc->is_object()) return dropped;
  for (const ProfileRole& role : kRoles) {
    const auto named = icc->find(role.name);
    if (named == icc->end() || !named->is_string() || named->get_ref<const std::string&>().empty()) continue;
    job.icc.*role.path = std::string();
    dropped.push_back(&role);
  }
  return dropped;
}

}  // namespace

std::string default_color_config_profile_import_root() {
  try {
    return (fs::path(RipSettings::settings_path()).parent_path() / "profiles" / "imported").string();
  } catch (const std::exception&) {
    return "profiles/imported";
  }
}

bool export_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              std::string* error) {
  const JobSettings resolved = resolve_job_settings(job);
  json document{
      {"type", kPackageType},
      {"schema_version", 1},
      {"created_at", linearization_file_detail::created_at_now()},
      {"linearization", linearization_to_json(settings, rip_settings_linearization_channels_for_job(resolved))},
      {"job_settings", job_to_json(job)}};
  json profiles = json::object();
  for (const ProfileRole& role : kRoles) {
    const std::string& profile_path = resolved.icc.*role.path;
    if (profile_path.empty()) continue;
    std::string message;
    json entry;
    try {
      if (embed_profile(profile_path, entry, message)) {
        profiles[role.name] = std::move(entry);
        continue;
      }
    } catch (const std::exception& e) {
      message = e.what();
    }
    return fail(error, std::string("Cannot export ICC profile (") + role.name + "): " + message);
  }
  document["profiles"] = std::move(profiles);
  return write_json_file_atomic(path, document, 2, error);
}

bool import_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              RipSettings& settings_out, JobSettings& job_out, ColorConfigImportSummary* summary,
                              std::string* error) {
  return import_color_config_file(path, settings, job, std::string(), settings_out, job_out, summary, error);
}

bool import_color_config_file(const std::string& path, const RipSettings& settings, const JobSettings& job,
                              const std::string& import_root, RipSettings& settings_out, JobSettings& job_out,
                              ColorConfigImportSummary* summary, std::string* error) {
  if (summary != nullptr) *summary = ColorConfigImportSummary{};

  std::string text;
  const BoundedReadResult read = read_text_file_bounded_utf8_checked(path, kColorConfigPackageMaxBytes, text);
  if (read.status == BoundedReadStatus::not_found) return fail(error, "Color config file does not exist.");
  if (read.status != BoundedReadStatus::ok) return fail(error, read.message);
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return fail(error, "Cannot parse color config JSON.");
  if (!header_members_have_their_types(root, error) || !validate_package_header(root, kPackageType, error)) {
    return false;
  }
  if (!root.contains("linearization") || !root.contains("job_settings")) {
    return fail(error, "Color config package is missing required sections.");
  }

  RipSettings imported_settings;
  if (!apply_linearization_json(root["linearization"], settings, imported_settings, error)) return false;

  JobSettings imported_job;
  try {
    imported_job = job_from_json(root["job_settings"], job);
  } catch (const std::exception& e) {
    return fail(error, std::string("Invalid ICC settings in color config: ") + e.what());
  } catch (...) {
    return fail(error, "Invalid ICC settings in color config: unknown validation error.");
  }
  const std::vector<const ProfileRole*> dropped = drop_package_profile_paths(root["job_settings"], imported_job);

  const std::string package_id = sha256_hex(text).substr(0, 16);
  const json no_profiles = json::object();
  const json& profiles = root.contains("profiles") ? root["profiles"] : no_profiles;
  ColorConfigImportSummary installed;
  if (!import_embedded_profiles(profiles, package_id, import_root, imported_job, &installed, error)) return false;
  for (const ProfileRole* role : dropped) {
    if (!(imported_job.icc.*role->path).empty()) continue;  // the package's own copy took its place
    Logger::instance().log(LogLevel::WARN, "ColorConfigPackage: ignoring the ", role->name,
                           " path that the package names without embedding the profile; choose the profile again.");
  }

  settings_out = std::move(imported_settings);
  job_out = resolve_job_settings(imported_job);
  if (summary != nullptr) summary->imported_profiles = std::move(installed.imported_profiles);
  return true;
}

}  // namespace dtf
