#include "settings/colour/color_config_package.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/foundation/sha256.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;
using dtf::testing::write_file;
using json = nlohmann::json;

// Bytes that stand in for a profile: the import never interprets them.
std::string fake_profile(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 rng(seed);
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file()) names.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ColorConfigPackage : public ::testing::Test {
 protected:
  ColorConfigPackage() : config_home_("ZUVRA_CONFIG_HOME", (dir_ / "config").c_str()) {
    write_file(dir_ / "rgb.icc", rgb_bytes_);
    write_file(dir_ / "out.icc", out_bytes_);
    settings_.channels[0].limit = 111.0f;
    job_.icc.enabled = true;
    job_.icc.input_rgb_profile = (dir_ / "rgb.icc").string();
    job_.icc.output_profile = (dir_ / "out.icc").string();
    // Recognisable outputs: a failed import must leave them alone.
    settings_out_.channels[0].limit = 7.0f;
    job_out_.sheet_width_in = 7.0f;
  }

  std::string package_path() const { return (dir_ / "set.dtfcolor").string(); }
  fs::path root() const { return dir_ / "imported"; }

  json exported() {
    std::string error;
    EXPECT_TRUE(export_color_config_file(package_path(), settings_, job_, &error)) << error;
    return json::parse(read_file(package_path()));
  }

  // Writes `package` and imports it over fresh settings and a fresh job; ""
  // on success, else the error.
  std::string import(const json& package) {
    write_file(package_path(), package.dump(2));
    return import_file();
  }
  std::string import_file() {
    std::string error;
    return import_color_config_file(package_path(), RipSettings{}, current_job_, root().string(), settings_out_,
                                    job_out_, &summary_, &error)
               ? std::string()
               : error;
  }
  void expect_outputs_untouched() {
    EXPECT_EQ(settings_out_.channels[0].limit, 7.0f);
    EXPECT_EQ(job_out_.sheet_width_in, 7.0f);
    EXPECT_TRUE(summary_.imported_profiles.empty());
  }

  TempDir dir_;
  ScopedEnv config_home_;
  const std::string rgb_bytes_ = fake_profile(3001, 1);
  const std::string out_bytes_ = fake_profile(4096, 2);
  RipSettings settings_;
  JobSettings job_;
  JobSettings current_job_;
  RipSettings settings_out_;
  JobSettings job_out_;
  ColorConfigImportSummary summary_;
};

TEST_F(ColorConfigPackage, ExportEmbedsProfilesAndImportInstallsThemPerPackage) {
  const json package = exported();
  EXPECT_EQ(package["type"], "kelmorin_color_config");
  EXPECT_EQ(package["profiles"].size(), 2u);
  const json& out = package["profiles"]["output_profile"];
  EXPECT_EQ(out["original_path"], job_.icc.output_profile);
  EXPECT_EQ(out["file_name"], "out.icc");
  EXPECT_EQ(out["sha256"], sha256_hex(out_bytes_));
  EXPECT_EQ(out["bytes_base64"].get<std::string>().size(), (out_bytes_.size() + 2) / 3 * 4);

  ASSERT_EQ(import_file(), "");
  const std::string id = sha256_hex(read_file(package_path())).substr(0, 16);
  const std::string rgb_installed = (root() / id / "input_rgb_profile_rgb.icc").string();
  const std::string out_installed = (root() / id / "output_profile_out.icc").string();
  EXPECT_EQ(summary_.imported_profiles, (std::vector<std::string>{rgb_installed, out_installed}));
  EXPECT_FALSE(summary_.authenticity_verified);
  EXPECT_EQ(summary_.authenticity_note,
            "Package authenticity was not verified; .dtfcolor files are unsigned user-supplied packages.");
  EXPECT_EQ(read_file(rgb_installed), rgb_bytes_);
  EXPECT_EQ(read_file(out_installed), out_bytes_);
  EXPECT_TRUE(job_out_.icc.enabled);
  EXPECT_EQ(job_out_.icc.input_rgb_profile, rgb_installed);
  EXPECT_EQ(job_out_.icc.output_profile, out_installed);
  EXPECT_EQ(settings_out_.channels[0].limit, 111.0f);

  // The same package again: the same folder, names and summary.
  ASSERT_EQ(import_file(), "");
  EXPECT_EQ(summary_.imported_profiles, (std::vector<std::string>{rgb_installed, out_installed}));
  EXPECT_EQ(files_under(root()).size(), 2u);
}

TEST_F(ColorConfigPackage, JobWithoutProfilesExportsAnEmptyObject) {
  job_.icc = IccSettings{};
  const json package = exported();
  EXPECT_EQ(package["profiles"], json::object());
  ASSERT_EQ(import_file(), "");
  EXPECT_TRUE(summary_.imported_profiles.empty());
  EXPECT_FALSE(fs::exists(root()));
}

TEST_F(ColorConfigPackage, OneChangedBase64CharacterFailsAndSavesNothing) {
  job_.icc.input_rgb_profile.clear();
  const json package = exported();
  const std::string payload = package["profiles"]["output_profile"]["bytes_base64"];
  const std::size_t at = 10;

  json changed = package;
  std::string& changed_payload = changed["profiles"]["output_profile"]["bytes_base64"].get_ref<std::string&>();
  changed_payload[at] = payload[at] == 'A' ? 'B' : 'A';
  EXPECT_EQ(import(changed), "Embedded ICC profile hash mismatch: output_profile");
  expect_outputs_untouched();
  EXPECT_TRUE(files_under(root()).empty());

  changed_payload[at] = '*';
  EXPECT_EQ(import(changed), "Cannot decode embedded ICC profile output_profile: Invalid base64 payload.");
  expect_outputs_untouched();
}

TEST_F(ColorConfigPackage, DigestCaseAndLineBreaksAreTolerated) {
  json package = exported();
  json& out = package["profiles"]["output_profile"];
  std::string digest = out["sha256"];
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  out["sha256"] = digest;
  std::string payload = out["bytes_base64"];
  for (std::size_t i = 76; i < payload.size(); i += 78) payload.insert(i, "\r\n");
  out["bytes_base64"] = payload;
  ASSERT_EQ(import(package), "");
  EXPECT_EQ(read_file(job_out_.icc.output_profile), out_bytes_);
}

TEST_F(ColorConfigPackage, Base64AndDigestErrors) {
  const json package = exported();
  const auto with_output = [&](const char* key, json value) {
    json changed = package;
    changed["profiles"].erase("input_rgb_profile");
    if (value.is_null()) {
      changed["profiles"]["output_profile"].erase(key);
    } else {
      changed["profiles"]["output_profile"][key] = std::move(value);
    }
    return import(changed);
  };
  const std::string decode = "Cannot decode embedded ICC profile output_profile: ";
  EXPECT_EQ(with_output("bytes_base64", "QUJD\nRA"), decode + "Invalid base64 payload length.");
  EXPECT_EQ(with_output("bytes_base64", "QUJDRA==QUJD"), decode + "Invalid base64 padding position.");
  EXPECT_EQ(with_output("bytes_base64", "QUJDR==="), decode + "Invalid base64 padding.");
  EXPECT_EQ(with_output("bytes_base64", "QUJD===="), decode + "Invalid base64 padding.");
  EXPECT_EQ(with_output("bytes_base64", "QUJD=QUJ"), decode + "Invalid base64 payload.");
  EXPECT_EQ(with_output("bytes_base64", "QU=D"), decode + "Invalid base64 payload.");
  EXPECT_EQ(with_output("bytes_base64", 5), "Embedded ICC profile is malformed: output_profile");
  EXPECT_EQ(with_output("sha256", nullptr), "Embedded ICC profile is missing sha256: output_profile");
  EXPECT_EQ(with_output("sha256", std::string(63, 'a')), "Embedded ICC profile has invalid sha256: output_profile");
  EXPECT_EQ(with_output("sha256", std::string(64, 'g')), "Embedded ICC profile has invalid sha256: output_profile");
  // Known vectors (RFC 4648) both ways.
  for (const auto& [bytes, encoded] : std::vector<std::pair<std::string, std::string>>{
           {"ABC", "QUJD"}, {"ABCD", "QUJDRA=="}, {"ABCDE", "QUJDREU="}, {std::string("\xFB\xFF", 2), "+/8="}}) {
    write_file(dir_ / "out.icc", bytes);
    const json known = exported();
    EXPECT_EQ(known["profiles"]["output_profile"]["bytes_base64"], encoded);
    ASSERT_EQ(import(known), "");
    EXPECT_EQ(read_file(job_out_.icc.output_profile), bytes);
  }
  // An empty payload is the profile of no bytes.
  json empty = package;
  empty["profiles"] = {{"output_profile", {{"bytes_base64", ""}, {"sha256", sha256_hex("")}}}};
  ASSERT_EQ(import(empty), "");
  EXPECT_EQ(read_file(job_out_.icc.output_profile), "");
}

TEST_F(ColorConfigPackage, FileNamesCannotLeaveThePackageFolder) {
  json package = exported();
  package["profiles"]["output_profile"]["file_name"] = "../../etc/x.icc";
  package["profiles"]["input_rgb_profile"]["file_name"] = "";
  ASSERT_EQ(import(package), "");
  const fs::path folder = fs::path(job_out_.icc.output_profile).parent_path();
  EXPECT_EQ(folder.parent_path(), root());
  EXPECT_EQ(fs::path(job_out_.icc.output_profile).filename(), "output_profile_.._.._etc_x.icc");
  EXPECT_EQ(fs::path(job_out_.icc.input_rgb_profile).filename(), "input_rgb_profile_");
  EXPECT_EQ(files_under(root()).size(), 2u);

  package["profiles"]["input_rgb_profile"].erase("file_name");
  package["profiles"]["output_profile"]["file_name"] = "/\xD0\xB9";
  ASSERT_EQ(import(package), "");
  EXPECT_EQ(fs::path(job_out_.icc.input_rgb_profile).filename(), "input_rgb_profile_input_rgb_profile.icc");
  EXPECT_EQ(fs::path(job_out_.icc.output_profile).filename(), "output_profile____");

  for (const json& wrong : {json(3), json(nullptr), json::array({"x.icc"}), json::object()}) {
    package["profiles"]["output_profile"]["file_name"] = wrong;
    EXPECT_EQ(import(package), "Embedded ICC profile has invalid file_name: output_profile") << wrong.dump();
  }
}

TEST_F(ColorConfigPackage, ProfilePathsNamedButNotEmbeddedAreNotTaken) {
  json package = exported();
  package["profiles"].erase("input_rgb_profile");
  package["job_settings"]["icc"]["input_cmyk_profile"] = "/etc/passwd";
  current_job_.icc.input_cmyk_profile = "/mine/cmyk.icc";
  LogCapture log;
  ASSERT_EQ(import(package), "");
  EXPECT_EQ(job_out_.icc.input_cmyk_profile, "");
  EXPECT_EQ(job_out_.icc.input_rgb_profile, "");
  EXPECT_EQ(fs::path(job_out_.icc.output_profile).parent_path().parent_path(), root());
  EXPECT_TRUE(log.has("ignoring the input_cmyk_profile path"));
  EXPECT_TRUE(log.has("ignoring the input_rgb_profile path"));
  EXPECT_EQ(log.count("ColorConfigPackage"), 2u);
}

TEST_F(ColorConfigPackage, PackageWithoutIccKeepsTheCurrentPathsOfOtherRoles) {
  json package = exported();
  package["job_settings"].erase("icc");
  package["profiles"].erase("input_rgb_profile");
  current_job_.icc.input_cmyk_profile = "/mine/cmyk.icc";
  ASSERT_EQ(import(package), "");
  EXPECT_EQ(fs::path(job_out_.icc.output_profile).filename(), "output_profile_out.icc");
  EXPECT_EQ(job_out_.icc.input_cmyk_profile, "/mine/cmyk.icc");
}

TEST_F(ColorConfigPackage, LaterFailureKeepsEarlierProfilesButNotTheSettings) {
  job_.icc.input_cmyk_profile = (dir_ / "rgb.icc").string();
  json package = exported();
  package["profiles"]["output_profile"]["sha256"] = std::string(64, '0');
  EXPECT_EQ(import(package), "Embedded ICC profile hash mismatch: output_profile");
  EXPECT_EQ(files_under(root()).size(), 2u);
  expect_outputs_untouched();
}

TEST_F(ColorConfigPackage, DocumentErrors) {
  const json package = exported();
  json no_job = package;
  no_job.erase("job_settings");
  EXPECT_EQ(import(no_job), "Color config package is missing required sections.");
  json wrong = package;
  wrong["type"] = "kelmorin_linearization";
  EXPECT_EQ(import(wrong), "Wrong package type.");
  json no_k = package;
  no_k["linearization"]["channels"].erase("K");
  EXPECT_EQ(import(no_k), "Linearization package is missing channel K.");
  json bad_icc = package;
  bad_icc["job_settings"]["icc"]["output_profile_extra_channel_map"] = {"a", "b", "c", "d", "e"};
  EXPECT_EQ(import(bad_icc),
            "Invalid ICC settings in color config: Invalid imported ICC settings: output_profile_extra_channel_map "
            "must contain at most 4 entries.");
  expect_outputs_untouched();

  write_file(package_path(), "{ not json");
  EXPECT_EQ(import_file(), "Cannot parse color config JSON.");
  fs::remove(package_path());
  EXPECT_EQ(import_file(), "Color config file does not exist.");
  EXPECT_EQ(summary_.authenticity_note.empty(), false);
}

TEST_F(ColorConfigPackage, WronglyTypedHeaderMembersAreRefusedWithAnError) {
  const json package = exported();
  const json wrong_types[] = {json(nullptr), json(true), json::array(), json::object()};
  for (const json& wrong : wrong_types) {
    json typed = package;
    typed["type"] = wrong;
    EXPECT_EQ(import(typed), "Wrong package type.") << wrong.dump();
    typed = package;
    typed["schema_version"] = wrong;
    EXPECT_EQ(import(typed), "Unsupported package schema version.") << wrong.dump();
  }
  json typed = package;
  typed["type"] = 3;
  EXPECT_EQ(import(typed), "Wrong package type.");
  typed = package;
  typed["schema_version"] = "1";
  EXPECT_EQ(import(typed), "Unsupported package schema version.");
  expect_outputs_untouched();
}

TEST_F(ColorConfigPackage, SizeLimits) {
  // Sparse files: the size checks come before any byte is read.
  fs::resize_file(dir_ / "out.icc", kColorConfigProfileMaxBytes + 1);
  std::string error;
  write_file(package_path(), "previous");
  EXPECT_FALSE(export_color_config_file(package_path(), settings_, job_, &error));
  EXPECT_EQ(error, "Cannot export ICC profile (output_profile): Profile file is too large: " + job_.icc.output_profile);
  EXPECT_EQ(read_file(package_path()), "previous");

  fs::resize_file(dir_ / "out.icc", kColorConfigProfileMaxBytes);
  job_.icc.input_rgb_profile.clear();
  ASSERT_TRUE(export_color_config_file(package_path(), settings_, job_, &error)) << error;
  EXPECT_GT(fs::file_size(package_path()), kColorConfigProfileMaxBytes / 3 * 4);

  fs::resize_file(package_path(), kColorConfigPackageMaxBytes + 1);
  EXPECT_EQ(import_file().rfind("File exceeds size cap (", 0), 0u);
  expect_outputs_untouched();
}

TEST_F(ColorConfigPackage, ExportFailuresWriteNothing) {
  std::string error;
  job_.icc.output_profile = (dir_ / "missing.icc").string();
  EXPECT_FALSE(export_color_config_file(package_path(), settings_, job_, &error));
  EXPECT_EQ(error,
            "Cannot export ICC profile (output_profile): Profile file does not exist: " + job_.icc.output_profile);
  job_.icc.output_profile = dir_.path().string();
  EXPECT_FALSE(export_color_config_file(package_path(), settings_, job_, &error));
  EXPECT_FALSE(fs::exists(package_path()));

  job_.icc.intent = 4;
  EXPECT_EQ(thrown_message([&] { export_color_config_file(package_path(), settings_, job_, &error); }),
            "Invalid ICC settings: intent is outside the supported range.");
  EXPECT_FALSE(fs::exists(package_path()));
}

TEST_F(ColorConfigPackage, DefaultImportRootIsBesideTheSettings) {
  EXPECT_EQ(default_color_config_profile_import_root(), (dir_ / "config" / "ZUVRA" / "profiles" / "imported").string());
  job_.icc.input_rgb_profile.clear();
  exported();
  std::string error;
  ASSERT_TRUE(import_color_config_file(package_path(), settings_, job_, settings_out_, job_out_, nullptr, &error))
      << error;
  EXPECT_EQ(fs::path(job_out_.icc.output_profile).parent_path().parent_path().string(),
            default_color_config_profile_import_root());
}

// Every import leaves through its result: an exception escaping is a
// failure, whatever the package holds. Installed profiles never leave the
// import root.
void expect_profiles_under(const JobSettings& job, const fs::path& root, const std::string& what) {
  for (const std::string* path : {&job.icc.input_rgb_profile, &job.icc.input_cmyk_profile, &job.icc.output_profile}) {
    EXPECT_TRUE(path->empty() || fs::path(*path).parent_path().parent_path() == root) << what << ": " << *path;
  }
}

TEST_F(ColorConfigPackage, RobustnessHostileBytesNeverEscapeTheImport) {
  job_.icc.input_rgb_profile.clear();
  const std::string seed = exported().dump();
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) text[rng() % text.size()] = static_cast<char>(rng() & 0xFF);
    write_file(package_path(), text);
    const std::string what = "round " + std::to_string(round);
    std::string error;
    EXPECT_NO_THROW(error = import_file()) << what;
    if (error.empty()) expect_profiles_under(job_out_, root(), what);
  }
}

// Byte flips rarely keep a document well formed with a member of another
// type, so every member of a real package is swapped for each JSON type in
// turn.
std::vector<json::json_pointer> member_pointers(const json& value,
                                                const json::json_pointer& at = json::json_pointer()) {
  std::vector<json::json_pointer> out;
  if (!at.empty()) out.push_back(at);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      for (auto& p : member_pointers(member, at / key)) out.push_back(std::move(p));
    }
  } else if (value.is_array() && !value.empty()) {
    for (auto& p : member_pointers(value.front(), at / std::size_t{0})) out.push_back(std::move(p));
  }
  return out;
}

TEST_F(ColorConfigPackage, RobustnessEveryMemberOfAnyTypeNeverEscapesTheImport) {
  const json package = exported();
  const json replacements[] = {json(nullptr), json(false), json(3), json(-1.5), json("x"),
                               json::array(), json::object()};
  const std::vector<json::json_pointer> members = member_pointers(package);
  ASSERT_GT(members.size(), 20u);
  for (const json::json_pointer& member : members) {
    for (const json& replacement : replacements) {
      json swapped = package;
      swapped[member] = replacement;
      const std::string what = member.to_string() + " = " + replacement.dump();
      std::string error;
      EXPECT_NO_THROW(error = import(swapped)) << what;
      if (error.empty()) expect_profiles_under(job_out_, root(), what);
    }
  }
}

}  // namespace
}  // namespace dtf
