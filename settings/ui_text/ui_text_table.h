#pragma once

// The built-in texts behind UiTextKey, for the text catalogue itself (the
// language files and the lookup with its fallbacks). Everything else asks
// dtf::ui_text.

#include <string>
#include <string_view>
#include <unordered_map>

#include "settings/ui_text/ui_text_key.h"

namespace dtf {

// The built-in English text; empty for a value that is not a key.
std::string ui_text_en_builtin(UiTextKey key);

// The built-in Russian text; empty for a key without one.
std::string ui_text_ru_builtin(UiTextKey key);

// Key name to key, for recognising keys in language files.
const std::unordered_map<std::string_view, UiTextKey>& ui_text_key_lookup();

}  // namespace dtf
