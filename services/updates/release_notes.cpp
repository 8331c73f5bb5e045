#include "services/updates/release_notes.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "core/foundation/strict_text.h"
#include "platform/files/bounded_read.h"

namespace dtf {
namespace {

void set_reason(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
}

bool clean_text(const std::string& text) { return is_valid_utf8(text) && !has_common_mojibake_markers(text); }

bool read_localized_text(const nlohmann::json& object, const std::string& name, ReleaseNotesLocalizedText& text,
                         std::string* reason) {
  const auto field = object.find(name);
  if (field == object.end()) {
    set_reason(reason, "Missing required release-notes field: " + name);
    return false;
  }
  if (field->is_string()) {
    text.default_text = field->get<std::string>();
    if (!clean_text(text.default_text)) {
      set_reason(reason, "Release-notes field '" + name + "' contains invalid UTF-8 text.");
      return false;
    }
    if (text.default_text.empty()) {
      set_reason(reason, "Release-notes field '" + name + "' does not contain any non-empty text.");
      return false;
    }
    return true;
  }
  if (!field->is_object()) {
    set_reason(reason, "Release-notes field '" + name + "' must be either string or object with language keys.");
    return false;
  }
  const std::initializer_list<std::pair<const char*, std::string*>> keys = {
      {"default", &text.default_text}, {"en", &text.en}, {"ru", &text.ru},
      {"fr", &text.fr},                {"es", &text.es}, {"zh", &text.zh}};
  for (const auto& [key, target] : keys) {
    const auto value = field->find(key);
    if (value != field->end() && value->is_string()) *target = value->get<std::string>();
  }
  for (const auto& [key, target] : keys) {
    if (!target->empty() && !clean_text(*target)) {
      set_reason(reason, "Release-notes field '" + name + "' key '" + key + "' contains invalid UTF-8 text.");
      return false;
    }
  }
  if (text.empty()) {
    set_reason(reason, "Release-notes field '" + name + "' does not contain any non-empty text.");
    return false;
  }
  return true;
}

}  // namespace

bool ReleaseNotesLocalizedText::empty() const {
  return default_text.empty() && en.empty() && ru.empty() && fr.empty() && es.empty() && zh.empty();
}

bool parse_release_notes_document_json(const std::string& json_text, ReleaseNotesDocument& document,
                                       std::string* reason) {
  set_reason(reason, {});
  document = {};
  if (json_text.empty() || json_text.size() > kReleaseNotesMaxBytes || !clean_text(json_text)) {
    set_reason(reason, "Release notes JSON is not valid UTF-8.");
    return false;
  }
  const nlohmann::json root = nlohmann::json::parse(json_text, nullptr, false);
  if (root.is_discarded()) {
    set_reason(reason, "Cannot parse release notes JSON.");
    return false;
  }
  const auto schema = root.is_object() ? root.find("schema_version") : root.end();
  if (!root.is_object() || schema == root.end() || !schema->is_number_integer()) {
    set_reason(reason, "Missing or invalid release-notes schema_version.");
    return false;
  }
  // An unsigned value above the signed range is as unsupported as one below 1.
  const bool in_range = schema->is_number_unsigned() ? schema->get<std::uint64_t>() <= 2147483647u
                                                     : schema->get<std::int64_t>() <= 2147483647;
  const std::int64_t schema_value = in_range ? schema->get<std::int64_t>() : 0;
  document.schema_version = static_cast<std::int32_t>(std::max<std::int64_t>(schema_value, -2147483647));
  if (schema_value < 1) {
    set_reason(reason, "Unsupported release-notes schema_version.");
    return false;
  }
  const auto version = root.find("version");
  if (version == root.end() || !version->is_string()) {
    set_reason(reason, "Missing release-notes version.");
    return false;
  }
  const auto build = root.find("build_id");
  if (build == root.end() || !build->is_string()) {
    set_reason(reason, "Missing release-notes build_id.");
    return false;
  }
  document.version = version->get<std::string>();
  document.build_id = build->get<std::string>();
  if (document.version.empty() || document.build_id.empty()) {
    set_reason(reason, "Release-notes version/build_id must be non-empty.");
    return false;
  }
  return read_localized_text(root, "title", document.title, reason) &&
         read_localized_text(root, "body", document.body, reason);
}

bool load_release_notes_document_from_file(const std::string& path, ReleaseNotesDocument& document,
                                           std::string* reason) {
  set_reason(reason, {});
  document = {};
  std::string text;
  std::string error;
  bool not_found = false;
  if (!read_text_file_bounded_utf8(path, kReleaseNotesMaxBytes, text, &error, &not_found)) {
    if (not_found) {
      set_reason(reason, "Cannot open release notes file: " + path);
      return false;
    }
    set_reason(reason, error);
    Logger::instance().log(LogLevel::ERROR, "ReleaseNotes: cannot read '", path, "': ", error);
    return false;
  }
  if (text.empty() || !clean_text(text)) {
    set_reason(reason, "Release notes file is not valid UTF-8.");
    Logger::instance().log(LogLevel::ERROR, "ReleaseNotes: invalid UTF-8 in '", path, "'");
    return false;
  }
  if (!parse_release_notes_document_json(text, document, reason)) {
    Logger::instance().log(LogLevel::ERROR, "ReleaseNotes: JSON parse failed for '", path, "'");
    return false;
  }
  return true;
}

bool release_notes_matches_app_build(const ReleaseNotesDocument& document, const AppVersionInfo& app) {
  if (document.version.empty() || document.build_id.empty()) return false;
  return document.version == app.version && document.build_id == app.build_id;
}

std::string select_release_notes_text(const ReleaseNotesLocalizedText& text, UiLanguage language) {
  const UiLanguage effective =
      normalize_ui_language_for_audience(resolve_effective_ui_language(language), current_ui_audience());
  const std::string* selected = nullptr;
  switch (effective) {
    case UiLanguage::Russian:
      selected = &text.ru;
      break;
    case UiLanguage::French:
      selected = &text.fr;
      break;
    case UiLanguage::Spanish:
      selected = &text.es;
      break;
    case UiLanguage::Chinese:
      selected = &text.zh;
      break;
    default:
      break;
  }
  if (selected != nullptr && !selected->empty()) return *selected;
  for (const std::string* candidate : {&text.en, &text.default_text, &text.fr, &text.es, &text.zh}) {
    if (!candidate->empty()) return *candidate;
  }
  return text.ru;
}

}  // namespace dtf
