// The language files that ship with the program, checked through the same
// loader the program uses.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/ui_text/language_catalog.h"
#include "settings/ui_text/ui_text_table.h"
#include "testing/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using dtf::UiLanguage;
using dtf::UiTextKey;

// settings/ui_text/lang in the source tree. __FILE__ is absolute, or relative to
// the build folder when the compiler cache rewrote it; the build folder is
// the parent of the folder the test binaries run from.
fs::path shipped_language_dir() {
  fs::path file = __FILE__;
  if (file.is_relative()) {
    const char* bin = std::getenv("ZUVRA_TEST_BIN_DIR");
    const fs::path bin_dir = bin != nullptr ? fs::path(bin) : fs::canonical("/proc/self/exe").parent_path();
    file = bin_dir.parent_path() / file;
  }
  return fs::weakly_canonical(file.parent_path().parent_path() / "lang");
}

// The "{name}" and "%N" placeholders of a text, sorted.
std::vector<std::string> placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      found.push_back(text.substr(i, 2));
    } else if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      if (close != std::string::npos) found.push_back(text.substr(i, close - i + 1));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Accelerator marks: '&' before a character that is not a blank.
int accelerators(const std::string& text) {
  int n = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) n += text[i] == '&' && text[i + 1] != ' ' ? 1 : 0;
  return n;
}

class ShippedLanguageFiles : public ::testing::Test {
 protected:
  void SetUp() override { dtf::reset_ui_language_catalogs_for_testing(); }
  void TearDown() override { dtf::reset_ui_language_catalogs_for_testing(); }
  std::string dir_ = shipped_language_dir().string();
  dtf::testing::ScopedEnv env_{"DTF_UI_LANG_DIR", dir_.c_str()};
};

TEST_F(ShippedLanguageFiles, TranslateEveryKeyKeepingPlaceholdersAndAccelerators) {
  for (const UiLanguage language : {UiLanguage::Russian, UiLanguage::French, UiLanguage::Spanish, UiLanguage::Chinese}) {
    const auto cache = dtf::load_catalog_once(language, true);
    ASSERT_TRUE(cache->loaded) << cache->resource_path << ": " << cache->message;
    EXPECT_EQ(cache->key_texts.size(), static_cast<std::size_t>(dtf::kUiTextKeyCount)) << cache->resource_path;
    for (std::int32_t i = 0; i < dtf::kUiTextKeyCount; ++i) {
      const auto key = static_cast<UiTextKey>(i);
      const std::string name = dtf::ui_text_key_name(key);
      const auto it = cache->key_texts.find(name);
      ASSERT_NE(it, cache->key_texts.end()) << cache->resource_path << " lacks " << name;
      const std::string english = dtf::ui_text_en_builtin(key);
      EXPECT_EQ(placeholders(it->second), placeholders(english)) << cache->resource_path << ": " << name;
      EXPECT_EQ(accelerators(it->second), accelerators(english)) << cache->resource_path << ": " << name;
    }
  }
}

TEST_F(ShippedLanguageFiles, TranslateTheSameInlineLiterals) {
  const auto reference = dtf::load_catalog_once(UiLanguage::Russian, true);
  ASSERT_FALSE(reference->inline_texts.empty());
  for (const UiLanguage language : {UiLanguage::French, UiLanguage::Spanish, UiLanguage::Chinese}) {
    const auto cache = dtf::load_catalog_once(language, true);
    ASSERT_TRUE(cache->loaded) << cache->message;
    EXPECT_EQ(cache->inline_texts.size(), reference->inline_texts.size()) << cache->resource_path;
    for (const auto& [english, russian] : reference->inline_texts) {
      EXPECT_EQ(cache->inline_texts.count(english), 1u) << cache->resource_path << " lacks \"" << english << "\"";
    }
  }
}

TEST_F(ShippedLanguageFiles, AgreeWithTheBuiltInTexts) {
  // The English file carries the support chat's texts, which only come from
  // files; they must read as the built-in English does.
  const auto english = dtf::load_catalog_once(UiLanguage::English, true);
  ASSERT_TRUE(english->loaded) << english->message;
  for (const auto& [name, text] : english->key_texts) {
    EXPECT_EQ(text, dtf::ui_text_en_builtin(dtf::ui_text_key_lookup().at(name))) << name;
  }
  const auto russian = dtf::load_catalog_once(UiLanguage::Russian, true);
  for (std::int32_t i = 0; i < dtf::kUiTextKeyCount; ++i) {
    const auto key = static_cast<UiTextKey>(i);
    const std::string builtin = dtf::ui_text_ru_builtin(key);
    if (!builtin.empty()) {
      EXPECT_EQ(russian->key_texts.at(dtf::ui_text_key_name(key)), builtin);
    }
  }
}

TEST_F(ShippedLanguageFiles, GiveACompleteSupportChatCatalogueInEveryLanguage) {
  for (const char* code : {"en", "ru", "fr", "es", "zh"}) {
    const auto catalog = dtf::ui_support_chat_catalog(code, true);
    ASSERT_TRUE(catalog.has_value()) << code;
    EXPECT_EQ(catalog->size(), 40u) << code;
  }
}

}  // namespace
