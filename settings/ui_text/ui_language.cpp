#include "settings/ui_text/ui_language.h"

#include <cctype>

#include "platform/paths/preferred_languages.h"
#include "settings/ui_text/language_catalog.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf {
namespace {

bool is_language(UiLanguage language) {
  const auto value = static_cast<std::int32_t>(language);
  return value >= 0 && value <= static_cast<std::int32_t>(UiLanguage::Chinese);
}

// Lower-cased, with white space, '-' and '_' removed: the form the aliases
// are compared in.
std::string normalized_language_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isspace(byte) != 0 || c == '-' || c == '_') continue;
    out += static_cast<char>(std::tolower(byte));
  }
  return out;
}

bool is_display_name_key(UiTextKey key) {
  switch (key) {
    case UiTextKey::LanguageSystem:
    case UiTextKey::LanguageEnglish:
    case UiTextKey::LanguageRussian:
    case UiTextKey::LanguageFrench:
    case UiTextKey::LanguageSpanish:
    case UiTextKey::LanguageChinese:
      return true;
    default:
      return false;
  }
}

// The text of a key in one concrete language, before falling back to
// English: the language file, then the built-in Russian text for Russian,
// the built-in English text for the others. Language names in English are
// always the built-in ones.
std::string text_for_language(UiTextKey key, UiLanguage language) {
  if (language == UiLanguage::English && is_display_name_key(key)) return ui_text_en_builtin(key);
  std::string text = lookup_catalog_text(language, key);
  if (!text.empty()) return text;
  if (language == UiLanguage::Russian) return ui_text_ru_builtin(key);
  return ui_text_en_builtin(key);
}

// Entries longer than this are not language tags (the platform's own limit
// on the buffer a preferred language is converted into).
constexpr std::size_t kMaxLanguageTagBytes = 127;

}  // namespace

std::string ui_language_to_string(UiLanguage language) {
  switch (language) {
    case UiLanguage::English: return "en";
    case UiLanguage::Russian: return "ru";
    case UiLanguage::French: return "fr";
    case UiLanguage::Spanish: return "es";
    case UiLanguage::Chinese: return "zh";
    default: return "system";
  }
}

UiLanguage ui_language_from_string(const std::string& text) {
  const std::string t = normalized_language_text(text);
  if (t == "ru" || t == "rus" || t == "russian" || t == "ruqa" || t == "rutest" || t == "russiantest") {
    return UiLanguage::Russian;
  }
  if (t == "fr" || t == "fra" || t == "french") return UiLanguage::French;
  if (t == "es" || t == "spa" || t == "spanish") return UiLanguage::Spanish;
  if (t == "zh" || t == "zhcn" || t == "chinese" || t == "simplifiedchinese") return UiLanguage::Chinese;
  if (t == "en" || t == "eng" || t == "english") return UiLanguage::English;
  return UiLanguage::System;
}

std::string ui_language_display_name(UiLanguage language, UiLanguage ui_language) {
  UiTextKey key = UiTextKey::LanguageEnglish;
  switch (language) {
    case UiLanguage::System: key = UiTextKey::LanguageSystem; break;
    case UiLanguage::English: key = UiTextKey::LanguageEnglish; break;
    case UiLanguage::Russian: key = UiTextKey::LanguageRussian; break;
    case UiLanguage::French: key = UiTextKey::LanguageFrench; break;
    case UiLanguage::Spanish: key = UiTextKey::LanguageSpanish; break;
    case UiLanguage::Chinese: key = UiTextKey::LanguageChinese; break;
  }
  return ui_text(key, ui_language);
}

std::vector<UiLanguage> ui_language_selector_options(UiAudience) {
  return {UiLanguage::System, UiLanguage::English, UiLanguage::Russian,
          UiLanguage::French, UiLanguage::Spanish, UiLanguage::Chinese};
}

UiAudience current_ui_audience() { return UiAudience::Public; }

std::string ui_audience_to_string(UiAudience audience) {
  return audience == UiAudience::Public ? "public" : "testers";
}

UiLanguage normalize_ui_language_for_audience(UiLanguage language, UiAudience) {
  return static_cast<std::int32_t>(language) < 6 ? language : UiLanguage::English;
}

UiLanguage migrate_persisted_ui_language_for_audience(const std::string& stored, UiAudience) {
  const UiLanguage language = ui_language_from_string(stored);
  if (language != UiLanguage::System) return language;
  return normalized_language_text(stored) == "system" ? UiLanguage::System : UiLanguage::English;
}

UiLanguage resolve_effective_ui_language(UiLanguage language) {
  if (language != UiLanguage::System) return language;
  for (const std::string& tag : platform::preferred_languages()) {
    if (tag.size() > kMaxLanguageTagBytes) continue;
    const UiLanguage preferred = ui_language_from_string(tag.substr(0, tag.find_first_of("-_")));
    if (preferred != UiLanguage::System) return preferred;
  }
  return UiLanguage::English;
}

std::string ui_text(UiTextKey key, UiLanguage language) {
  const UiLanguage effective = resolve_effective_ui_language(is_language(language) ? language : UiLanguage::English);
  std::string text = text_for_language(key, effective);
  if (!text.empty()) return text;
  if (effective != UiLanguage::English) text = text_for_language(key, UiLanguage::English);
  return text;
}

std::string ui_inline_text(const std::string& english, UiLanguage language) {
  if (english.empty()) return {};
  const UiLanguage effective = resolve_effective_ui_language(is_language(language) ? language : UiLanguage::English);
  std::string text = lookup_inline_catalog_text(effective, english);
  if (!text.empty()) return text;
  if (effective != UiLanguage::English) {
    text = lookup_inline_catalog_text(UiLanguage::English, english);
    if (!text.empty()) return text;
  }
  return english;
}

}  // namespace dtf
