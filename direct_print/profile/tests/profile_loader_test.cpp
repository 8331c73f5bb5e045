#include "direct_print/profile/profile_loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/foundation/sha256.h"
#include "direct_print/profile/profile_files_internal.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/support/test_support.h"

namespace dtf::direct_print {
namespace {

namespace fs = std::filesystem;
using dtf::testing::DirectPrintProfileFixture;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using nlohmann::json;

// A profile document with another id, written as `name` in `folder`.
fs::path write_reference_as(const fs::path& folder, const std::string& name, const std::string& id) {
  reference::ProfileFiles files = reference::reference_profile();
  files.document["profile_id"] = id;
  return reference::write_profile_files(folder, files, name);
}

TEST(ProfileLoader, ReferenceProfileLoadsWithItsPathAndDigest) {
  TempDir dir;
  const fs::path path = reference::write_reference_profile(dir.path());
  const ProfileLoadResult result = load_direct_print_profile(path);
  ASSERT_TRUE(result.profile) << result.error;
  EXPECT_TRUE(result.error.empty());
  const DirectPrintProfile& p = *result.profile;
  EXPECT_EQ(p.schema_version, 2u);
  EXPECT_EQ(p.profile_id, reference::kReferenceProfileId);
  EXPECT_EQ(p.display_name, "Zuvra reference DTF 60 (Hoson board)");
  EXPECT_EQ(p.source_path, path);
  EXPECT_EQ(p.document_sha256, sha256_hex(read_file(path)));
  EXPECT_TRUE(p.transmission_enabled);
  EXPECT_EQ(p.host, "192.168.127.10");
  EXPECT_EQ(p.port, 9100);
  EXPECT_EQ(p.image_names, (std::vector<std::string>{"PrintExp.exe", "PrintExp_X64.exe"}));
  EXPECT_EQ(p.parser, "embedded-xpv-v1");
  EXPECT_EQ(p.required_xpv_fields.size(), 5u);
  EXPECT_EQ(p.ready_file.slot_order.size(), 6u);
  EXPECT_EQ(p.protocol.commands.size(), 13u);
  EXPECT_TRUE(p.protocol.diagnostics);
  EXPECT_TRUE(p.compact_config_store);
  EXPECT_TRUE(p.factory_pack_store);
  // Loaded profiles carry no dialect-bound state.
  EXPECT_FALSE(p.protocol.native_nozzle_flow);
  EXPECT_EQ(p.protocol.native_nozzle_start_boundary, DirectPrintJobStartBoundary::status_predicate);
}

TEST(ProfileLoader, DigestFollowsTheBytesExactly) {
  TempDir dir;
  const fs::path a = reference::write_reference_profile(dir.path() / "a");
  const fs::path b = reference::write_reference_profile(dir.path() / "b");
  const auto first = load_direct_print_profile(a);
  const auto second = load_direct_print_profile(b);
  ASSERT_TRUE(first.profile && second.profile);
  EXPECT_EQ(first.profile->document_sha256, second.profile->document_sha256);
  write_file(b, read_file(b) + " ");
  const auto changed = load_direct_print_profile(b);
  ASSERT_TRUE(changed.profile) << changed.error;
  EXPECT_NE(changed.profile->document_sha256, first.profile->document_sha256);
}

TEST(ProfileLoader, FileFailuresAreReturnedNeverThrown) {
  TempDir dir;
  const fs::path missing = dir / "missing.json";
  EXPECT_EQ(load_direct_print_profile(missing).error, "Cannot open direct-print profile: " + missing.string());
  fs::create_directory(dir / "folder.json");
  EXPECT_EQ(load_direct_print_profile(dir / "folder.json").error,
            "Cannot read direct-print profile: " + (dir / "folder.json").string());
  write_file(dir / "array.json", "[]");
  EXPECT_EQ(load_direct_print_profile(dir / "array.json").error,
            "Invalid direct-print profile '" + (dir / "array.json").string() + "': profile: expected object");
  // Strict JSON: no comments, nothing after the value.
  for (const char* text : {"{} // note", "{}{}", "{\"a\":1,}", "\"\xff\""}) {
    write_file(dir / "bad.json", text);
    const auto result = load_direct_print_profile(dir / "bad.json");
    EXPECT_FALSE(result.profile);
    EXPECT_EQ(result.error.rfind("Invalid direct-print profile '" + (dir / "bad.json").string() + "': [json.exception",
                                 0),
              0u)
        << result.error;
  }
}

TEST(ProfileLoader, RepeatedKeyKeepsTheLastValue) {
  TempDir dir;
  const fs::path path = reference::write_reference_profile(dir.path());
  std::string text = read_file(path);
  const auto brace = text.find('{');
  text.insert(brace + 1, "\"display_name\": 7,");
  write_file(path, text);
  const auto result = load_direct_print_profile(path);
  ASSERT_TRUE(result.profile) << result.error;
  EXPECT_EQ(result.profile->display_name, "Zuvra reference DTF 60 (Hoson board)");
}

TEST(ProfileLoader, ProfileLargerThanTheReadLimitIsRefusedUnread) {
  TempDir dir;
  const fs::path path = dir / "huge.json";
  {
    std::ofstream out(path, std::ios::binary);
    out << "{";
    out.seekp(static_cast<std::streamoff>(profile_detail::kMaxProfileJsonBytes));
    out << "}";
  }
  EXPECT_EQ(load_direct_print_profile(path).error,
            "Cannot read direct-print profile: " + path.string() + " (larger than " +
                std::to_string(profile_detail::kMaxProfileJsonBytes) + " bytes)");
}

TEST(ProfileLoader, LinkedProfileMustResolveInsideItsFolder) {
  TempDir dir;
  // Data files are found beside the link, the name the loader was given.
  const fs::path inside = write_reference_as(dir / "profiles", "real.data", "linked");
  fs::create_symlink(inside, dir / "profiles" / "linked.json");
  const auto linked = load_direct_print_profile(dir / "profiles" / "linked.json");
  ASSERT_TRUE(linked.profile) << linked.error;

  const fs::path outside = reference::write_reference_profile(dir / "elsewhere");
  fs::create_symlink(outside, dir / "profiles" / "escape.json");
  EXPECT_EQ(load_direct_print_profile(dir / "profiles" / "escape.json").error,
            "Cannot open direct-print profile: " + (dir / "profiles" / "escape.json").string() +
                " (it resolves outside the profile folder)");
}

TEST(ProfileCatalog, FirstFileInPathOrderKeepsADuplicateId) {
  TempDir dir;
  write_reference_as(dir.path(), "b.json", "same");
  write_reference_as(dir.path(), "a.json", "same");
  std::vector<std::string> errors{"earlier"};
  const auto catalog = load_direct_print_profile_catalog(dir.path(), &errors);
  ASSERT_EQ(catalog.size(), 1u);
  EXPECT_EQ(catalog[0].source_path, dir / "a.json");
  EXPECT_EQ(errors, (std::vector<std::string>{"earlier", "Duplicate direct-print profile_id: same"}));
}

TEST(ProfileCatalog, OnlyJsonFilesOtherThanTheSchemaAreRead) {
  TempDir dir;
  write_file(dir / "profile.schema.json", "not json");
  write_file(dir / "README", "text");
  write_reference_as(dir.path(), "PROFILE.JSON", "upper");
  fs::create_directory(dir / "folder.json");
  std::vector<std::string> errors;
  EXPECT_TRUE(load_direct_print_profile_catalog(dir.path(), &errors).empty());
  EXPECT_TRUE(errors.empty());

  // A link named x.json to a regular file of the folder is a profile.
  write_reference_as(dir.path(), "real.data", "linked");
  fs::create_symlink(dir / "real.data", dir / "x.json");
  const auto catalog = load_direct_print_profile_catalog(dir.path(), &errors);
  ASSERT_EQ(catalog.size(), 1u) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(catalog[0].profile_id, "linked");
}

TEST(ProfileCatalog, BadFileLeavesTheOthersAndReportsInPathOrder) {
  TempDir dir;
  write_reference_as(dir.path(), "a.json", "first");
  write_file(dir / "b.json", "[]");
  write_reference_as(dir.path(), "c.json", "third");
  std::vector<std::string> errors;
  const auto catalog = load_direct_print_profile_catalog(dir.path(), &errors);
  ASSERT_EQ(catalog.size(), 2u);
  EXPECT_EQ(catalog[0].profile_id, "first");
  EXPECT_EQ(catalog[1].profile_id, "third");
  EXPECT_EQ(errors,
            (std::vector<std::string>{"Invalid direct-print profile '" + (dir / "b.json").string() + "': profile: expected object"}));
}

TEST(ProfileCatalog, MissingFolderGivesOneErrorOrNone) {
  TempDir dir;
  std::vector<std::string> errors;
  EXPECT_TRUE(load_direct_print_profile_catalog(dir / "absent", &errors).empty());
  EXPECT_EQ(errors, (std::vector<std::string>{"Direct-print profile directory is unavailable: " + (dir / "absent").string()}));
  write_file(dir / "file", "x");
  EXPECT_TRUE(load_direct_print_profile_catalog(dir / "file", nullptr).empty());
}

// ---------------------------------------------------------------------------
// Top level of the document

TEST(ProfileDocument, UnknownKeyIsReportedBeforeAnyValue) {
  DirectPrintProfileFixture f;
  f.set("/schema_version", 1);
  f.set("/extra", true);
  EXPECT_EQ(f.error(), "profile.extra: unknown key");
}

TEST(ProfileDocument, FirstMissingRequiredKeyInSchemaOrder) {
  DirectPrintProfileFixture f;
  f.erase("/support");
  f.erase("/display_name");
  EXPECT_EQ(f.error(), "profile.display_name: required key is missing");
}

TEST(ProfileDocument, IdentityValues) {
  const std::pair<json, std::string> versions[] = {{1, "profile.schema_version: integer is out of range"},
                                                   {3, "profile.schema_version: integer is out of range"},
                                                   {2.0, "profile.schema_version: expected integer"},
                                                   {2, ""}};
  for (const auto& [value, error] : versions) {
    DirectPrintProfileFixture f;
    f.set("/schema_version", value);
    EXPECT_EQ(f.error(), error) << value.dump();
  }
  DirectPrintProfileFixture f;
  f.set("/profile_id", " ");
  EXPECT_EQ(f.error(), "");
  f.set("/profile_id", "");
  EXPECT_EQ(f.error(), "profile.profile_id: must not be empty");
  f.set("/profile_id", "id");
  f.set("/display_name", 5);
  EXPECT_EQ(f.error(), "profile.display_name: expected string");
}

TEST(ProfileDocument, EarliestSectionReportsFirst) {
  DirectPrintProfileFixture f;
  f.set("/support/transmission_enabled", 1);
  f.set("/compact_config_store/algorithm", "other");
  EXPECT_EQ(f.error(), "profile.compact_config_store.algorithm: unsupported compact configuration hydration algorithm");
}

}  // namespace
}  // namespace dtf::direct_print
