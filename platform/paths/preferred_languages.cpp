#include "platform/paths/preferred_languages.h"

#include <cstdlib>
#include <string_view>

namespace dtf::platform {
namespace {

// "fr_CA.UTF-8@euro" -> "fr-CA"; "" for C, POSIX and empty entries.
std::string language_tag(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

void add_locale(std::vector<std::string>& out, std::string_view locale) {
  std::string tag = language_tag(locale);
  if (!tag.empty()) out.push_back(std::move(tag));
}

}  // namespace

std::vector<std::string> preferred_languages() {
  std::vector<std::string> languages;
  if (const char* list = std::getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      add_locale(languages, rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name)) add_locale(languages, value);
  }
  return languages;
}

}  // namespace dtf::platform
