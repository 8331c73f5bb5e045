#pragma once

#include <string>
#include <vector>

namespace dtf::platform {

// The user's preferred interface languages, most preferred first, as
// language tags with a '-' before the region ("fr-CA", "en"). Read from the
// environment on every call: the entries of LANGUAGE (a ':' list), then
// LC_ALL, LC_MESSAGES and LANG, each without its encoding (".UTF-8") and
// modifier ("@euro"); the C and POSIX locales name no language and are left
// out. Empty when none is set.
std::vector<std::string> preferred_languages();

}  // namespace dtf::platform
