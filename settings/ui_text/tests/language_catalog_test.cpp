#include "settings/ui_text/language_catalog.h"

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/ui_text/tests/ui_text_test_support.h"

namespace {

using dtf::UiLanguage;
using dtf::UiTextKey;
using dtf::testing::LanguageFilesFixture;
using dtf::testing::LogCapture;
using nlohmann::json;

const std::vector<std::string> kSupportChatKeys = {
    "SupportChatTitle", "SupportChatLauncher", "SupportChatOpen", "SupportChatClosed", "SupportChatUnavailable",
    "SupportChatSend", "SupportChatAttach", "SupportChatAllow", "SupportChatDecline", "SupportChatReadError",
    "SupportChatQuestion", "SupportChatLanguage", "SupportChatSettingWarning", "SupportChatActionDiagnostics",
    "SupportChatActionNavigate", "SupportChatActionSetting", "SupportChatActionUpload", "SupportChatRetry",
    "SupportChatScopeVersions", "SupportChatScopeConfiguration", "SupportChatScopeDiagnostics",
    "SupportChatMenuSettings", "SupportChatMenuJob", "SupportChatMenuDirectPrint", "SupportChatMenuColor",
    "SupportChatStorageError", "SupportChatRecoveryRequired", "SupportChatPendingUnknown",
    "SupportChatRequestRejected", "SupportChatIdentityUnavailable", "SupportChatActionSucceeded",
    "SupportChatActionFailed", "SupportChatActionRecoveryRequired", "SupportChatDiagnosticsReady",
    "SupportChatMenuOpened", "SupportChatSettingApplied", "SupportChatSettingRolledBack",
    "SupportChatTechnicalCode", "SupportChatAttachmentReceived", "SupportChatActionResult"};

const std::set<std::string> kSupportChatEntryNames = {
    "title", "launcher", "open", "closed", "unavailable", "send", "attach", "allow", "decline", "read_error",
    "question", "language", "setting_warning", "action_diagnostics", "action_navigate", "action_setting",
    "action_upload", "retry", "scope_versions", "scope_configuration", "scope_diagnostics", "menu_settings",
    "menu_job", "menu_direct_print", "menu_color", "storage_error", "recovery_required", "pending_unknown",
    "request_rejected", "identity_unavailable", "action_succeeded", "action_failed", "action_recovery_required",
    "diagnostics_ready", "menu_opened", "setting_applied", "setting_rolled_back", "technical_code",
    "attachment_received", "action_result"};

json complete_support_chat_file() {
  json doc = json::object();
  for (const auto& key : kSupportChatKeys) doc[key] = "text of " + key;
  return doc;
}

class LanguageCatalog : public LanguageFilesFixture {};

TEST_F(LanguageCatalog, MissingFileIsReportedWithItsPathAndLoggedOnce) {
  LogCapture log;
  const auto status = dtf::ui_language_catalog_status(UiLanguage::Russian, true);
  EXPECT_FALSE(status.loaded);
  EXPECT_EQ(status.language, UiLanguage::Russian);
  EXPECT_EQ(status.resource_path, path_of("ru.json"));
  EXPECT_EQ(status.message, "Cannot open the language resource.");
  EXPECT_EQ(log.count("Language file could not be loaded; some labels may remain in English. Reinstall ZUVRA to "
                      "restore the language files. Resource=" + path_of("ru.json") +
                      "; reason=Cannot open the language resource."),
            1u);

  // Lookups keep using the failed cache: no new read, no new warning.
  EXPECT_EQ(dtf::lookup_catalog_text(UiLanguage::Russian, UiTextKey::CommonOk), "");
  EXPECT_EQ(dtf::ui_language_catalog_status(UiLanguage::Russian, false).message, "Cannot open the language resource.");
  EXPECT_EQ(log.count("Language file could not be loaded"), 1u);
}

TEST_F(LanguageCatalog, SizeCapIsOneMebibyteExactly) {
  const std::string head = "{\"CommonOk\":\"";
  const std::string tail = "\"}";
  const std::string exact = head + std::string(dtf::kLanguageResourceMaxBytes - head.size() - tail.size(), 'k') + tail;
  ASSERT_EQ(exact.size(), 1048576u);
  write_language("fr.json", exact);
  EXPECT_TRUE(dtf::ui_language_catalog_status(UiLanguage::French, true).loaded);

  write_language("es.json", head + std::string(dtf::kLanguageResourceMaxBytes - head.size() - tail.size() + 1, 'k') + tail);
  auto status = dtf::ui_language_catalog_status(UiLanguage::Spanish, true);
  EXPECT_FALSE(status.loaded);
  EXPECT_EQ(status.message, "Language resource is empty or exceeds 1 MiB.");

  write_language("zh.json", std::string());
  status = dtf::ui_language_catalog_status(UiLanguage::Chinese, true);
  EXPECT_EQ(status.message, "Language resource is empty or exceeds 1 MiB.");
}

TEST_F(LanguageCatalog, BadFilesAreRefusedWholeWithTheirReason) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8", "{\"CommonOk\":\"\xC3\x28\"}", "Language resource contains invalid or corrupted UTF-8 text."},
      {"Cyrillic read as Latin-1", "{\"CommonOk\":\"\xC3\x90\xC2\x9E\xC3\x90\xC2\xBA\"}",
       "Language resource contains invalid or corrupted UTF-8 text."},
      {"replacement character", "{\"CommonOk\":\"O\xEF\xBF\xBDK\"}",
       "Language resource contains invalid or corrupted UTF-8 text."},
      {"not JSON", "CommonOk = OK", "Language resource must be a JSON object."},
      {"array root", "[\"CommonOk\"]", "Language resource must be a JSON object."},
      {"comment", "{/* c */\"CommonOk\":\"OK\"}", "Language resource must be a JSON object."},
      {"trailing garbage", "{\"CommonOk\":\"OK\"} x", "Language resource must be a JSON object."},
      {"inline not an object", "{\"InlineUiText\":[\"a\"],\"CommonOk\":\"OK\"}", "InlineUiText must be a JSON object."},
      {"inline empty translation", "{\"InlineUiText\":{\"Error: \":\"\"}}",
       "InlineUiText contains an empty or non-text translation."},
      {"inline empty source", "{\"InlineUiText\":{\"\":\"x\"}}",
       "InlineUiText contains an empty or non-text translation."},
      {"inline number", "{\"InlineUiText\":{\"Error: \":3}}", "InlineUiText contains an empty or non-text translation."},
      {"key mapped to a number", "{\"CommonOk\":\"Bien\",\"CommonCancel\":7}",
       "Language resource contains an empty or non-text translation: CommonCancel"},
      {"key mapped to empty", "{\"CommonOk\":\"\",\"MenuFile\":\"&Fichier\"}",
       "Language resource contains an empty or non-text translation: CommonOk"},
      {"nothing recognised", "{\"Comment\":\"translated by hand\",\"commonok\":\"x\"}",
       "Language resource contains no recognized translations."},
      {"empty object", "{}", "Language resource contains no recognized translations."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dtf::reset_ui_language_catalogs_for_testing();
    write_language("fr.json", c.bytes);
    const auto cache = dtf::load_catalog_once(UiLanguage::French, false);
    EXPECT_FALSE(cache->loaded);
    EXPECT_EQ(cache->message, c.message);
    EXPECT_EQ(cache->resource_path, path_of("fr.json"));
    EXPECT_TRUE(cache->key_texts.empty());
    EXPECT_TRUE(cache->inline_texts.empty());
    // A file is taken whole or not at all: the good translation beside the
    // bad one is not used either.
    EXPECT_EQ(dtf::ui_text(UiTextKey::CommonOk, UiLanguage::French), "OK");
  }
}

TEST_F(LanguageCatalog, InlineOnlyFileLoadsAndUnknownMembersAreIgnored) {
  write_language_doc("es.json", json{{"InlineUiText", {{"Wizard print failed.", "Falló la impresión del asistente."}}}});
  auto cache = dtf::load_catalog_once(UiLanguage::Spanish, false);
  ASSERT_TRUE(cache->loaded) << cache->message;
  EXPECT_TRUE(cache->key_texts.empty());
  EXPECT_EQ(cache->inline_texts.at("Wizard print failed."), "Falló la impresión del asistente.");

  write_language_doc("zh.json", json{{"_comment", 5}, {"CommonOk", "确定"}, {"NotAKey", ""}});
  cache = dtf::load_catalog_once(UiLanguage::Chinese, false);
  ASSERT_TRUE(cache->loaded) << cache->message;
  EXPECT_EQ(cache->key_texts.size(), 1u);
  EXPECT_EQ(cache->message, "");
}

TEST_F(LanguageCatalog, FailedFileIsReadAgainOnlyWhenARetryIsAsked) {
  LogCapture log;
  write_language("fr.json", "{\"CommonCancel\":\"\"}");
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::French), "Cancel");

  write_language_doc("fr.json", json{{"CommonCancel", "Annuler"}});
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::French), "Cancel");
  EXPECT_EQ(log.count("Language file could not be loaded"), 1u);

  const auto status = dtf::ui_language_catalog_status(UiLanguage::French, true);
  EXPECT_TRUE(status.loaded);
  EXPECT_EQ(status.message, "");
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::French), "Annuler");

  // A loaded file is never read again, retry or not.
  write_language_doc("fr.json", json{{"CommonCancel", "Abandonner"}});
  EXPECT_TRUE(dtf::ui_language_catalog_status(UiLanguage::French, true).loaded);
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::French), "Annuler");
  EXPECT_EQ(log.count("Language file could not be loaded"), 1u);
}

TEST_F(LanguageCatalog, EnglishFileServesSystemAndValuesThatAreNotLanguages) {
  write_language_doc("en.json", json{{"CommonClose", "Shut"}});
  const auto english = dtf::load_catalog_once(UiLanguage::English, false);
  EXPECT_EQ(dtf::load_catalog_once(UiLanguage::System, false), english);
  EXPECT_EQ(dtf::load_catalog_once(static_cast<UiLanguage>(9), false), english);
  EXPECT_EQ(dtf::lookup_catalog_text(static_cast<UiLanguage>(-1), UiTextKey::CommonClose), "Shut");
  EXPECT_EQ(dtf::lookup_catalog_text(UiLanguage::English, static_cast<UiTextKey>(100000)), "");
}

TEST_F(LanguageCatalog, SupportChatCatalogNeedsACompleteFileAndAnExactCode) {
  write_language_doc("en.json", complete_support_chat_file());
  const auto catalog = dtf::ui_support_chat_catalog("en", false);
  ASSERT_TRUE(catalog.has_value());
  std::set<std::string> names;
  for (const auto& [name, text] : *catalog) names.insert(name);
  EXPECT_EQ(names, kSupportChatEntryNames);
  EXPECT_EQ(catalog->at("action_navigate"), "text of SupportChatActionNavigate");

  for (const char* code : {"EN", "en-US", "en_US", "", "de", "system"}) {
    EXPECT_FALSE(dtf::ui_support_chat_catalog(code, false).has_value()) << code;
  }

  struct Case {
    const char* what;
    std::string key;
    json value;
  };
  const std::vector<Case> damaged = {
      {"missing entry", "SupportChatRetry", nullptr},
      {"blank entry", "SupportChatSend", " \t\r\n"},
      {"entry over 1200 bytes", "SupportChatQuestion", std::string(1201, 'q')},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    dtf::reset_ui_language_catalogs_for_testing();
    json doc = complete_support_chat_file();
    if (c.value.is_null()) doc.erase(c.key);
    else doc[c.key] = c.value;
    write_language_doc("ru.json", doc);
    ASSERT_TRUE(dtf::load_catalog_once(UiLanguage::Russian, false)->loaded);
    EXPECT_FALSE(dtf::ui_support_chat_catalog("ru", false).has_value());
  }
  dtf::reset_ui_language_catalogs_for_testing();
  json doc = complete_support_chat_file();
  doc["SupportChatQuestion"] = std::string(1200, 'q');
  write_language_doc("ru.json", doc);
  EXPECT_TRUE(dtf::ui_support_chat_catalog("ru", false).has_value());

  // The built-in texts never stand in for a missing file.
  EXPECT_FALSE(dtf::ui_support_chat_catalog("fr", true).has_value());
}

TEST_F(LanguageCatalog, FilesLiveBesideTheExecutableOrInsideTheBundle) {
  EXPECT_EQ(dtf::language_resource_directory_beside("/opt/zuvra/bin"), "/opt/zuvra/bin/lang");
  EXPECT_EQ(dtf::language_resource_directory_beside("/Applications/ZUVRA.app/Contents/MacOS"),
            "/Applications/ZUVRA.app/Contents/Resources/lang");
  EXPECT_EQ(dtf::language_resource_directory_beside("/x/ZUVRA.App/Contents/MacOS"), "/x/ZUVRA.App/Contents/MacOS/lang");
  EXPECT_EQ(dtf::language_resource_directory_beside("/x/ZUVRA.app/contents/MacOS"), "/x/ZUVRA.app/contents/MacOS/lang");

  dtf::testing::ScopedEnv unset("DTF_UI_LANG_DIR", "");
  const auto exe_dir = std::filesystem::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(dtf::ui_language_catalog_status(UiLanguage::Chinese, true).resource_path,
            (exe_dir / "lang" / "zh.json").string());
}

TEST_F(LanguageCatalog, RobustnessHostileFilesNeverLoadHalfway) {
  const std::set<std::string> known = {
      "Language resource is empty or exceeds 1 MiB.",
      "Language resource contains invalid or corrupted UTF-8 text.",
      "Language resource must be a JSON object.",
      "InlineUiText must be a JSON object.",
      "InlineUiText contains an empty or non-text translation.",
      "Language resource contains no recognized translations.",
  };
  const std::string seed = json{{"InlineUiText", {{"Error: ", "Ошибка: "}}},
                                {"CommonOk", "ОК"},
                                {"MenuFile", "&Файл"},
                                {"CommonCancel", "Отмена"}}
                               .dump();
  std::mt19937 rng(77);
  for (int round = 0; round < 400; ++round) {
    std::string bytes = seed;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng() % 256); break;
        case 1: bytes.erase(at, 1 + rng() % 3); break;
        default: bytes.insert(at, 1, "{}[]\":,\\\x00\xD0\xC3"[rng() % 12]); break;
      }
      if (bytes.empty()) bytes = "{";
    }
    dtf::reset_ui_language_catalogs_for_testing();
    write_language("ru.json", bytes);
    const auto cache = dtf::load_catalog_once(UiLanguage::Russian, false);
    if (cache->loaded) {
      EXPECT_TRUE(!cache->key_texts.empty() || !cache->inline_texts.empty());
      for (const auto& [name, text] : cache->key_texts) EXPECT_FALSE(text.empty()) << name;
    } else {
      EXPECT_TRUE(known.count(cache->message) == 1 ||
                  cache->message.rfind("Language resource contains an empty or non-text translation: ", 0) == 0)
          << cache->message;
      EXPECT_TRUE(cache->key_texts.empty() && cache->inline_texts.empty());
    }
  }
}

}  // namespace
