#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/ui_text/ui_text_key.h"

namespace dtf {

// The interface language. System follows the operating system's preferred
// languages; values from 6 upwards are not languages and count as English
// where the functions below say so.
enum class UiLanguage : std::int32_t { System = 0, English = 1, Russian = 2, French = 3, Spanish = 4, Chinese = 5 };

enum class UiAudience : std::int32_t { Testers = 0, Public = 1 };

// "system", "en", "ru", "fr", "es", "zh"; "system" for any other value.
std::string ui_language_to_string(UiLanguage language);

// Case, blanks, '-' and '_' do not matter ("RU", "zh-CN", "ru_qa"); an
// unknown text, the empty one included, is System.
UiLanguage ui_language_from_string(const std::string& text);

// The name of `language` in the interface language `ui_language`.
std::string ui_language_display_name(UiLanguage language, UiLanguage ui_language);

// System, English, Russian, French, Spanish, Chinese, for every audience.
std::vector<UiLanguage> ui_language_selector_options(UiAudience audience);

UiAudience current_ui_audience();
std::string ui_audience_to_string(UiAudience audience);

// The language itself when it is one, else English.
UiLanguage normalize_ui_language_for_audience(UiLanguage language, UiAudience audience);

// The language to use for a stored "ui_language" setting: a known language
// as stored, System only when the setting says "system", English for
// anything else (empty and unknown included).
UiLanguage migrate_persisted_ui_language_for_audience(const std::string& stored, UiAudience audience);

// System resolved through the preferred languages of the operating system,
// read anew on every call (English when none is supported); any other
// value unchanged.
UiLanguage resolve_effective_ui_language(UiLanguage language);

// The text of a key: the language's file first, then the built-in Russian
// text for Russian, then English. Safe on any thread.
std::string ui_text(UiTextKey key, UiLanguage language);

// The translation of an English literal that has no key, from the
// language files; the literal itself when there is none.
std::string ui_inline_text(const std::string& english, UiLanguage language);

}  // namespace dtf
