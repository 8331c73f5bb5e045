#include "settings/document/settings_tokens.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/foundation/string_util.h"
#include "settings/document/settings_readers.h"

namespace dtf {

namespace {

struct TokenForms {
  std::initializer_list<std::string_view> accepted;
  const char* canonical;
};

// Compares the prepared token with each row's accepted forms.
bool match(const std::string& prepared, std::initializer_list<TokenForms> table, std::string& out) {
  for (const auto& row : table) {
    for (const std::string_view form : row.accepted) {
      if (prepared == form) {
        out = row.canonical;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool normalize_output_file_extension_mode(const std::string& token, std::string& out) {
  return match(fold_settings_token(token),
               {{{"", "auto"}, "auto"},
                {{"prt"}, "prt"},
                {{"prn"}, "prn"},
                {{"png"}, "png"},
                {{"bigtiff", "bigtif", "tiff", "tif"}, "bigtiff"},
                {{"custom", "user", "other"}, "custom"}},
               out);
}

bool normalize_default_nesting_mode(const std::string& token, std::string& out) {
  return match(lower_ascii(token),
               {{{"box"}, "box"},
                {{"vector", "contour", "experimental_contour"}, "vector"},
                {{"vector_grouped", "grouped_vector", "group", "grouped", "group_nest"}, "vector_grouped"}},
               out);
}

bool normalize_output_target(const std::string& token, std::string& out) {
  return match(lower_ascii(token),
               {{{"file"}, "file"},
                {{"tavik"}, "tavik"},
                {{"tcp", "port", "network"}, "tcp"},
                {{"hoson_direct", "direct", "direct_print"}, "hoson_direct"}},
               out);
}

bool normalize_sheet_annotation_placement(const std::string& token, std::string& out) {
  return match(lower_ascii(token),
               {{{"top", "above"}, "top"}, {{"bottom"}, "bottom"}, {{"both", "top_bottom", "top+bottom"}, "both"}},
               out);
}

bool normalize_autotune_input_workload_token(const std::string& token, std::string& out) {
  return match(fold_settings_token(token),
               {{{"syntheticsmall"}, "synthetic_small"},
                {{"syntheticmix"}, "synthetic_mix"},
                {{"syntheticlarge"}, "synthetic_large"},
                {{"custom"}, "custom"}},
               out);
}

bool normalize_autotune_input_preset_token(const std::string& token, std::string& out) {
  return match(fold_settings_token(token), {{{"smoke"}, "smoke"}, {{"quick"}, "quick"}, {{"full"}, "full"}}, out);
}

bool normalize_custom_output_file_extension(const std::string& text, std::string& out, std::string* error) {
  std::string cleaned = trim_copy(text);
  std::size_t dots = 0;
  while (dots < cleaned.size() && cleaned[dots] == '.') ++dots;
  cleaned = trim_copy(cleaned.substr(dots));
  out = cleaned;
  const auto refuse = [error](const char* sentence) {
    if (error != nullptr) *error = sentence;
    return false;
  };
  if (cleaned.empty()) return refuse("Custom output file extension must not be empty.");
  for (const char c : cleaned) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr) {
      return refuse("Custom output file extension contains a character that is not allowed in a filename extension.");
    }
  }
  if (cleaned.back() == '.') return refuse("Custom output file extension must not end with a dot.");
  return true;
}

}  // namespace dtf
