#include "services/updates/release_notes.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::TempDir;
using dtf::testing::write_file;

const char* kMinimal = R"({"schema_version":1,"version":"0.1.8","build_id":"1331","title":"New","body":"Things"})";

std::string parse_error(const std::string& text) {
  ReleaseNotesDocument document;
  std::string reason;
  if (parse_release_notes_document_json(text, document, &reason)) return "ok";
  return reason;
}

TEST(ReleaseNotes, StrictFieldsLenientLanguages) {
  EXPECT_EQ(parse_error(kMinimal), "ok");
  EXPECT_EQ(parse_error(R"({"schema_version":1.0,"version":"1","build_id":"2","title":"t","body":"b"})"),
            "Missing or invalid release-notes schema_version.");
  EXPECT_EQ(parse_error(R"({"schema_version":0,"version":"1","build_id":"2","title":"t","body":"b"})"),
            "Unsupported release-notes schema_version.");
  EXPECT_EQ(parse_error(R"({"schema_version":7,"version":"1","build_id":"2","title":"t","body":"b"})"), "ok");
  EXPECT_EQ(parse_error(R"({"schema_version":99999999999,"version":"1","build_id":"2","title":"t","body":"b"})"),
            "Unsupported release-notes schema_version.");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"build_id":"2","title":"t","body":"b"})"),
            "Missing release-notes version.");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"","build_id":"2","title":"t","body":"b"})"),
            "Release-notes version/build_id must be non-empty.");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"1","build_id":"2","title":{"fr":"Nouveau"},"body":"b"})"),
            "ok");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"1","build_id":"2","title":{"de":"Neu"},"body":"b"})"),
            "Release-notes field 'title' does not contain any non-empty text.");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"1","build_id":"2","title":{"en":5,"ru":"x"},"body":"b"})"),
            "ok");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"1","build_id":"2","title":"t","body":""})"),
            "Release-notes field 'body' does not contain any non-empty text.");
  EXPECT_EQ(parse_error(R"({"schema_version":1,"version":"1","build_id":"2","title":"t","body":[1]})"),
            "Release-notes field 'body' must be either string or object with language keys.");
  EXPECT_EQ(parse_error("[1,2]"), "Missing or invalid release-notes schema_version.");
  EXPECT_EQ(parse_error("{"), "Cannot parse release notes JSON.");
  EXPECT_EQ(parse_error(std::string("{\"a\":\"\xC3\"}")), "Release notes JSON is not valid UTF-8.");
}

TEST(ReleaseNotes, LanguageSelection) {
  ReleaseNotesLocalizedText text;
  text.fr = "Bonjour";
  EXPECT_EQ(select_release_notes_text(text, UiLanguage::English), "Bonjour");
  text.en = "Hello";
  text.ru = "";
  EXPECT_EQ(select_release_notes_text(text, UiLanguage::Russian), "Hello");
  text.ru = "Привет";
  EXPECT_EQ(select_release_notes_text(text, UiLanguage::Russian), "Привет");
  ReleaseNotesLocalizedText only_ru;
  only_ru.ru = "Привет";
  EXPECT_EQ(select_release_notes_text(only_ru, UiLanguage::English), "Привет");
}

TEST(ReleaseNotes, FileLoadAndBuildMatch) {
  TempDir dir;
  ReleaseNotesDocument document;
  std::string reason;
  const std::string missing = (dir / "release_notes.json").string();
  EXPECT_FALSE(load_release_notes_document_from_file(missing, document, &reason));
  EXPECT_EQ(reason, "Cannot open release notes file: " + missing);

  write_file(missing, std::string(kReleaseNotesMaxBytes + 1, ' '));
  EXPECT_FALSE(load_release_notes_document_from_file(missing, document, &reason));
  EXPECT_FALSE(reason.empty());

  write_file(missing, kMinimal);
  ASSERT_TRUE(load_release_notes_document_from_file(missing, document, &reason)) << reason;
  AppVersionInfo app;
  app.version = "0.1.8";
  app.build_id = "1331";
  EXPECT_TRUE(release_notes_matches_app_build(document, app));
  app.build_id = "1331 ";
  EXPECT_FALSE(release_notes_matches_app_build(document, app));
}

// Outside bytes: mutated documents are refused with a sentence or parsed,
// never crash (run under the sanitizer build).
TEST(ReleaseNotes, MutatedDocumentsNeverCrash) {
  const std::string base =
      R"({"schema_version":2,"version":"0.1.8","build_id":"1331","title":{"en":"New","ru":"Новое"},"body":{"default":"Fixes","zh":"修复"}})";
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, "{}[]\":,0\\"[random() % 9]);
          break;
      }
      if (text.empty()) text = "{";
    }
    ReleaseNotesDocument document;
    std::string reason;
    const bool ok = parse_release_notes_document_json(text, document, &reason);
    EXPECT_TRUE(ok || !reason.empty());
  }
}

}  // namespace
}  // namespace dtf
