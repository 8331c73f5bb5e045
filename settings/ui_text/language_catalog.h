#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "settings/ui_text/ui_language.h"

namespace dtf {

// One language file as loaded: taken whole or not at all. Immutable once
// published; holders keep it alive through the shared pointer.
struct LanguageCatalogCache {
  bool loaded = false;
  std::string resource_path;  // the file that was tried; empty when no folder resolved
  std::string message;  // why the file was refused; empty when loaded
  std::unordered_map<std::string, std::string> key_texts;  // key name -> translation
  std::unordered_map<std::string, std::string> inline_texts;  // English literal -> translation
};

struct UiLanguageCatalogStatus {
  bool loaded = false;
  UiLanguage language = UiLanguage::English;  // the effective language whose file was consulted
  std::string resource_path;
  std::string message;
};

// Largest language file accepted.
inline constexpr std::uint64_t kLanguageResourceMaxBytes = 1048576;

// The cache of the language's file ("en.json" serves English, System and
// every value that is not one of the other four languages), read on first
// use. A failed load stays failed, and is not read again, unless
// `retry_if_failed` is set.
std::shared_ptr<const LanguageCatalogCache> load_catalog_once(UiLanguage language, bool retry_if_failed);

// The translation of the key from the language's file, or empty. Never
// retries a failed load.
std::string lookup_catalog_text(UiLanguage language, UiTextKey key);

// The inline translation of an English literal from the language's file,
// or empty. Never retries a failed load.
std::string lookup_inline_catalog_text(UiLanguage language, const std::string& english);

// Whether the file of the effective language loads, and why not; the
// language dialog asks with retry and refuses a language that does not load.
UiLanguageCatalogStatus ui_language_catalog_status(UiLanguage language, bool retry_if_failed);

// The support chat's texts for a language code ("en", "ru", "fr", "es",
// "zh", exactly): entry name -> text, only from a language file that has
// every entry; no value otherwise.
std::optional<std::map<std::string, std::string>> ui_support_chat_catalog(const std::string& language_code,
                                                                          bool retry_if_failed);

// Where the language files of an executable in `executable_dir` live: the
// bundle's Resources/lang when it is <name>.app/Contents/MacOS, else "lang"
// beside it.
std::string language_resource_directory_beside(const std::string& executable_dir);

// Test seam: forgets every loaded or failed file.
void reset_ui_language_catalogs_for_testing();

}  // namespace dtf
