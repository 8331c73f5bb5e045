#include "settings/ui_text/ui_language.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/preferred_languages.h"
#include "settings/ui_text/tests/ui_text_test_support.h"

namespace {

using dtf::UiAudience;
using dtf::UiLanguage;
using dtf::UiTextKey;
using dtf::testing::LanguageFilesFixture;
using dtf::testing::ScopedEnv;
using nlohmann::json;

TEST(UiLanguages, TokensAliasesAndMigration) {
  struct Parse { const char* text; UiLanguage language; };
  const Parse parses[] = {
      {"Russian", UiLanguage::Russian}, {"  RU \t", UiLanguage::Russian}, {"ru_qa", UiLanguage::Russian},
      {"RU-Test", UiLanguage::Russian}, {"zh-CN", UiLanguage::Chinese}, {"Simplified Chinese", UiLanguage::Chinese},
      {"fra", UiLanguage::French}, {"SPA", UiLanguage::Spanish}, {"eng", UiLanguage::English},
      {"ru_RU", UiLanguage::System}, {"de", UiLanguage::System}, {"", UiLanguage::System},
      {"system", UiLanguage::System},
  };
  for (const Parse& p : parses) EXPECT_EQ(dtf::ui_language_from_string(p.text), p.language) << p.text;

  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::System), "system");
  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::English), "en");
  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::Russian), "ru");
  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::French), "fr");
  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::Spanish), "es");
  EXPECT_EQ(dtf::ui_language_to_string(UiLanguage::Chinese), "zh");
  EXPECT_EQ(dtf::ui_language_to_string(static_cast<UiLanguage>(9)), "system");

  const UiAudience audience = dtf::current_ui_audience();
  EXPECT_EQ(audience, UiAudience::Public);
  EXPECT_EQ(dtf::ui_audience_to_string(audience), "public");
  EXPECT_EQ(dtf::ui_audience_to_string(UiAudience::Testers), "testers");
  for (const char* stored : {"", "de", "Deutsch"}) {
    EXPECT_EQ(dtf::migrate_persisted_ui_language_for_audience(stored, audience), UiLanguage::English) << stored;
  }
  EXPECT_EQ(dtf::migrate_persisted_ui_language_for_audience("  System ", audience), UiLanguage::System);
  EXPECT_EQ(dtf::migrate_persisted_ui_language_for_audience("fra", audience), UiLanguage::French);

  EXPECT_EQ(dtf::normalize_ui_language_for_audience(UiLanguage::Chinese, audience), UiLanguage::Chinese);
  EXPECT_EQ(dtf::normalize_ui_language_for_audience(static_cast<UiLanguage>(6), UiAudience::Testers),
            UiLanguage::English);
  const std::vector<UiLanguage> options = {UiLanguage::System, UiLanguage::English, UiLanguage::Russian,
                                           UiLanguage::French, UiLanguage::Spanish, UiLanguage::Chinese};
  EXPECT_EQ(dtf::ui_language_selector_options(UiAudience::Public), options);
  EXPECT_EQ(dtf::ui_language_selector_options(UiAudience::Testers), options);
}

struct LocaleEnv {
  const char* language;
  const char* lc_all;
  const char* lc_messages;
  const char* lang;
};

TEST(PreferredLanguages, ComeFromTheLocaleVariablesInOrder) {
  struct Case {
    LocaleEnv env;
    std::vector<std::string> tags;
  };
  const std::vector<Case> cases = {
      {{"fr_CA.UTF-8@euro::de", "POSIX", nullptr, "es_ES.UTF-8"}, {"fr-CA", "de", "es-ES"}},
      {{nullptr, "C", "C.UTF-8", "ru_RU.UTF-8"}, {"ru-RU"}},
      {{"", nullptr, "zh_CN.GB18030", nullptr}, {"zh-CN"}},
      {{nullptr, nullptr, nullptr, nullptr}, {}},
      {{"C:POSIX", "C", "POSIX", "C"}, {}},
  };
  for (const Case& c : cases) {
    ScopedEnv a("LANGUAGE", c.env.language), b("LC_ALL", c.env.lc_all), d("LC_MESSAGES", c.env.lc_messages),
        e("LANG", c.env.lang);
    EXPECT_EQ(dtf::platform::preferred_languages(), c.tags);
  }
}

TEST(UiLanguages, SystemResolvesThroughThePreferredLanguages) {
  struct Case {
    LocaleEnv env;
    UiLanguage effective;
  };
  const std::string long_tag(200, 'r');
  const std::vector<Case> cases = {
      {{"fr_CA:en_US", nullptr, nullptr, nullptr}, UiLanguage::French},
      {{"de_DE:ru_RU", nullptr, nullptr, nullptr}, UiLanguage::Russian},
      {{"de_DE", nullptr, nullptr, nullptr}, UiLanguage::English},
      {{nullptr, nullptr, nullptr, "zh_CN.UTF-8"}, UiLanguage::Chinese},
      {{nullptr, "C", nullptr, "C"}, UiLanguage::English},
      {{long_tag.c_str(), nullptr, nullptr, "es_MX"}, UiLanguage::Spanish},
  };
  for (const Case& c : cases) {
    ScopedEnv a("LANGUAGE", c.env.language), b("LC_ALL", c.env.lc_all), d("LC_MESSAGES", c.env.lc_messages),
        e("LANG", c.env.lang);
    EXPECT_EQ(dtf::resolve_effective_ui_language(UiLanguage::System), c.effective);
    EXPECT_EQ(dtf::resolve_effective_ui_language(UiLanguage::Russian), UiLanguage::Russian);
  }
}

class UiTextLookup : public LanguageFilesFixture {
 protected:
  void SetUp() override {
    LanguageFilesFixture::SetUp();
    write_language_doc("en.json", json{{"CommonClose", "Shut"},
                                       {"QueueCancel", "Abort"},
                                       {"LanguageRussian", "Russkiy"},
                                       {"InlineUiText", {{"Wizard print failed.", "The wizard could not print."}}}});
    write_language_doc("ru.json", json{{"CommonOk", "Хорошо"}});
    write_language_doc("fr.json", json{{"CommonCancel", "Annuler"},
                                       {"InlineUiText", {{"Error: ", "Erreur : "}}}});
  }
};

TEST_F(UiTextLookup, FrenchFallsBackToBuiltInEnglishOnly) {
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::French), "Annuler");
  // Missing from the French file: the built-in English text, not the English
  // file's translation and never the built-in Russian one.
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonClose, UiLanguage::French), "Close");
  EXPECT_EQ(dtf::ui_text(UiTextKey::MenuFile, UiLanguage::French), "&File");
}

TEST_F(UiTextLookup, RussianUsesItsFileThenBuiltInRussianThenEnglish) {
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonOk, UiLanguage::Russian), "Хорошо");
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::Russian), "Отмена");
  EXPECT_EQ(dtf::ui_text(UiTextKey::QueueCancel, UiLanguage::Russian), "Abort");
  EXPECT_EQ(dtf::ui_text(UiTextKey::StatusReady, UiLanguage::Russian), "Ready.");
}

TEST_F(UiTextLookup, EnglishFileRenamesTextsButNeverLanguages) {
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonClose, UiLanguage::English), "Shut");
  EXPECT_EQ(dtf::ui_text(UiTextKey::LanguageRussian, UiLanguage::English), "Russian");
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonClose, static_cast<UiLanguage>(9)), "Shut");
  EXPECT_EQ(dtf::ui_text(UiTextKey::StatusReady, UiLanguage::English), "Ready.");
  EXPECT_EQ(dtf::ui_text(static_cast<UiTextKey>(-5), UiLanguage::English), "");
}

TEST_F(UiTextLookup, LanguageNamesInTheInterfaceLanguage) {
  EXPECT_EQ(dtf::ui_language_display_name(UiLanguage::Chinese, UiLanguage::Russian), "Chinese");
  EXPECT_EQ(dtf::ui_language_display_name(static_cast<UiLanguage>(42), UiLanguage::English), "English");
  dtf::reset_ui_language_catalogs_for_testing();
  write_language_doc("ru.json", json{{"LanguageChinese", "Китайский"}});
  EXPECT_EQ(dtf::ui_language_display_name(UiLanguage::Chinese, UiLanguage::Russian), "Китайский");
  EXPECT_EQ(dtf::ui_language_display_name(UiLanguage::System, UiLanguage::French), "System default");
}

TEST_F(UiTextLookup, SystemLanguageFollowsThePreferredLanguages) {
  ScopedEnv language("LANGUAGE", "fr_BE:ru");
  EXPECT_EQ(dtf::ui_text(UiTextKey::CommonCancel, UiLanguage::System), "Annuler");
  EXPECT_EQ(dtf::ui_language_catalog_status(UiLanguage::System, false).language, UiLanguage::French);
}

TEST_F(UiTextLookup, InlineTextsTranslateLiteralsWithoutKeys) {
  EXPECT_EQ(dtf::ui_inline_text("", UiLanguage::French), "");
  EXPECT_EQ(dtf::ui_inline_text("Error: ", UiLanguage::French), "Erreur : ");
  EXPECT_EQ(dtf::ui_inline_text("Wizard print failed.", UiLanguage::French), "The wizard could not print.");
  EXPECT_EQ(dtf::ui_inline_text("Nothing translates this.", UiLanguage::French), "Nothing translates this.");
  EXPECT_EQ(dtf::ui_inline_text("Nothing translates this.", UiLanguage::Chinese), "Nothing translates this.");
  EXPECT_EQ(dtf::ui_inline_text("Wizard print failed.", static_cast<UiLanguage>(7)), "The wizard could not print.");
}

}  // namespace
