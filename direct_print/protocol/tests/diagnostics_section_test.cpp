#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string D = "/protocol/diagnostics/";
const std::string kD = "profile.protocol.diagnostics";
const std::string kCatalog = "profile.protocol.diagnostics.catalog";

// Changes the catalog document and declares the new file's digest.
std::function<void(DirectPrintProfileFixture&)> catalog(std::function<void(json&)> change) {
  return [change = std::move(change)](DirectPrintProfileFixture& f) {
    json document = json::parse(f.data_file(reference::kDiagnosticCatalogPath));
    change(document);
    f.data_file(reference::kDiagnosticCatalogPath) = document.dump(2);
    reference::refresh_digests(f.files());
  };
}

std::function<void(DirectPrintProfileFixture&)> handling(int index, int code, const char* key,
                                                         const char* action = "pause_active_print") {
  return set_at(D + "handling/" + std::to_string(index),
                {{"code", code}, {"action", action}, {"operator_message_key", key}});
}

class DiagnosticsSection : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(DiagnosticsSection, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kDiagnosticsCases[] = {
    {"decoder_version", set_at(D + "decoder", "printexp-6-0-1-error-catalog-v1"),
     kD + ".decoder: unsupported printer diagnostic decoder"},
    {"decoder_case", set_at(D + "decoder", "PRINTEXP-6-0-0-ERROR-CATALOG-V1"),
     kD + ".decoder: unsupported printer diagnostic decoder"},
    {"decoder_empty", set_at(D + "decoder", ""), kD + ".decoder: must not be empty"},
    {"vids_not_distinct", set_at(D + "level_record_vid", 3), kD + ": diagnostic record VIDs must be distinct"},
    {"vid_range_before_distinct",
     [](DirectPrintProfileFixture& f) {
       f.set(D + "level_record_vid", 3);
       f.set(D + "parameter_record_vid", 65536);
     },
     kD + ".parameter_record_vid: integer is out of range"},
    {"leading_separator", set_at(D + "catalog_relative_path", "/diagnostics/error_catalog.json"),
     kD + ".catalog_relative_path: must be a non-empty relative path"},
    {"climbs_out", set_at(D + "catalog_relative_path", "diagnostics/../../error_catalog.json"),
     kD + ".catalog_relative_path: must stay inside the profile directory"},
    {"climbs_and_returns", set_at(D + "catalog_relative_path", "tables/../diagnostics/error_catalog.json"), ""},
    {"digest_upper_case",
     [](DirectPrintProfileFixture& f) {
       std::string sha = f.at(D + "catalog_sha256").get<std::string>();
       for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       f.set(D + "catalog_sha256", sha);
     },
     kD + ".catalog_sha256: expected lowercase SHA-256"},
    {"digest_63", set_at(D + "catalog_sha256", std::string(63, 'a')), kD + ".catalog_sha256: expected lowercase SHA-256"},
    {"digest_of_other_content", set_at(D + "catalog_sha256", std::string(64, 'a')),
     kD + ".catalog_sha256: diagnostic catalog SHA-256 mismatch"},
    {"catalog_schema_2", catalog([](json& c) { c["schema_version"] = 2; }),
     kCatalog + ".schema_version: integer is out of range"},
    {"record_count_3", catalog([](json& c) { c["record_count"] = 3; }),
     kCatalog + ".record_count: does not match the profile's expected entry count"},
    {"entries_short",
     catalog([](json& c) {
       c["entries"].erase(c["entries"].size() - 1);
     }),
     kCatalog + ".entries: entry count does not match the declared catalog count"},
    {"empty_reason", catalog([](json& c) { c["entries"][4]["reason"] = ""; }), ""},
    {"null_reason", catalog([](json& c) { c["entries"][4]["reason"] = nullptr; }),
     kCatalog + ".entries[4].reason: expected string"},
    {"empty_summary", catalog([](json& c) { c["entries"][4]["summary"] = ""; }),
     kCatalog + ".entries[4].summary: must not be empty"},
    {"code_repeated", catalog([](json& c) { c["entries"][4]["code"] = 2001; }),
     kCatalog + ".entries[4].code: duplicate diagnostic code"},
    {"code_repeated_after_own_keys",
     catalog([](json& c) {
       c["entries"][4]["code"] = 2001;
       c["entries"][4]["solution"] = 5;
     }),
     kCatalog + ".entries[4].solution: expected string"},
    {"source_digest_upper", catalog([](json& c) { c["source_sha256"] = std::string(64, 'F'); }),
     kCatalog + ".source_sha256: expected lowercase SHA-256"},
    {"catalog_unknown_key", catalog([](json& c) { c["comment"] = "x"; }), kCatalog + ".comment: unknown key"},
    {"code_zero", catalog([](json& c) { c["entries"][0]["code"] = 0; }),
     kCatalog + ".entries[0].code: integer is out of range"},
    {"media_empty_on_warning", handling(0, 2001, "media_empty"),
     kD + ".handling[0].code: recoverable media_empty handling must reference a catalogued Error"},
    {"data_pause_on_error", handling(1, 1001, "automatic_data_pause"),
     kD + ".handling[1].code: recoverable automatic_data_pause handling must reference a catalogued Warning"},
    {"unsupported_key", handling(0, 1001, "paper_out"),
     kD + ".handling[0].operator_message_key: unsupported concise operator message key"},
    {"unsupported_action_before_key", handling(0, 1001, "paper_out", "stop"),
     kD + ".handling[0].action: unsupported diagnostic handling action"},
    {"handling_empty", set_at(D + "handling", json::array()), kD + ".handling: expected a non-empty array"},
    {"handling_twice", handling(1, 1001, "media_empty"), kD + ".handling[1].code: duplicates a diagnostic handling code"},
    {"handling_uncatalogued", handling(0, 4242, "media_empty"),
     kD + ".handling[0].code: references an unknown diagnostic catalog code"},
    {"handling_absent", erase_at(D + "handling"), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticsSection, ::testing::ValuesIn(kDiagnosticsCases),
                         profile_mutation_case_name);

TEST(DiagnosticsSection, CatalogIsLoadedAndKeyedByCode) {
  DirectPrintProfileFixture f;
  f.set(D + "catalog_relative_path", "./diagnostics//error_catalog.json");
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const DirectPrintDiagnosticSpec& d = *result.profile->protocol.diagnostics;
  EXPECT_EQ(d.catalog_relative_path, "diagnostics/error_catalog.json");
  EXPECT_EQ(d.tuple, (CommandTuple{5, 1, 1}));
  EXPECT_EQ(d.expected_entries, 5u);
  ASSERT_EQ(d.catalog_entries.size(), 5u);
  const DirectPrintDiagnosticCatalogEntry& entry = d.catalog_entries.at(1002);
  EXPECT_EQ(entry.code, 1002u);
  EXPECT_EQ(entry.module, "Error");
  EXPECT_EQ(entry.summary, "Print head over temperature");
  EXPECT_EQ(d.catalog_entries.at(3001).solution, "");
  ASSERT_EQ(d.handling.size(), 2u);
  EXPECT_EQ(d.handling.at(1001).operator_message_key, "media_empty");
  EXPECT_EQ(d.handling.at(2001).action, "pause_active_print");
}

TEST(DiagnosticsSection, MalformedCatalogWithMatchingDigestGivesTheParserError) {
  DirectPrintProfileFixture f;
  f.data_file(reference::kDiagnosticCatalogPath) = "{\"schema_version\": 1,";
  reference::refresh_digests(f.files());
  const std::string error = f.error();
  EXPECT_EQ(error.rfind("[json.exception.parse_error", 0), 0u) << error;
}

TEST(DiagnosticsSection, MissingCatalogNamesTheResolvedFile) {
  DirectPrintProfileFixture f;
  f.set(D + "catalog_relative_path", "diagnostics/other.json");
  const std::string error = f.error();
  EXPECT_EQ(error, kD + ".catalog_relative_path: asset cannot be opened: " +
                       (f.last_path().parent_path() / "diagnostics/other.json").string());
}

}  // namespace
}  // namespace dtf::direct_print
